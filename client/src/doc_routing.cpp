// The document's routing (open dialog, state controller, own map), the way it
// issues commands to the main window, the open dialog and the page to show,
// and its end: the records still queued for the main window are handled
// before the controller goes.
#include "client_app.h"
#include "client_doc.h"
#include "resource.h"
#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_state_mgr.h"

BOOL CKuvClientDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (m_pOpenDialog != nullptr && m_pOpenDialog->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) {
        return TRUE;
    }
    if (m_pStateMgr != nullptr && m_pStateMgr->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) {
        return TRUE;
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CKuvClientDoc::PostCommand(UINT nID) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_KUV_CMDEXEC, nID, 0);
}

LRESULT CKuvClientDoc::CloseDialogAndRun(WPARAM nID, LPARAM) {
    CDialog* dialog = m_pOpenDialog;
    m_pOpenDialog = nullptr;
    if (dialog != nullptr && ::IsWindow(dialog->GetSafeHwnd())) {
        dialog->SendMessage(WM_KUV_DLGCLOSE, 0, 0);
    }
    if (nID != 0) {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, nID, 0);
    }
    return 0;
}

void CKuvClientDoc::SetOpenDialog(CDialog* pDialog) {
    m_pOpenDialog = pDialog;
    if (pDialog == nullptr) {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_CMDUPDATE, 0);
    }
}

bool CKuvClientDoc::HasDialogWindow() const {
    return m_pOpenDialog != nullptr && ::IsWindow(m_pOpenDialog->GetSafeHwnd());
}

void CKuvClientDoc::ShowPage(LPCTSTR url, BOOL bAtOnce) {
    m_strPageUrl = url != nullptr ? url : "";
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr) return;
    if (!bAtOnce) {
        main->PostMessage(WM_COMMAND, ID_DIRECT_URL, 0);
        return;
    }
    main->SendMessage(WM_COMMAND, ID_DIRECT_URL, 0);
    main->UpdateWindow();
}

void CKuvClientDoc::DrainNotifications(bool bRoute) {
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || main->GetSafeHwnd() == nullptr) return;
    MSG msg;
    // Bounded: routing a record may post a few more.
    for (int turn = 0;
         turn < 10000 && PeekMessage(&msg, main->GetSafeHwnd(), WM_NOTIFY, WM_NOTIFY, PM_REMOVE);
         ++turn) {
        if (msg.lParam == 0 || (msg.wParam != IDC_SIP_CONTROL && msg.wParam != 1)) continue;
        if (bRoute) {
            // The frame routes, releases and deletes it under its lock.
            main->SendMessage(WM_NOTIFY, msg.wParam, msg.lParam);
        } else {
            // Their controls belonged to the SIP control that is gone.
            delete KUV_SipNotify::FromNotifyParam(msg.lParam);
        }
    }
}

void CKuvClientDoc::OnCloseDocument() {
    DrainNotifications(true);
    DeleteStateMgr();
    DrainNotifications(false);
    CDocument::OnCloseDocument();
}
