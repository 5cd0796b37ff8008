// The call target and the targets of the command verbs.
#include <vector>

#include "client_doc.h"
#include "registry_save.h"
#include "resource.h"

// Turns the command verbs into document state plus a started operation or a posted command. A verb
// about a peer first checks its URI or file, then stores the target and details in members, and
// only then calls StartOperation, MakeCall or SendSipMessage, so the operation can find its data
// there. PlayVoice and NewMessage put their arguments into pending members instead while the call
// state is not 2. RegistUser stores and saves the user before it posts the logon.
void CKuvClientDoc::SetCallTarget(LPCTSTR uri, LPCTSTR name) {
    m_strTargetUri = uri != nullptr ? uri : "";
    CString target = name != nullptr ? name : "";
    // Quotes are removed only as a pair around the whole name: "Bob" in quotes becomes Bob. A
    // single quote character is its own first and last character, so the length test turns it into
    // an empty name, and the URI is shown instead.
    if (m_nPermitDquote == 1 && !target.IsEmpty() && target[0] == '"' &&
        target[target.GetLength() - 1] == '"') {
        target = target.GetLength() >= 2 ? target.Mid(1, target.GetLength() - 2) : CString();
    }
    m_strTargetName = target.IsEmpty() ? m_strTargetUri : target;
}

void CKuvClientDoc::GetCallTarget(CString& uri, CString& name) const {
    uri = m_strTargetUri;
    name = m_strTargetName;
}

void CKuvClientDoc::RegistUser(LPCTSTR id, LPCTSTR password, int nAuto) {
    const CString newId = id != nullptr ? id : "";
    // Checked before anything changes, so a refused call leaves the stored user and the session as
    // they were.
    if (newId.IsEmpty()) {
        PostMessageBoxId(IDS_NO_USER_NAME, MB_ICONEXCLAMATION);
        return;
    }
    bool runLogon = true;
    if (IsReady()) {
        if (m_strId != newId) {
            // Logs off while m_strId still holds the old user; the new id is stored only
            // afterwards. The same id on a ready document skips both logoff and logon, and only
            // the password and the auto flag are renewed.
            OnLogoff();
        } else {
            runLogon = false;
        }
    }
    m_strId = newId;
    m_strPasswd = password != nullptr ? password : "";
    m_nAuto = nAuto;
    CKuvCoopClient coop;
    KuvSaveRegistryUser(coop, m_strId, m_strPasswd, m_nAuto);
    if (runLogon) PostCommand(ID_LOGON);
}

void CKuvClientDoc::UnregistUser(int nExit) {
    PostCommand(nExit != 0 ? ID_EXIT : ID_LOGOFF);
}

void CKuvClientDoc::SendCallTo(LPCTSTR name, LPCTSTR uri) {
    if (uri == nullptr || *uri == '\0') return;
    SetCallTarget(uri, name);
    MakeCall(uri, name);
}

void CKuvClientDoc::OpenSendIm(LPCTSTR name, LPCTSTR uri) {
    if (uri == nullptr || *uri == '\0') return;
    SetCallTarget(uri, name);
    StartOperation(ID_SENDIM);
}

void CKuvClientDoc::SendImTo(LPCTSTR name, LPCTSTR uri, LPCTSTR message) {
    if (uri == nullptr || *uri == '\0') return;
    if (message == nullptr || *message == '\0') {
        OpenSendIm(name, uri);
        return;
    }
    CKuvCoopClient coop;
    // Encoded so that a line break inside the message cannot end its "message=" line early.
    // NewMessage expects its text in this Base64 form.
    const CString encoded = KuvBase64EncodeText(coop, CString(message));
    CString text;
    text.Format("[%s]\r\n", "KUV");
    text.AppendFormat("%s=%s\r\n", "cmd", "NewMessage");
    text.AppendFormat("%s=%s\r\n", "message", encoded.GetString());
    SendSipMessage(uri, name, text);
}

void CKuvClientDoc::OpenSendVoice(LPCTSTR name, LPCTSTR uri) {
    if (uri == nullptr || *uri == '\0') return;
    SetCallTarget(uri, name);
    StartOperation(ID_SENDVOICE);
}

void CKuvClientDoc::PlayVoice(LPCTSTR file, LPCTSTR name, LPCTSTR time, int nAutoPlay, int nIsNew) {
    if (file == nullptr || *file == '\0') return;
    // There is one pending place, so a later voice replaces an earlier one.
    if (m_nCallState != 2) {
        m_strPendingVoiceName = name != nullptr ? name : "";
        m_strPendingVoiceFile = file;
        m_strPendingVoiceTime = time != nullptr ? time : "";
        return;
    }
    m_nVoiceIsNew = nIsNew;
    // Either the caller's request or the user's setting is enough to start playing.
    m_nVoiceAutoPlay = nAutoPlay == 1 || m_nUseAutoPlay == 1 ? 1 : 0;
    m_strVoiceFile = file;
    m_strTargetName = name != nullptr ? name : "";
    m_strVoiceTime = time != nullptr ? time : "";
    StartOperation(ID_PLAYVOICE);
}

void CKuvClientDoc::NewVoice(LPCTSTR file, LPCTSTR name, LPCTSTR time, int nAutoPlay) {
    // Set before the call, so it also holds when PlayVoice merely stores the voice as pending.
    m_nNewVoice = 1;
    PlayVoice(file, name, time, nAutoPlay, 1);
}

void CKuvClientDoc::NewMessage(LPCTSTR name, LPCTSTR uri, LPCTSTR message) {
    if (uri == nullptr || *uri == '\0') return;
    if (m_nCallState != 2) {
        m_strPendingImName = name != nullptr ? name : "";
        m_strPendingImUri = uri;
        m_strPendingImMessage = message != nullptr ? message : "";
        return;
    }
    SetCallTarget(uri, name);
    CKuvCoopClient coop;
    const CString encoded = message != nullptr ? message : "";
    const int length = encoded.GetLength();
    int decoded = coop.Base64DecodeGetRequiredLength(length);
    // The extra byte keeps the buffer non-empty even for a length of 0. For a required length of 6
    // it has 7 bytes, and a decoded length of 7 or more is refused below.
    std::vector<BYTE> buffer(static_cast<std::size_t>(decoded > 0 ? decoded : 0) + 1, 0);
    if (decoded <= 0 || !coop.Base64Decode(encoded, length, buffer.data(), &decoded) ||
        decoded < 0 || static_cast<std::size_t>(decoded) >= buffer.size()) {
        // A message that cannot be decoded becomes an empty text; the screen for it is started all
        // the same.
        decoded = 0;
    }
    m_strReceivedMessage = CString(reinterpret_cast<const char*>(buffer.data()), decoded);
    StartOperation(ID_RECEIVEIM);
}
