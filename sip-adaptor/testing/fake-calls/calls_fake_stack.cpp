#include "calls_fake_stack.h"

#include <strings.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "media/nsk_engine.h"

namespace calls_fake {
namespace {

struct Dialog {
    unsigned long hSip;
    unsigned long hSession;
    std::string callId;
    std::string toTag;
    std::string fromTag;
};

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Record> records;
    std::map<std::string, int> results;
    std::vector<Dialog> dialogs;
    const _SSipCallbackTable* callbacks = nullptr;
    unsigned long nextHandle = 1;
    int nextChannel = 1;
    int frameLength = 20;
    unsigned short localPort = 40000;
};

State& S() {
    static State state;
    return state;
}

int Note(Record record) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    std::string function = record.function;
    s.records.push_back(std::move(record));
    s.changed.notify_all();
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

std::string Text(const char* s) {
    return s != nullptr ? s : "";
}

void AddHost(Record& r, const _SSipHost* host) {
    if (host == nullptr) return;
    r.host = Text(host->pszHost) + ":" + std::to_string(host->uUdpPort);
}

void AddBody(Record& r, const _SSipContent* body) {
    if (body == nullptr) return;
    r.contentType = Text(body->pszContentType);
    if (body->pBody != nullptr) r.body.assign(body->pBody, body->ulLength);
}

void AddHeaders(Record& r, const _SSipHeaderSet* headers) {
    if (headers == nullptr) return;
    if (headers->pContacts != nullptr && headers->pContacts->nCount > 0 &&
        headers->pContacts->apContact[0] != nullptr) {
        r.contact = Text(headers->pContacts->apContact[0]->pszUri);
    }
    r.credentials = headers->pCredentials != nullptr && headers->pCredentials->nCount > 0;
    if (const _SSipReplaces* rp = headers->pReplaces) {
        if (rp->pCallId != nullptr) {
            r.replaces = Text(rp->pCallId->pszId);
            if (rp->pCallId->pszHost != nullptr) r.replaces += "@" + Text(rp->pCallId->pszHost);
        }
        r.replaces += ";to-tag=" + Text(rp->pszToTag) + ";from-tag=" + Text(rp->pszFromTag);
    }
    if (const _SSipReferTo* rt = headers->pReferTo) {
        r.referTo = Text(rt->pszUri);
        if (rt->pUriHeaders != nullptr) {
            char sep = '?';
            for (int i = 0; i < rt->pUriHeaders->nCount; ++i) {
                const _SSipPair* p = rt->pUriHeaders->apPair[i];
                r.referTo += sep + Text(p->pszName) + "=" + Text(p->pszValue);
                sep = '&';
            }
        }
    }
    if (headers->pReferredBy != nullptr) r.referredBy = Text(headers->pReferredBy->pszUri);
    if (headers->pEvent != nullptr) r.event = Text(headers->pEvent->pszPackage);
    if (headers->pSubscriptionState != nullptr) {
        r.subscription = Text(headers->pSubscriptionState->pszState);
    }
    if (headers->pPlainHeaders != nullptr) {
        for (int i = 0; i < headers->pPlainHeaders->nCount; ++i) {
            const _SSipPair* p = headers->pPlainHeaders->apPair[i];
            r.text += " +" + Text(p->pszName) + ":" + Text(p->pszValue);
        }
    }
}

int Respond(const char* function, unsigned long hSip, unsigned long hSession, unsigned int status,
            const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    Record r = Make(function, hSip, hSession);
    r.status = status;
    r.text = Text(reason);
    AddHeaders(r, headers);
    AddBody(r, body);
    return Note(std::move(r));
}

int Request(const char* function, unsigned long hSip, unsigned long hSession, const _SSipHost* host,
            const char* uri, const _SSipHeaderSet* headers, const _SSipContent* body) {
    Record r = Make(function, hSip, hSession);
    r.text = Text(uri);
    AddHost(r, host);
    AddHeaders(r, headers);
    AddBody(r, body);
    return Note(std::move(r));
}

}  // namespace

void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.records.clear();
    s.results.clear();
    s.dialogs.clear();
    s.nextHandle = 1;
    s.nextChannel = 1;
    s.frameLength = 20;
    s.localPort = 40000;
    s.changed.notify_all();
}

void ClearRecords() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().records.clear();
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

