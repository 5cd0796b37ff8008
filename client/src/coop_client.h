// CKuvCoopClient: the client's run-time binding of the cooperation library
// ("KuvCoop.dll"), bound by name, and the sectioned text it last loaded. Every
// call-through returns 0 (and does nothing) when its export is missing.
#pragma once

#include "afx/cstring.h"
#include "coop/kuv_coop.h"
#include "profile.h"
#include "win/module.h"

class CKuvCoopClient {
public:
    CKuvCoopClient();
    virtual ~CKuvCoopClient();
    CKuvCoopClient(const CKuvCoopClient&) = delete;
    CKuvCoopClient& operator=(const CKuvCoopClient&) = delete;

    HANDLE LockExecute();
    BOOL DetectExecute();
    BOOL UnlockExecute(HANDLE lock);
    BOOL SetReady(HANDLE lock);
    BOOL NotReady(HANDLE lock);
    void SendKuvCommand(LPCSTR url);
    BOOL ParseURLtoCommand(LPCSTR url, LPSTR buffer, DWORD* length);
    int Base64EncodeGetRequiredLength(int srcLen, DWORD flags);
    int Base64DecodeGetRequiredLength(int srcLen);
    void Base64Encode(const BYTE* src, int srcLen, LPSTR dst, int* dstLen, DWORD flags);
    BOOL Base64Decode(LPCSTR src, int srcLen, BYTE* dst, int* dstLen);

    // Empties the profile and parses the whole file into it; nonzero when it was read.
    BOOL LoadCommandFile(LPCTSTR fileName);
    // Empties the profile and parses the text into it; always 1.
    BOOL SetCommandText(LPCTSTR text);
    // `text` holds the default on entry and the value (whole) on return; always 1.
    BOOL GetString(LPCTSTR section, LPCTSTR key, CString& text);
    // `value` holds the default on entry and the decimal value on return; always 1.
    BOOL GetInt(LPCTSTR section, LPCTSTR key, int& value);

    BOOL IsLoaded() const { return m_hLibrary != nullptr; }
    const CKuvProfile& Profile() const { return m_profile; }

protected:
    HMODULE m_hLibrary = nullptr;
    CKuvProfile m_profile;

    KuvCoopLockExecuteProc m_pLockExecute = nullptr;
    KuvCoopDetectExecuteProc m_pDetectExecute = nullptr;
    KuvCoopUnlockExecuteProc m_pUnlockExecute = nullptr;
    KuvCoopSetReadyProc m_pSetReady = nullptr;
    KuvCoopWaitReadyProc m_pWaitReady = nullptr;
    KuvCoopNotReadyProc m_pNotReady = nullptr;
    KuvCoopSendKuvCommandProc m_pSendKuvCommand = nullptr;
    KuvCoopParseURLtoCommandProc m_pParseURLtoCommand = nullptr;
    KuvCoopRegisterUserProc m_pRegisterUser = nullptr;
    KuvCoopUnregisterUserProc m_pUnregisterUser = nullptr;
    KuvCoopSendCallProc m_pSendCall = nullptr;
    KuvCoopSendIMProc m_pSendIM = nullptr;
    KuvCoopSendVoiceProc m_pSendVoice = nullptr;
    KuvCoopSetPresenceProc m_pSetPresence = nullptr;
    KuvCoopDisplayProc m_pDisplay = nullptr;
    KuvCoopBase64EncodeGetRequiredLengthProc m_pBase64EncodeGetRequiredLength = nullptr;
    KuvCoopBase64DecodeGetRequiredLengthProc m_pBase64DecodeGetRequiredLength = nullptr;
    KuvCoopBase64EncodeProc m_pBase64Encode = nullptr;
    KuvCoopBase64DecodeProc m_pBase64Decode = nullptr;
};
