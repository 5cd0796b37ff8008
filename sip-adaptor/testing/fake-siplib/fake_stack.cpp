/*
 * Gives the tested code neutral answers and holds no state of its own. Functions with output
 * parameters clear them first, where the pointers allow it, then record the call and hand back the
 * value Note returns. The Replaces lookup and the announcement parser differ: they turn a zero
 * from Note into an error, because they have nothing to deliver.
 */
#include "fake_stack.h"

#include "media/nsk_engine.h"
#include "recording.h"

using stack_recorder::AddHeaders;
using stack_recorder::Make;
using stack_recorder::Note;
using stack_recorder::Record;
using stack_recorder::Text;

// What the adaptor's tests look at beyond the shared recording: REGISTER as "uri via host:port",
// and codecs and a Replaces lookup that find nothing, so that no SDP is produced or read.
extern "C" {

int SipRegister(unsigned long hSip, const _SSipHost* host, const char* requestUri,
                const _SSipHeaderSet* headers, const _SSipContent* /*body*/) {
    Record r = Make("SipRegister", hSip);
    r.text = Text(requestUri) + " via " + (host != nullptr ? Text(host->pszHost) : "") + ":" +
             std::to_string(host != nullptr ? host->uUdpPort : 0);
    AddHeaders(r, headers);
    return Note(std::move(r));
}

int SipFindReplaces(const _SSipReplaces*, unsigned long* hSip, unsigned long* hSession) {
    if (hSip != nullptr) *hSip = 0;
    if (hSession != nullptr) *hSession = 0;
    int result = Note(Make("SipFindReplaces"));
    // Zero would tell the caller that the cleared handles name a dialog, so it becomes
    // SIP_ERR_NOT_FOUND; another result passes through unchanged.
    return result != 0 ? result : SIP_ERR_NOT_FOUND;
}
int SipEncodeReplaces(const _SSipDialogId*, char* buffer, unsigned long* length) {
    // On entry *length is the buffer's capacity, on return the length written. The capacity has to
    // be tested before it is zeroed, or the terminator would not be stored. The other encoders
    // below keep the same order.
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    return Note(Make("SipEncodeReplaces"));
}
int SipEncodeSipfrag(unsigned int status, const char*, char* buffer, unsigned long* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (length != nullptr) *length = 0;
    Record r = Make("SipEncodeSipfrag");
    // The encoded text stays empty, so the record is where a test can see which status was asked
    // for.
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
    // Assigning a fresh value also drops whatever the caller had in the list.
    if (list != nullptr) *list = _SSipMediaList{};
    return Note(Make("SipParseMediaList"));
}
int SdpAnnouncementParse(_SSdpAnnouncement** announcement, const char*, unsigned long) {
    if (announcement != nullptr) *announcement = nullptr;
    int result = Note(Make("SdpAnnouncementParse"));
    // Success with a null announcement would send the caller on to use it, so zero is reported as
    // SIP_ERR_PARSE.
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
// Nothing is released here, since the parser above hands out only null; the record shows that the
// caller made the call.
void SdpAnnouncementFree(_SSdpAnnouncement*) {
    Note(Make("SdpAnnouncementFree"));
}

int NskEngGetLocalAddress(int channel, char* address, int addressSize, unsigned short* port, int) {
    if (address != nullptr && addressSize > 0) address[0] = '\0';
    if (port != nullptr) *port = 0;
    // The channel goes where the record of SipRegister carries hSip. The cast turns a negative
    // channel into a large number: -1 becomes the highest unsigned long.
    return Note(Make("NskEngGetLocalAddress", static_cast<unsigned long>(channel)));
}

}  // extern "C"
