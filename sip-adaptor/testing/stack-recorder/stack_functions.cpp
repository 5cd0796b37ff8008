// The stack's and the engine's functions that both stand-ins record alike. Each stand-in adds
// REGISTER, the Replaces lookup, the local media address and its codecs.
#include "media/nsk_engine.h"
#include "recording.h"

using stack_recorder::Make;
using stack_recorder::Note;
using stack_recorder::Record;
using stack_recorder::Request;
using stack_recorder::Respond;
using stack_recorder::Text;

extern "C" {

int SipGetProperty(_SSipProperty* property) {
    // The same fixed values come back whatever SipSetProperty was given, and they are filled in
    // even when the test chose a failing result.
    if (property != nullptr) *property = _SSipProperty{500, 4000, 5000, 0};
    return Note(Make("SipGetProperty"));
}
int SipSetProperty(const _SSipProperty* property) {
    Record r = Make("SipSetProperty");
    if (property != nullptr) {
        // For example, ulT1 500, ulT2 4000 and ulAllowedMethods 3 are recorded as "500/4000/3". A
        // null property leaves text empty but is still recorded.
        r.text = std::to_string(property->ulT1) + "/" + std::to_string(property->ulT2) + "/" +
                 std::to_string(property->ulAllowedMethods);
    }
    return Note(std::move(r));
}
int SipInitialize(const _SSipHost* host, const void* /*reserved*/,
                  const _SSipCallbackTable* callbacks, void* context) {
    Record r = Make("SipInitialize");
    if (host != nullptr) r.text = Text(host->pszHost);
    // The result is needed before Attach: when a test chose a failure, the callbacks, the context
    // and the initialized flag stay as they were. While this call is held inside Note, Callbacks()
    // does not give the new table yet either.
    int result = Note(std::move(r));
    if (result == 0) stack_recorder::Attach(callbacks, context);
    return result;
}
int SipStartListen2(const char* address, int /*family*/, unsigned short* /*udpPort*/,
                    unsigned short* /*tcpPort*/, int /*reserved*/) {
    Record r = Make("SipStartListen2");
    // The address is the one argument kept; the port pointers are neither read nor written.
    r.text = Text(address);
    return Note(std::move(r));
}
int SipCleanup(void) {
    // Detaching comes first, so a test that sees the SipCleanup record, or holds this call,
    // already finds Callbacks() null and Initialized() false. A failing result chosen for
    // SipCleanup does not undo this.
    stack_recorder::Detach();
    return Note(Make("SipCleanup"));
}
void* SipGetContext(void) {
    // Leaves no record, so it never shows up in Calls(). The context is still given after
    // SipCleanup, because Detach does not clear it.
    return stack_recorder::Context();
}

int SipCreateCall(unsigned long* hSip, int sessionKind, const _SSipHeaderSet* headers) {
    // The handle is drawn before the result is known so that the record can carry it. A failed
    // creation therefore uses up a number: if the first call fails with 0x1001, the next one gets
    // 0x1002.
    unsigned long handle = stack_recorder::NextHandle();
    Record r = Make("SipCreateCall", handle);
    r.status = static_cast<unsigned int>(sessionKind);
    if (headers != nullptr && headers->pFrom != nullptr) {
        r.from = Text(headers->pFrom->pszUri);
        // The From URI is put in text as well, so a test can find it in the general field or in
        // from.
        r.text = r.from;
    }
    if (headers != nullptr && headers->pTo != nullptr) r.to = Text(headers->pTo->pszUri);
    int result = Note(std::move(r));
    // On failure the caller's variable is left untouched, and the handle can be seen in the record
    // alone.
    if (result == 0 && hSip != nullptr) *hSip = handle;
    return result;
}
int SipDeleteCall(unsigned long hSip) {
    return Note(Make("SipDeleteCall", hSip));
}
int SipPlaceCall(unsigned long hSip, const _SSipHost* host, const char* uri,
                 const _SSipHeaderSet* headers, const _SSipContent* body) {
    // This call takes no session argument, so the record has session 0.
    return Request("SipPlaceCall", hSip, 0, host, uri, headers, body);
}
int SipMessage(unsigned long hSip, unsigned long hSession, const _SSipHost* host, const char* uri,
               const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Request("SipMessage", hSip, hSession, host, uri, headers, body);
}
int SipReInviteCall(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
                    const _SSipHeaderSet* headers, const _SSipContent* body) {
    // There is no URI argument, so text starts empty and holds at most the plain headers, as "
    // +Name:value".
    return Request("SipReInviteCall", hSip, hSession, host, nullptr, headers, body);
}
int SipAckCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet* headers,
               const _SSipContent* body) {
    // Neither a next hop nor a URI is passed in here, so host stays empty in the record.
    return Request("SipAckCall", hSip, hSession, nullptr, nullptr, headers, body);
}
int SipCancelCall(unsigned long hSip, unsigned long hSession, const _SSipHeaderSet*,
                  const _SSipContent*) {
    // The headers and body are not recorded; a test can check the two handles and the place in the
    // call order.
    return Note(Make("SipCancelCall", hSip, hSession));
}
int SipHangupCall(unsigned long hSip, unsigned long hSession, const _SSipHost*,
                  const _SSipHeaderSet*, const _SSipContent*) {
    // As with SipCancelCall, the host, headers and body leave no trace in the record.
    return Note(Make("SipHangupCall", hSip, hSession));
}
int SipRefer(unsigned long hSip, unsigned long hSession, const _SSipHost* host, const char* uri,
             const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Request("SipRefer", hSip, hSession, host, uri, headers, body);
}
int SipNotify(unsigned long hSip, unsigned long hSession, const _SSipHost* host,
              const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Request("SipNotify", hSip, hSession, host, nullptr, headers, body);
}
int SipProvCall(unsigned long hSip, unsigned long hSession, unsigned int status, const char* reason,
                const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Respond("SipProvCall", hSip, hSession, status, reason, headers, body);
}
int SipAcceptCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Respond("SipAcceptCall", hSip, hSession, status, reason, headers, body);
}
int SipRejectCall(unsigned long hSip, unsigned long hSession, unsigned int status,
                  const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Respond("SipRejectCall", hSip, hSession, status, reason, headers, body);
}
int SipRespondMessage(unsigned long hSip, unsigned long hSession, unsigned int status,
                      const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Respond("SipRespondMessage", hSip, hSession, status, reason, headers, body);
}
int SipRespondRefer(unsigned long hSip, unsigned long hSession, unsigned int status,
                    const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    return Respond("SipRespondRefer", hSip, hSession, status, reason, headers, body);
}
int SipGetDialogId(unsigned long hSip, unsigned long hSession, _SSipDialogId* id) {
    // The caller gets a value-initialized id instead of leftover memory, whatever result the test
    // chose.
    if (id != nullptr) *id = _SSipDialogId{};
    return Note(Make("SipGetDialogId", hSip, hSession));
}

