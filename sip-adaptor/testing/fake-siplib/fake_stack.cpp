#include "fake_stack.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "media/nsk_engine.h"

namespace fake_stack {
namespace {

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Record> records;
    std::map<std::string, int> results;
    std::string holdFunction;
    bool holding = false;
    bool held = false;
    const _SSipCallbackTable* callbacks = nullptr;
    void* context = nullptr;
    bool initialized = false;
    unsigned long nextHandle = 1;
    int nextChannel = 1;
};

State& S() {
    static State state;
    return state;
}

int Note(Record record) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    std::string function = record.function;
    s.records.push_back(std::move(record));
    s.changed.notify_all();
    if (!s.holding && s.holdFunction == function) {
        s.holdFunction.clear();
        s.holding = true;
        s.held = true;
        s.changed.notify_all();
        s.changed.wait(lock, [&s] { return !s.holding; });
    }
    auto it = s.results.find(function);
    return it != s.results.end() ? it->second : 0;
}

Record Make(const char* function, unsigned long hSip = 0, unsigned long hSession = 0) {
    Record r;
    r.function = function;
    r.hSip = hSip;
    r.hSession = hSession;
    return r;
}

void AddHeaders(Record& r, const _SSipHeaderSet* headers) {
    if (headers == nullptr) return;
    if (headers->pExpires != nullptr) r.expires = static_cast<long>(headers->pExpires->ulSeconds);
    if (headers->pContacts != nullptr && headers->pContacts->nCount > 0 &&
        headers->pContacts->apContact[0] != nullptr &&
        headers->pContacts->apContact[0]->pszUri != nullptr) {
        r.contact = headers->pContacts->apContact[0]->pszUri;
    }
    r.credentials = headers->pCredentials != nullptr && headers->pCredentials->nCount > 0;
}

int Response(const char* function, unsigned long hSip, unsigned long hSession, unsigned int status,
             const char* reason) {
    Record r = Make(function, hSip, hSession);
    r.status = status;
    r.text = reason != nullptr ? reason : "";
    return Note(std::move(r));
}

}  // namespace

void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.records.clear();
    s.results.clear();
    s.holdFunction.clear();
    s.holding = false;
    s.held = false;
    s.nextHandle = 1;
    s.nextChannel = 1;
    s.changed.notify_all();
}

std::vector<Record> Records() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().records;
}

std::vector<Record> RecordsOf(const std::string& function) {
    std::vector<Record> out;
    for (Record& r : Records()) {
        if (r.function == function) out.push_back(std::move(r));
    }
    return out;
}

bool WaitForCount(const std::string& function, std::size_t count, std::chrono::milliseconds limit) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    return s.changed.wait_for(lock, limit, [&] {
        std::size_t n = 0;
        for (const Record& r : s.records) n += r.function == function ? 1 : 0;
        return n >= count;
    });
}

void SetResult(const std::string& function, int result) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().results[function] = result;
}

void HoldNext(const std::string& function) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().holdFunction = function;
    S().held = false;
}

bool WaitUntilHeld(std::chrono::milliseconds limit) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    return s.changed.wait_for(lock, limit, [&s] { return s.held; });
}

void ReleaseHeld() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().holding = false;
    S().changed.notify_all();
}

const _SSipCallbackTable* Callbacks() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().callbacks;
}

void* Context() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().context;
}

bool Initialized() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().initialized;
}

}  // namespace fake_stack

using fake_stack::Make;
using fake_stack::Note;

