// The document's operations over the state controller, the common error
// reporter and RESTART. Without a controller each operation does nothing and
// reports success, unless it says otherwise.
#include "client_doc.h"
#include "resource.h"
#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_state_mgr.h"

namespace {

// Calls and text messages: a name with a colon stands as a quoted display
// name when permitdquote is set.
CString PeerName(LPCTSTR name, int permitDquote) {
    // A null name becomes an empty string, which has no colon and so is never quoted.
    CString peer = name != nullptr ? name : "";
    // With permitDquote 1, a:b becomes "a:b" with the quotes included, while ab is returned
    // unchanged.
    if (permitDquote == 1 && peer.Find(':') >= 0) {
        CString quoted;
        quoted.Format("\"%s\"", peer.GetString());
        return quoted;
    }
    return peer;
}

}  // namespace

BOOL CKuvClientDoc::CreateStateMgr(CWnd* pMainWnd, LPCTSTR sipCtrlDll) {
    // An existing controller is kept and the arguments are ignored. The member is set before
    // CreateSipControl and stays set if that fails, so a later call returns TRUE here without
    // trying again until DeleteStateMgr has run.
    if (m_pStateMgr != nullptr) return TRUE;
    m_pStateMgr = new CKuvStateMgr();
    const HWND target = pMainWnd != nullptr ? pMainWnd->GetSafeHwnd() : nullptr;
    return m_pStateMgr->CreateSipControl(target, IDC_SIP_CONTROL, sipCtrlDll) ? TRUE : FALSE;
}

void CKuvClientDoc::DeleteStateMgr() {
    CKuvStateMgr* mgr = m_pStateMgr;
    // The member is cleared before the delete, so code that reaches the document during
    // destruction finds no controller rather than a half-destroyed one.
    m_pStateMgr = nullptr;
    delete mgr;
}

BOOL CKuvClientDoc::Register() {
    if (m_pStateMgr == nullptr) return TRUE;
    if (!m_pStateMgr->Init(m_strUri, m_strName, m_strSipPasswd, m_strSipUserId)) {
        ReportError(IDS_ERR_INITIALIZE, MB_ICONHAND);
        return FALSE;
    }
    return TRUE;
}

BOOL CKuvClientDoc::Unregister() {
    if (m_pStateMgr == nullptr) return TRUE;
    if (m_pStateMgr->DeleteUser()) return TRUE;
    // DeleteUser refused, so the control is shut down. With m_nExitAfterLogoff 0 the failure is
    // reported, the log-on switch is posted and the result is TRUE; otherwise the main window is
    // asked to close and the result is FALSE.
    ExitSipControl();
    if (m_nExitAfterLogoff == 0) {
        ReportError(IDS_ERR_UNREGISTER, MB_ICONASTERISK);
        PostCommand(ID_SWITCH_LOGON);
        return TRUE;
    }
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE, 0, 0);
    return FALSE;
}

BOOL CKuvClientDoc::ExitSipControl() {
    // Unlike the other operations, this one gives FALSE when there is no controller.
    return m_pStateMgr != nullptr && m_pStateMgr->Exit() ? TRUE : FALSE;
}

BOOL CKuvClientDoc::MakeCall(LPCTSTR uri, LPCTSTR name) {
    if (m_pStateMgr == nullptr) return TRUE;
    // The outgoing entry is recorded also when the call is refused.
    SetKuvHistoryData(kKuvHistorySent);
    const CString peer = PeerName(name, m_nPermitDquote);
    if (!m_pStateMgr->Call(uri, peer, 3)) {
        ReportError(IDS_ERR_SEND, MB_ICONASTERISK);
        return FALSE;
    }
    return TRUE;
}

BOOL CKuvClientDoc::SendSipMessage(LPCTSTR uri, LPCTSTR name, LPCTSTR text) {
    if (m_pStateMgr == nullptr) return TRUE;
    const CString peer = PeerName(name, m_nPermitDquote);
    if (!m_pStateMgr->SendIM(uri, peer, text)) {
        ReportError(IDS_ERR_SEND_MESSAGE, MB_ICONASTERISK);
        return FALSE;
    }
    return TRUE;
}

BOOL CKuvClientDoc::StartOperation(UINT nCommand) {
    if (m_pStateMgr == nullptr) return TRUE;
    if (m_pStateMgr->MoveCallAfterState(nCommand)) return TRUE;
    // WaitForce is the fallback after a refusal; its own result is dropped, and the caller gets
    // FALSE either way.
    m_pStateMgr->WaitForce();
    return FALSE;
}

BOOL CKuvClientDoc::EndOperation() {
    if (m_pStateMgr == nullptr) return TRUE;
    if (m_pStateMgr->UserActionCancel()) return TRUE;
    m_pStateMgr->WaitForce();
    return FALSE;
}

BOOL CKuvClientDoc::IsReady() {
    return m_pStateMgr != nullptr && m_pStateMgr->Isloggedin() ? TRUE : FALSE;
}

void CKuvClientDoc::ReportError(UINT nIDText, UINT nType, bool bShowWithoutNumber) {
    // This number is shown when there is no controller to ask for one.
    unsigned int error = 0xFFFFFFFFu;
    if (m_pStateMgr != nullptr) {
        CKuvSip* sip = m_pStateMgr->GetSipControl();
        if (sip == nullptr) return;
        error = sip->GetErrorNo();
        // Zero means that the control has no error number: a box appears only if the caller asked
        // for it, and no restart is posted.
        if (error == 0) {
            if (bShowWithoutNumber) PostMessageBoxFormat(nIDText, 0, nType);
            return;
        }
    }
    PostMessageBoxFormat(nIDText, error, nType);
    // The flag lets several errors in a row queue a single ID_RESTART: a second one before
    // OnRestart still shows its box but posts nothing more. A failed unregister is left out
    // because Unregister posts the log-on switch itself.
    if (nIDText != IDS_ERR_UNREGISTER && !m_bRestartPosted) {
        m_bRestartPosted = true;
        PostCommand(ID_RESTART);
    }
}

void CKuvClientDoc::OnRestart() {
    // Cleared first, so that an error reported from here on can post a restart again.
    m_bRestartPosted = false;
    if (m_pStateMgr != nullptr && !m_pStateMgr->WaitForce()) PostCommand(ID_SWITCH_LOGON);
    PostCommand(0);
}