// The media engine.
int NskEngInitialize(NskEngEventCallback, void*) {
    return Note(Make("NskEngInitialize"));
}
int RidIzaVutOption(int option, const void* value, int* size) {
    Record r = Make("RidIzaVutOption");
    r.status = static_cast<unsigned int>(option);
    // The value is read as an int, so its size must be exactly 4 bytes. With any other size, or a
    // null pointer, the call is still recorded but mode stays 0 and the frame length is unchanged.
    if (value != nullptr && size != nullptr && *size == 4) {
        r.mode = *static_cast<const int*>(value);
        // Stored before Note gives the result, so NskEngGetOption answers with the new length even
        // after a call that was made to fail.
        if (option == NSKENG_OPTION_FRAME_LENGTH) stack_recorder::SetFrameLength(r.mode);
    }
    return Note(std::move(r));
}
int NskEngGetOption(int option, void* value, int* size) {
    // A larger buffer is accepted too, but just one int is written and *size is left as it was.
    // The stored frame length is the answer whichever option is asked for.
    if (value != nullptr && size != nullptr && *size >= 4) {
        *static_cast<int*>(value) = stack_recorder::FrameLength();
    }
    Record r = Make("NskEngGetOption");
    r.status = static_cast<unsigned int>(option);
    return Note(std::move(r));
}
int NskEngPrepare(int, int, const char* localAddress, unsigned short, int, int) {
    Record r = Make("NskEngPrepare");
    r.address = Text(localAddress);
    r.text = r.address;
    int result = Note(std::move(r));
    // Any result other than 0 goes back to the caller in place of a channel. No channel number is
    // drawn then, so after a failure the next success still gets the number that was due, unlike
    // the handles of SipCreateCall.
    if (result != 0) return result;
    return stack_recorder::NextChannel();
}
int NskEngStart(int channel, int payloadType, const char* address, unsigned short port, int) {
    // Media calls keep their channel in hSip: a start on channel 2 is found as a record with hSip
    // 2. The same holds for NskEngStop, RidIzaVutDtmfMode and NskEngPutDtmf.
    Record r = Make("NskEngStart", static_cast<unsigned long>(channel));
    r.payload = payloadType;
    r.address = Text(address);
    r.port = port;
    return Note(std::move(r));
}
int NskEngStop(int channel) {
    return Note(Make("NskEngStop", static_cast<unsigned long>(channel)));
}
int RidIzaVutDtmfMode(int channel, int mode, int payloadType) {
    Record r = Make("RidIzaVutDtmfMode", static_cast<unsigned long>(channel));
    // Both values are stored as passed in, with no check of their range.
    r.mode = mode;
    r.payload = payloadType;
    return Note(std::move(r));
}
int NskEngPutDtmf(int channel, char digit) {
    Record r = Make("NskEngPutDtmf", static_cast<unsigned long>(channel));
    r.digit = digit;
    return Note(std::move(r));
}
int NskEngCleanup(void) {
    return Note(Make("NskEngCleanup"));
}

}  // extern "C"