std::vector<std::string> Calls(const std::vector<std::string>& ignore) {
    std::vector<std::string> out;
    for (const Record& r : Records()) {
        bool skip = false;
        for (const std::string& name : ignore) skip = skip || name == r.function;
        if (!skip) out.push_back(r.function);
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

void AddDialog(unsigned long hSip, unsigned long hSession, const std::string& callId,
               const std::string& toTag, const std::string& fromTag) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().dialogs.push_back(Dialog{hSip, hSession, callId, toTag, fromTag});
}

void SetLocalRtpPort(unsigned short port) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().localPort = port;
}

const _SSipCallbackTable* Callbacks() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().callbacks;
}

}  // namespace calls_fake

using calls_fake::Make;
using calls_fake::Note;
using calls_fake::Text;

extern "C" {

int SipGetProperty(_SSipProperty* property) {
    if (property != nullptr) *property = _SSipProperty{500, 4000, 5000, 0};
    return Note(Make("SipGetProperty"));
}
int SipSetProperty(const _SSipProperty*) {
    return Note(Make("SipSetProperty"));
}
int SipInitialize(const _SSipHost*, const void*, const _SSipCallbackTable* callbacks, void*) {
    int result = Note(Make("SipInitialize"));
    if (result == 0) {
        std::lock_guard<std::mutex> lock(calls_fake::S().lock);
        calls_fake::S().callbacks = callbacks;
    }
    return result;
}
int SipStartListen2(const char*, int, unsigned short*, unsigned short*, int) {
    return Note(Make("SipStartListen2"));
}
int SipCleanup(void) {
    {
        std::lock_guard<std::mutex> lock(calls_fake::S().lock);
        calls_fake::S().callbacks = nullptr;
    }
    return Note(Make("SipCleanup"));
}
void* SipGetContext(void) {
    return nullptr;
}

int SipCreateCall(unsigned long* hSip, int sessionKind, const _SSipHeaderSet* headers) {
    unsigned long handle = 0;
    {
        std::lock_guard<std::mutex> lock(calls_fake::S().lock);
        handle = 0x1000 + calls_fake::S().nextHandle++;
    }
    calls_fake::Record r = Make("SipCreateCall", handle);
    r.status = static_cast<unsigned int>(sessionKind);
    if (headers != nullptr && headers->pFrom != nullptr) r.from = Text(headers->pFrom->pszUri);
    if (headers != nullptr && headers->pTo != nullptr) r.to = Text(headers->pTo->pszUri);
    int result = Note(std::move(r));
    if (result == 0 && hSip != nullptr) *hSip = handle;
    return result;
}
int SipDeleteCall(unsigned long hSip) {
    return Note(Make("SipDeleteCall", hSip));
}
int SipRegister(unsigned long hSip, const _SSipHost* host, const char* uri,
                const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Request("SipRegister", hSip, 0, host, uri, headers, body);
}
int SipPlaceCall(unsigned long hSip, const _SSipHost* host, const char* uri,
                 const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Request("SipPlaceCall", hSip, 0, host, uri, headers, body);
}
int SipMessage(unsigned long hSip, unsigned long hSession, const _SSipHost* host, const char* uri,
               const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Request("SipMessage", hSip, hSession, host, uri, headers, body);
}
int SipReInviteCall(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
                    const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Request("SipReInviteCall", hSip, hSession, host, nullptr, headers, body);
}
int SipAckCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet* headers,
               const _SSipContent* body) {
    return calls_fake::Request("SipAckCall", hSip, hSession, nullptr, nullptr, headers, body);
}
int SipCancelCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet*,
                  const _SSipContent*) {
    return Note(Make("SipCancelCall", hSip, hSession));
}
int SipHangupCall(unsigned long hSip, unsigned long hSession, const _SSipHost*,
                  const _SSipHeaderSet*, const _SSipContent*) {
    return Note(Make("SipHangupCall", hSip, hSession));
}
int SipRefer(unsigned long hSip, unsigned long hSession, const _SSipHost* host, const char* uri,
             const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Request("SipRefer", hSip, hSession, host, uri, headers, body);
}
int SipNotify(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
              const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Request("SipNotify", hSip, hSession, host, nullptr, headers, body);
}
int SipProvCall(unsigned long hSip, unsigned long hSession, unsigned int status, const char* reason,
                const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Respond("SipProvCall", hSip, hSession, status, reason, headers, body);
}
int SipAcceptCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Respond("SipAcceptCall", hSip, hSession, status, reason, headers, body);
}
int SipRejectCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Respond("SipRejectCall", hSip, hSession, status, reason, headers, body);
}
int SipRespondMessage(unsigned long hSip, unsigned long hSession, unsigned int status,
                      const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Respond("SipRespondMessage", hSip, hSession, status, reason, headers, body);
}
int SipRespondRefer(unsigned long hSip, unsigned long hSession, unsigned int status,
                    const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return calls_fake::Respond("SipRespondRefer", hSip, hSession, status, reason, headers, body);
}
int SipGetDialogId(unsigned long hSip, unsigned long hSession, _SSipDialogId* id) {
    if (id != nullptr) *id = _SSipDialogId{};
    return Note(Make("SipGetDialogId", hSip, hSession));
}
int SipFindReplaces(const _SSipReplaces* replaces, unsigned long* hSip, unsigned long* hSession) {
    Note(Make("SipFindReplaces"));
    if (replaces == nullptr || replaces->pCallId == nullptr) return SIP_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(calls_fake::S().lock);
    for (const calls_fake::Dialog& d : calls_fake::S().dialogs) {
        if (d.callId == Text(replaces->pCallId->pszId) && d.toTag == Text(replaces->pszToTag) &&
            d.fromTag == Text(replaces->pszFromTag)) {
            *hSip = d.hSip;
            *hSession = d.hSession;
            return 0;
        }
    }
    return SIP_ERR_NOT_FOUND;
}

