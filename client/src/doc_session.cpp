// The session actions: start-up, initialisation with the automatic logon,
// logon, logoff, exit and the application's exit.
#include "client_app.h"
#include "client_doc.h"
#include "resource.h"

namespace {

CKuvClientApp* ClientApp() {
    return dynamic_cast<CKuvClientApp*>(AfxGetApp());
}

LRESULT SendToMain(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->SendMessage(message, wParam, lParam) : 0;
}

}  // namespace

void CKuvClientDoc::SignalReady() {
    CKuvClientApp* app = ClientApp();
    if (app == nullptr) return;
    CKuvCoopClient coop;
    coop.SetReady(app->m_hLock);
}

void CKuvClientDoc::OnStartup() {
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr) return;
    if (m_nHideStart != 0) main->ShowWindow(SW_MINIMIZE);
    m_alert.Create(this, main);
    main->SendMessage(WM_LXO_NOTIFYICON, 0, WM_LBUTTONDOWN);
    main->SendMessage(WM_COMMAND, ID_STARTTIMER_ON, 0);
    ShowPage(m_strStartupPage, TRUE);
}

void CKuvClientDoc::OnInitialize() {
    CKuvClientApp* app = ClientApp();
    if (!CreateStateMgr(AfxGetMainWnd(), m_strSipCtrlDll)) {
        ReportError(IDS_ERR_INITIALIZE, MB_ICONHAND);
    } else if (m_nAuto != 0 && !m_strId.IsEmpty() && (app == nullptr || !app->m_bFlagD)) {
        RegistUser(CString(m_strId), CString(m_strPasswd), m_nAuto);
        SignalReady();
    } else {
        PostCommand(ID_SWITCH_LOGON);
    }
    SendToMain(WM_COMMAND, ID_STARTTIMER_OFF, 0);
}

// The user's data: without a web service the display name is the user id and
// the SIP password the password.
static bool ApplyUserData(CKuvClientDoc& doc) {
    if (doc.m_bServer != 0) {
        // The web service's user data comes with the web-service client.
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    doc.m_strName = doc.m_strId;
    doc.m_strSipPasswd = doc.m_strPasswd;
    return true;
}

void CKuvClientDoc::OnLogon() {
    if (!ApplyUserData(*this)) {
        const DWORD error = GetLastError();
        CString caption;
        caption.LoadString(IDS_ERR_AUTHENTICATE);
        CString text;
        text.Format("%s\r\n[0x%08x]\r\n", caption.GetString(), static_cast<unsigned int>(error));
        PostMessageBox(text, MB_ICONEXCLAMATION);
        PostCommand(ID_SWITCH_LOGON);
        return;
    }
    if (!Register()) {
        PostCommand(ID_SWITCH_LOGON);
        ExitSipControl();
        return;
    }
    // Without a web service the local history is loaded; with one, the
    // keep-alive starts.
    if (m_bServer == 0) {
        LoadHistory();
    } else if (m_nKeepAliveInterval != 0) {
        SendToMain(WM_COMMAND, ID_KEEPALIVE, 0);
    }
}

void CKuvClientDoc::OnLogoff() {
    if (m_nUseLogoffDlg != 0) {
        if (RunConfirmation(IDD_CONFIRM_LOGOFF) != IDOK) return;
    } else {
        SetOpenDialog(nullptr);
    }
    if (Unregister() && m_bServer != 0 && m_nKeepAliveInterval != 0) {
        SendToMain(WM_COMMAND, ID_KEEPALIVEOFF, 0);
    }
}

void CKuvClientDoc::OnExit() {
    m_nExitAfterLogoff = 1;
    OnLogoff();
}

void CKuvClientDoc::OnAppExitCommand() {
    if (m_nUseExitDlg != 0) {
        if (RunConfirmation(IDD_CONFIRM_EXIT) != IDOK) return;
    } else {
        SetOpenDialog(nullptr);
    }
    // The unregistration starts here, before the window closes: EXIT issued
    // through "WM_KUV_CMDEXEC" would reach the window only after the WM_CLOSE
    // posted below, and the operating state that led here refuses it. The
    // confirmation's answer has already ended that operation.
    if (m_nUseExitDlg == 0 && (m_nCallState == 9 || m_nCallState == 12)) EndOperation();
    if (IsReady()) {
        m_nExitAfterLogoff = 1;
        Unregister();
    }
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE, 0, 0);
}