extern "C" {

int SipGetProperty(_SSipProperty* property) {
    if (property != nullptr) *property = _SSipProperty{500, 4000, 5000, 0};
    return Note(Make("SipGetProperty"));
}

int SipSetProperty(const _SSipProperty* property) {
    fake_stack::Record r = Make("SipSetProperty");
    if (property != nullptr) {
        r.text = std::to_string(property->ulT1) + "/" + std::to_string(property->ulT2) + "/" +
                 std::to_string(property->ulAllowedMethods);
    }
    return Note(std::move(r));
}

int SipInitialize(const _SSipHost* host, const void* /*reserved*/,
                  const _SSipCallbackTable* callbacks, void* context) {
    fake_stack::Record r = Make("SipInitialize");
    if (host != nullptr && host->pszHost != nullptr) r.text = host->pszHost;
    int result = Note(std::move(r));
    if (result == 0) {
        std::lock_guard<std::mutex> lock(fake_stack::S().lock);
        fake_stack::S().callbacks = callbacks;
        fake_stack::S().context = context;
        fake_stack::S().initialized = true;
    }
    return result;
}

int SipStartListen2(const char* address, int /*family*/, unsigned short* /*udpPort*/,
                    unsigned short* /*tcpPort*/, int /*reserved*/) {
    fake_stack::Record r = Make("SipStartListen2");
    r.text = address != nullptr ? address : "";
    return Note(std::move(r));
}

int SipCleanup(void) {
    {
        std::lock_guard<std::mutex> lock(fake_stack::S().lock);
        fake_stack::S().initialized = false;
        fake_stack::S().callbacks = nullptr;
    }
    return Note(Make("SipCleanup"));
}

void* SipGetContext(void) {
    return fake_stack::Context();
}

int SipCreateCall(unsigned long* hSip, int sessionKind, const _SSipHeaderSet* headers) {
    unsigned long handle = 0;
    {
        std::lock_guard<std::mutex> lock(fake_stack::S().lock);
        handle = 0x1000 + fake_stack::S().nextHandle++;
    }
    fake_stack::Record r = Make("SipCreateCall", handle);
    r.status = static_cast<unsigned int>(sessionKind);
    if (headers != nullptr && headers->pFrom != nullptr && headers->pFrom->pszUri != nullptr) {
        r.text = headers->pFrom->pszUri;
    }
    int result = Note(std::move(r));
    if (result == 0 && hSip != nullptr) *hSip = handle;
    return result;
}

int SipDeleteCall(unsigned long hSip) {
    return Note(Make("SipDeleteCall", hSip));
}

int SipRegister(unsigned long hSip, const _SSipHost* host, const char* requestUri,
                const _SSipHeaderSet* headers, const _SSipContent* /*body*/) {
    fake_stack::Record r = Make("SipRegister", hSip);
    r.text = std::string(requestUri != nullptr ? requestUri : "") + " via " +
             (host != nullptr && host->pszHost != nullptr ? host->pszHost : "") + ":" +
             std::to_string(host != nullptr ? host->uUdpPort : 0);
    fake_stack::AddHeaders(r, headers);
    return Note(std::move(r));
}

int SipPlaceCall(unsigned long hSip, const _SSipHost* /*host*/, const char* requestUri,
                 const _SSipHeaderSet* headers, const _SSipContent* /*body*/) {
    fake_stack::Record r = Make("SipPlaceCall", hSip);
    r.text = requestUri != nullptr ? requestUri : "";
    fake_stack::AddHeaders(r, headers);
    return Note(std::move(r));
}

int SipMessage(unsigned long hSip, unsigned long hSession, const _SSipHost* /*host*/,
               const char* requestUri, const _SSipHeaderSet* headers,
               const _SSipContent* /*body*/) {
    fake_stack::Record r = Make("SipMessage", hSip, hSession);
    r.text = requestUri != nullptr ? requestUri : "";
    fake_stack::AddHeaders(r, headers);
    return Note(std::move(r));
}

int SipReInviteCall(unsigned long hSip, unsigned long hSession, const _SSipHost*,
                    const _SSipHeaderSet*, const _SSipContent*) {
    return Note(Make("SipReInviteCall", hSip, hSession));
}
int SipAckCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet*,
               const _SSipContent*) {
    return Note(Make("SipAckCall", hSip, hSession));
}
int SipCancelCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet*,
                  const _SSipContent*) {
    return Note(Make("SipCancelCall", hSip, hSession));
}
int SipHangupCall(unsigned long hSip, unsigned long hSession, const _SSipHost*,
                  const _SSipHeaderSet*, const _SSipContent*) {
    return Note(Make("SipHangupCall", hSip, hSession));
}
int SipRefer(unsigned long hSip, unsigned long hSession, const _SSipHost*, const char*,
             const _SSipHeaderSet*, const _SSipContent*) {
    return Note(Make("SipRefer", hSip, hSession));
}
int SipNotify(unsigned long hSip, unsigned long hSession, const _SSipHost*, const _SSipHeaderSet*,
              const _SSipContent*) {
    return Note(Make("SipNotify", hSip, hSession));
}

int SipProvCall(unsigned long hSip, unsigned long hSession, unsigned int status, const char* reason,
                const _SSipHeaderSet*, const _SSipContent*) {
    return fake_stack::Response("SipProvCall", hSip, hSession, status, reason);
}
int SipAcceptCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet*, const _SSipContent*) {
    return fake_stack::Response("SipAcceptCall", hSip, hSession, status, reason);
}
int SipRejectCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet*, const _SSipContent*) {
    return fake_stack::Response("SipRejectCall", hSip, hSession, status, reason);
}
int SipRespondMessage(unsigned long hSip, unsigned long hSession, unsigned int status,
                      const char* reason, const _SSipHeaderSet*, const _SSipContent*) {
    return fake_stack::Response("SipRespondMessage", hSip, hSession, status, reason);
}
int SipRespondRefer(unsigned long hSip, unsigned long hSession, unsigned int status,
                    const char* reason, const _SSipHeaderSet*, const _SSipContent*) {
    return fake_stack::Response("SipRespondRefer", hSip, hSession, status, reason);
}

