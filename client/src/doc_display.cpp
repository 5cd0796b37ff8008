// The line's state as the status bar shows it, and the one pending message box.
#include <array>
#include <cstdio>
#include <utility>

#include "client_doc.h"
#include "resource.h"

namespace {

// The status text of each state id of the line.
constexpr std::array<std::pair<int, UINT>, 13> kStateTexts{{
    {1, IDS_STATE_INITIALIZING},
    {2, IDS_STATE_WAITING},
    {3, IDS_STATE_CALLING},
    {4, IDS_STATE_RECEIVING},
    {5, IDS_STATE_CONNECTED},
    {6, IDS_STATE_WAITING_HOLDING},
    {7, IDS_STATE_HOLDING},
    {8, IDS_STATE_HOLDED},
    {9, IDS_STATE_OPERATING},
    {10, IDS_STATE_CALLING_HOLDING},
    {11, IDS_STATE_CONNECTED_HOLDING},
    {12, IDS_STATE_OPERATING_HOLDING},
    {13, IDS_STATE_NOT_INITIALIZED},
}};

void PostToMain(UINT nID) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, nID, 0);
}

}  // namespace

CString CKuvClientDoc::StateText(int state) {
    CString text;
    for (const auto& [id, textId] : kStateTexts) {
        if (id == state) text.LoadString(textId);
    }
    return text;
}

void CKuvClientDoc::SetCallState(int state) {
    m_nCallState = state;
    m_strStatusText = StateText(state);
    if (state == 2) {
        PostToMain(ID_CMDUPDATE);
        WriteHistoryScript();
        // At most one pending item per entry into the waiting state, the voice
        // message first.
        if (!m_strPendingVoiceFile.IsEmpty()) {
            const CString file = m_strPendingVoiceFile, name = m_strPendingVoiceName,
                          time = m_strPendingVoiceTime;
            m_strPendingVoiceFile.Empty();
            m_strPendingVoiceName.Empty();
            m_strPendingVoiceTime.Empty();
            PlayVoice(file, name, time, 0, 1);
        } else if (!m_strPendingImMessage.IsEmpty()) {
            const CString name = m_strPendingImName, uri = m_strPendingImUri,
                          message = m_strPendingImMessage;
            m_strPendingImName.Empty();
            m_strPendingImUri.Empty();
            m_strPendingImMessage.Empty();
            NewMessage(name, uri, message);
        }
    }
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_STATUS, 0);
}

void CKuvClientDoc::OnUpdateStatusText(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetText(m_strStatusText);
}

void CKuvClientDoc::PostMessageBoxId(UINT nIDText, UINT nType) {
    CString text;
    text.LoadString(nIDText);
    PostMessageBox(text, nType);
}

void CKuvClientDoc::PostMessageBoxFormat(UINT nIDFormat, unsigned int value, UINT nType) {
    CString format;
    format.LoadString(nIDFormat);
    CString text;
    text.Format(format, value);
    PostMessageBox(text, nType);
}

void CKuvClientDoc::PostMessageBox(LPCTSTR text, UINT nType) {
    StopAlerts();
    m_strBoxText = text != nullptr ? text : "";
    m_nBoxType = nType;
    PostToMain(ID_MESSAGEBOX);
}

void CKuvClientDoc::OnMessageBox() {
    // A second request queued before the first box ran finds the text taken:
    // it shows no empty box.
    if (m_strBoxText.IsEmpty()) return;
    const CString text = m_strBoxText;
    const UINT type = m_nBoxType;
    m_strBoxText.Empty();
    AfxMessageBox(text, type);
    PostToMain(ID_SWITCH_VIEW);
}

void CKuvClientDoc::StopAlerts() {
    m_alert.StopAll();
}
