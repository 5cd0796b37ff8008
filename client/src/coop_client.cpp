// Binding the cooperation library by name and calling through to it.
#include "coop_client.h"

#include <cstring>

#include "afx/library.h"

namespace {

// Loads the cooperation library in the constructor, keeps the address of each named export in a
// typed member and forwards calls through those pointers, testing for null each time. Separately,
// it parses command text from a file or a string into m_profile, where GetString and GetInt look
// values up; that half works without the library.
template <typename Proc>
void Bind(HMODULE library, const char* name, Proc& entry) {
    // GetProcAddress gives null for a name that is not exported, and the forwarders test for that
    // null. The cast takes its type from the member passed in and nothing checks it at run time,
    // so the declared type must match the export.
    entry = reinterpret_cast<Proc>(GetProcAddress(library, name));
}

}  // namespace

CKuvCoopClient::CKuvCoopClient() {
    m_hLibrary = AfxLoadLibrary("KuvCoop.dll");
    // The pointers keep the null of their initialisers, so the object stays usable without the
    // library.
    if (m_hLibrary == nullptr) return;
    Bind(m_hLibrary, "KuvCoopLockExecute", m_pLockExecute);
    Bind(m_hLibrary, "KuvCoopDetectExecute", m_pDetectExecute);
    Bind(m_hLibrary, "KuvCoopUnlockExecute", m_pUnlockExecute);
    Bind(m_hLibrary, "KuvCoopSetReady", m_pSetReady);
    Bind(m_hLibrary, "KuvCoopWaitReady", m_pWaitReady);
    Bind(m_hLibrary, "KuvCoopNotReady", m_pNotReady);
    Bind(m_hLibrary, "KuvCoopSendKuvCommand", m_pSendKuvCommand);
    Bind(m_hLibrary, "KuvCoopParseURLtoCommand", m_pParseURLtoCommand);
    Bind(m_hLibrary, "KuvCoopRegisterUser", m_pRegisterUser);
    Bind(m_hLibrary, "KuvCoopUnregisterUser", m_pUnregisterUser);
    Bind(m_hLibrary, "KuvCoopSendCall", m_pSendCall);
    Bind(m_hLibrary, "KuvCoopSendIM", m_pSendIM);
    Bind(m_hLibrary, "KuvCoopSendVoice", m_pSendVoice);
    Bind(m_hLibrary, "KuvCoopSetPresence", m_pSetPresence);
    Bind(m_hLibrary, "KuvCoopDisplay", m_pDisplay);
    Bind(m_hLibrary, "KuvCoopBase64EncodeGetRequiredLength", m_pBase64EncodeGetRequiredLength);
    Bind(m_hLibrary, "KuvCoopBase64DecodeGetRequiredLength", m_pBase64DecodeGetRequiredLength);
    Bind(m_hLibrary, "KuvCoopBase64Encode", m_pBase64Encode);
    Bind(m_hLibrary, "KuvCoopBase64Decode", m_pBase64Decode);
}

CKuvCoopClient::~CKuvCoopClient() {
    m_profile.Clear();
    // The bound addresses are valid only while the library is loaded, so it is held until the
    // object goes.
    if (m_hLibrary != nullptr) AfxFreeLibrary(m_hLibrary);
}

HANDLE CKuvCoopClient::LockExecute() {
    // Null can mean a missing export as well as a null from the library; IsLoaded() tells only
    // whether the library itself was loaded.
    return m_pLockExecute != nullptr ? m_pLockExecute() : nullptr;
}

BOOL CKuvCoopClient::DetectExecute() {
    return m_pDetectExecute != nullptr ? m_pDetectExecute() : FALSE;
}

BOOL CKuvCoopClient::UnlockExecute(HANDLE lock) {
    return m_pUnlockExecute != nullptr ? m_pUnlockExecute(lock) : FALSE;
}

BOOL CKuvCoopClient::SetReady(HANDLE lock) {
    return m_pSetReady != nullptr ? m_pSetReady(lock) : FALSE;
}

BOOL CKuvCoopClient::NotReady(HANDLE lock) {
    return m_pNotReady != nullptr ? m_pNotReady(lock) : FALSE;
}

void CKuvCoopClient::SendKuvCommand(LPCSTR url) {
    if (m_pSendKuvCommand != nullptr) m_pSendKuvCommand(url);
}

BOOL CKuvCoopClient::ParseURLtoCommand(LPCSTR url, LPSTR buffer, DWORD* length) {
    // With the export missing, buffer and length stay as passed, so test the result before reading
    // them.
    return m_pParseURLtoCommand != nullptr ? m_pParseURLtoCommand(url, buffer, length) : FALSE;
}

int CKuvCoopClient::Base64EncodeGetRequiredLength(int srcLen, DWORD flags) {
    return m_pBase64EncodeGetRequiredLength != nullptr
               ? m_pBase64EncodeGetRequiredLength(srcLen, flags)
               : 0;
}

int CKuvCoopClient::Base64DecodeGetRequiredLength(int srcLen) {
    return m_pBase64DecodeGetRequiredLength != nullptr ? m_pBase64DecodeGetRequiredLength(srcLen)
                                                       : 0;
}

void CKuvCoopClient::Base64Encode(const BYTE* src, int srcLen, LPSTR dst, int* dstLen,
                                  DWORD flags) {
    // There is no result to test: with the export missing, dst and *dstLen keep what the caller
    // put there.
    if (m_pBase64Encode != nullptr) m_pBase64Encode(src, srcLen, dst, dstLen, flags);
}

BOOL CKuvCoopClient::Base64Decode(LPCSTR src, int srcLen, BYTE* dst, int* dstLen) {
    return m_pBase64Decode != nullptr ? m_pBase64Decode(src, srcLen, dst, dstLen) : FALSE;
}

BOOL CKuvCoopClient::LoadCommandFile(LPCTSTR fileName) {
    // Clearing first keeps keys of an earlier text from mixing with the new ones; it also means
    // that a failed read does not leave the earlier text in place.
    m_profile.Clear();
    return m_profile.ParseFile(fileName);
}

BOOL CKuvCoopClient::SetCommandText(LPCTSTR text) {
    m_profile.Clear();
    // A null text just leaves the profile empty.
    if (text != nullptr) m_profile.ParseBuffer(text, std::strlen(text));
    return TRUE;
}

BOOL CKuvCoopClient::GetString(LPCTSTR section, LPCTSTR key, CString& text) {
    // The lookup's own result is dropped, so a caller cannot tell a missing key from one whose
    // value equals the default.
    m_profile.GetString(section, key, text);
    return TRUE;
}

BOOL CKuvCoopClient::GetInt(LPCTSTR section, LPCTSTR key, int& value) {
    m_profile.GetInt(section, key, &value);
    return TRUE;
}
