// The exported command URL parser and builders.

#include <cstdint>
#include <cstring>

#include "command_url.h"
#include "coop/kuv_coop.h"

namespace {

void Send(const std::string& url) {
    if (!url.empty()) KuvCoopSendKuvCommand(url.c_str());
}

}  // namespace

KUV_COOP_API BOOL KuvCoopParseURLtoCommand(LPCSTR url, LPSTR buffer, DWORD* length) {
    if (length == nullptr) return FALSE;
    // CommandTextFromUrl turns a URL it does not accept into the header alone, so FALSE below
    // speaks only of the buffer and the length, not of the URL.
    const std::string text = kuv::coop::CommandTextFromUrl(url);
    const std::size_t needed = text.size() + 1;
    if (needed > UINT32_MAX) {
        *length = UINT32_MAX;
        return FALSE;
    }
    // The capacity must be read before *length is overwritten with the needed size. A call with a
    // NULL buffer thus measures: the caller can allocate *length bytes and call again.
    const DWORD capacity = *length;
    *length = static_cast<DWORD>(needed);
    if (needed > capacity || buffer == nullptr) return FALSE;
    // needed counts the terminating zero, which c_str() supplies.
    std::memcpy(buffer, text.c_str(), needed);
    return TRUE;
}

KUV_COOP_API void KuvCoopRegisterUser(LPCSTR id, LPCSTR passwd, LPCSTR autoLogon) {
    Send(kuv::coop::RegisterUserUrl(id, passwd, autoLogon));
}

KUV_COOP_API void KuvCoopUnregisterUser(void) {
    // Never starts a client just to log it off.
    if (KuvCoopDetectExecute()) Send(kuv::coop::UnregisterUserUrl());
}

KUV_COOP_API void KuvCoopSendCall(LPCSTR name, LPCSTR uri) {
    Send(kuv::coop::SendCallUrl(name, uri));
}

KUV_COOP_API void KuvCoopSendIM(LPCSTR name, LPCSTR uri, LPCSTR message) {
    Send(kuv::coop::SendImUrl(name, uri, message));
}

KUV_COOP_API void KuvCoopSendVoice(LPCSTR name, LPCSTR uri) {
    Send(kuv::coop::SendVoiceUrl(name, uri));
}

KUV_COOP_API void KuvCoopSetPresence(int no, LPCSTR text) {
    Send(kuv::coop::SetPresenceUrl(no, text));
}

// Each target number gives a URL, so this call always reaches KuvCoopSendKuvCommand.
KUV_COOP_API void KuvCoopDisplay(int target) {
    Send(kuv::coop::DisplayUrl(target));
}