// The media engine.
int NskEngInitialize(NskEngEventCallback, void*) {
    return Note(Make("NskEngInitialize"));
}
int RidIzaVutOption(int option, const void* value, int* size) {
    calls_fake::Record r = Make("RidIzaVutOption");
    r.status = static_cast<unsigned int>(option);
    if (value != nullptr && size != nullptr && *size == 4) {
        r.mode = *static_cast<const int*>(value);
        if (option == NSKENG_OPTION_FRAME_LENGTH) {
            std::lock_guard<std::mutex> lock(calls_fake::S().lock);
            calls_fake::S().frameLength = r.mode;
        }
    }
    return Note(std::move(r));
}
int NskEngGetOption(int option, void* value, int* size) {
    if (value != nullptr && size != nullptr && *size >= 4) {
        std::lock_guard<std::mutex> lock(calls_fake::S().lock);
        *static_cast<int*>(value) = calls_fake::S().frameLength;
    }
    calls_fake::Record r = Make("NskEngGetOption");
    r.status = static_cast<unsigned int>(option);
    return Note(std::move(r));
}
int NskEngPrepare(int, int, const char* localAddress, unsigned short, int, int) {
    calls_fake::Record r = Make("NskEngPrepare");
    r.address = Text(localAddress);
    int result = Note(std::move(r));
    if (result != 0) return result;
    std::lock_guard<std::mutex> lock(calls_fake::S().lock);
    return calls_fake::S().nextChannel++;
}
int NskEngGetLocalAddress(int, char* address, int addressSize, unsigned short* port, int) {
    if (address != nullptr && addressSize > 0) address[0] = '\0';
    if (port != nullptr) {
        std::lock_guard<std::mutex> lock(calls_fake::S().lock);
        *port = calls_fake::S().localPort;
    }
    return 0;
}
int NskEngStart(int channel, int payloadType, const char* address, unsigned short port, int) {
    calls_fake::Record r = Make("NskEngStart", static_cast<unsigned long>(channel));
    r.payload = payloadType;
    r.address = Text(address);
    r.port = port;
    return Note(std::move(r));
}
int NskEngStop(int channel) {
    return Note(Make("NskEngStop", static_cast<unsigned long>(channel)));
}
int RidIzaVutDtmfMode(int channel, int mode, int payloadType) {
    calls_fake::Record r = Make("RidIzaVutDtmfMode", static_cast<unsigned long>(channel));
    r.mode = mode;
    r.payload = payloadType;
    return Note(std::move(r));
}
int NskEngPutDtmf(int channel, char digit) {
    calls_fake::Record r = Make("NskEngPutDtmf", static_cast<unsigned long>(channel));
    r.digit = digit;
    return Note(std::move(r));
}
int NskEngCleanup(void) {
    return Note(Make("NskEngCleanup"));
}

}  // extern "C"
