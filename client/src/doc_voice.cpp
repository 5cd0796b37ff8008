// Voice messages through the web service: the upload of a recording
// (SendVoice), the download of a received message from the media page
// (GetMedia), and the two voice screens (SENDVOICE, PLAYVOICE).
#include <string>

#include "client_doc.h"
#include "http_client.h"
#include "registry_save.h"
#include "resource.h"
#include "screen_runner.h"
#include "soap_answer.h"
#include "ui-base/kuv_file_util.h"
#include "voice_dialogs.h"
#include "voice_media.h"
#include "win/file.h"
#include "win/sync.h"

namespace {

// Moves voice messages between local files and the web service and runs the two voice screens.
// SendVoice reads a recording, encodes it as Base64 into a SOAP element, posts it and interprets
// the answer, while GetMedia fetches a received message into a file. Both need m_bServer, which is
// set when the settings name a server. The screen handlers run only in call states 9 and 12 and
// take their data from the members that the command verbs stored beforehand.
constexpr int kOperating = 9;
constexpr int kOperatingHolding = 12;

// The whole content of a file. False with the step's tag when it cannot be
// opened or read.
bool ReadVoiceFile(LPCTSTR path, std::string& content, const char*& failedStep) {
    HANDLE file = CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failedStep = "[CreateFile]";
        return false;
    }
    bool ok = true;
    for (;;) {
        char block[4096];
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
            failedStep = "[ReadFile]";
            ok = false;
            break;
        }
        // A successful read of 0 bytes marks the end of the file. A recording of 5000 bytes comes
        // as 4096, then 904, then 0.
        if (got == 0) break;
        // Appends by count rather than as a C string, because a recording may contain zero bytes.
        content.append(block, got);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

BOOL CKuvClientDoc::SendVoice(LPCTSTR uri, LPCTSTR name, LPCTSTR path) {
    (void)name;  // the service knows the target by its URI alone
    if (m_bServer == 0) {
        // The operation is ended on this path too; no return from SendVoice leaves it open.
        EndOperation();
        return FALSE;
    }
    // Doubles as the success flag: it stays null while every step succeeds, and otherwise names
    // the step that failed for the message box.
    const char* failedStep = nullptr;
    std::string voice;
    CString response;
    if (ReadVoiceFile(path, voice, failedStep)) {
        CKuvCoopClient coop;
        const CString encoded = KuvBase64EncodeText(coop, CString(voice));
        CString format;
        format.LoadString(IDS_SOAP_SEND_VOICE);
        CString element;
        // The texts are escaped because they stand inside XML. The recording needs no escaping,
        // since the Base64 alphabet has neither "<" nor "&".
        element.Format(format, KuvServiceNamespace(m_strNamespace, m_strServer).GetString(),
                       KuvXmlEscape(m_strId).GetString(), KuvXmlEscape(m_strPasswd).GetString(),
                       KuvXmlEscape(CString(uri != nullptr ? uri : "")).GetString(),
                       encoded.GetString());
        CKuvHttpClient client(KuvServiceNamespace(m_strNamespace, m_strServer));
        // Each step runs only after the one before it succeeded, so the tag names the first
        // failure. An empty response counts as a failed read.
        if (!client.Connect(m_strServer)) {
            failedStep = "[Soap.Connect]";
        } else if (!client.OpenRequest(m_strVoice)) {
            failedStep = "[Soap.OpenRequest]";
        } else if (!client.SendSoap("SendVoice", element)) {
            failedStep = "[Soap.SendRequest]";
        } else {
            response = client.ReadResponse();
            if (response.IsEmpty()) failedStep = "[Soap.ReadRequest]";
        }
    }
    BOOL verdict = FALSE;
    if (failedStep != nullptr) {
        CString format;
        format.LoadString(IDS_ERR_SEND_VOICE);
        CString text;
        text.Format(format, static_cast<unsigned int>(GetLastError()));
        text += "\r\n";
        text += failedStep;
        PostMessageBox(text, MB_ICONEXCLAMATION);
    } else {
        // Reached only with a non-empty response. The result can still be FALSE when the service's
        // answer is not true.
        verdict = KuvInterpretSoapAnswer(*this, response, "SendVoice").IsTrue() ? TRUE : FALSE;
    }
    EndOperation();
    return verdict;
}

int CKuvClientDoc::GetMedia(LPCTSTR file, LPCTSTR destination) {
    // Returns before the deletion below, so without a server an existing destination file stays.
    if (m_bServer == 0) return 0;
    // A failed fetch leaves no file that could pass for the message.
    CKuvFileHelper::DeleteFileA(destination);
    CKuvCoopClient coop;
    const CString url =
        KuvMediaUrl(m_strServer, KuvBase64EncodeText(coop, m_strId),
                    KuvBase64EncodeText(coop, m_strPasswd), CString(file != nullptr ? file : ""));
    CKuvHttpClient client(KuvServiceNamespace(m_strNamespace, m_strServer));
    if (!client.OpenUrl(url)) return 0;
    // The result is the download's own; the 0 returned above stands for a fetch that never began.
    return client.DownloadAndDecode(destination);
}

void CKuvClientDoc::OnSendVoice() {
    const int state = GetCallState();
    if (state != kOperating && state != kOperatingHolding) return;
    // The screen runner supplies the target's URI and name to the callback, which fills the dialog
    // with them.
    KuvRunScreen<CKuvSendVoiceDialog>(
        *this, [](CKuvSendVoiceDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetTarget(uri, name);
        });
}

void CKuvClientDoc::OnPlayVoice() {
    const int state = GetCallState();
    if (state != kOperating && state != kOperatingHolding) return;
    // Copies tie the screen to this voice, as a later PlayVoice overwrites the members.
    const CString file = m_strVoiceFile;
    const CString time = m_strVoiceTime;
    const int autoClose = m_nUseAutoClose;
    KuvRunScreen<CKuvPlayVoiceDialog>(
        *this, [&](CKuvPlayVoiceDialog& dialog, const CString&, const CString& name) {
            dialog.SetVoice(name, file, time, autoClose);
        });
}