int SipGetDialogId(unsigned long hSip, unsigned long hSession, _SSipDialogId* id) {
    if (id != nullptr) *id = _SSipDialogId{};
    return Note(Make("SipGetDialogId", hSip, hSession));
}
int SipFindReplaces(const _SSipReplaces*, unsigned long* hSip, unsigned long* hSession) {
    if (hSip != nullptr) *hSip = 0;
    if (hSession != nullptr) *hSession = 0;
    int result = Note(Make("SipFindReplaces"));
    return result != 0 ? result : SIP_ERR_NOT_FOUND;
}
int SipEncodeReplaces(const _SSipDialogId*, char* buffer, unsigned long* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    return Note(Make("SipEncodeReplaces"));
}
int SipEncodeSipfrag(unsigned int status, const char*, char* buffer, unsigned long* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    fake_stack::Record r = Make("SipEncodeSipfrag");
    r.status = status;
    return Note(std::move(r));
}
int SipParseSipfrag(const char*, unsigned long, unsigned int* status, char* reason,
                    unsigned long reasonSize) {
    if (status != nullptr) *status = 0;
    if (reason != nullptr && reasonSize > 0) reason[0] = '\0';
    return Note(Make("SipParseSipfrag"));
}
int SipEncodeMediaList(const _SSipMediaList*, char* buffer, unsigned long* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    return Note(Make("SipEncodeMediaList"));
}
int SipParseMediaList(_SSipMediaList* list, const _SSipContent*) {
    if (list != nullptr) *list = _SSipMediaList{};
    return Note(Make("SipParseMediaList"));
}
int SdpAnnouncementParse(_SSdpAnnouncement** announcement, const char*, unsigned long) {
    if (announcement != nullptr) *announcement = nullptr;
    int result = Note(Make("SdpAnnouncementParse"));
    return result != 0 ? result : SIP_ERR_PARSE;
}
int SdpOriginSetUserName(_SSdpAnnouncement*, const char*) {
    return Note(Make("SdpOriginSetUserName"));
}
int SdpAnnouncementSetSessionName(_SSdpAnnouncement*, const char*) {
    return Note(Make("SdpAnnouncementSetSessionName"));
}
int SdpAnnouncementEncode(const _SSdpAnnouncement*, char* buffer, unsigned long* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    return Note(Make("SdpAnnouncementEncode"));
}
void SdpAnnouncementFree(_SSdpAnnouncement*) {
    Note(Make("SdpAnnouncementFree"));
}

// The media engine.
int NskEngInitialize(NskEngEventCallback, void*) {
    return Note(Make("NskEngInitialize"));
}
int RidIzaVutOption(int option, const void*, int*) {
    fake_stack::Record r = Make("RidIzaVutOption");
    r.status = static_cast<unsigned int>(option);
    return Note(std::move(r));
}
int NskEngGetOption(int option, void* value, int* size) {
    if (value != nullptr && size != nullptr && *size >= 4) *static_cast<int*>(value) = 20;
    fake_stack::Record r = Make("NskEngGetOption");
    r.status = static_cast<unsigned int>(option);
    return Note(std::move(r));
}
int NskEngPrepare(int, int, const char* localAddress, unsigned short, int, int) {
    fake_stack::Record r = Make("NskEngPrepare");
    r.text = localAddress != nullptr ? localAddress : "";
    int result = Note(std::move(r));
    if (result != 0) return result;
    std::lock_guard<std::mutex> lock(fake_stack::S().lock);
    return fake_stack::S().nextChannel++;
}
int NskEngGetLocalAddress(int channel, char* address, int addressSize, unsigned short* port, int) {
    if (address != nullptr && addressSize > 0) address[0] = '\0';
    if (port != nullptr) *port = 0;
    return Note(Make("NskEngGetLocalAddress", static_cast<unsigned long>(channel)));
}
int NskEngStart(int channel, int, const char*, unsigned short, int) {
    return Note(Make("NskEngStart", static_cast<unsigned long>(channel)));
}
int NskEngStop(int channel) {
    return Note(Make("NskEngStop", static_cast<unsigned long>(channel)));
}
int RidIzaVutDtmfMode(int channel, int, int) {
    return Note(Make("RidIzaVutDtmfMode", static_cast<unsigned long>(channel)));
}
int NskEngPutDtmf(int channel, char) {
    return Note(Make("NskEngPutDtmf", static_cast<unsigned long>(channel)));
}
int NskEngCleanup(void) {
    return Note(Make("NskEngCleanup"));
}

}  // extern "C"
