/*
 * Turns messages that reach the main window into work for the active document, the view and the
 * two bars. Handlers that need the document look it up afresh at each message and skip that work
 * when none is active. A timer carries the same id as the command that starts it, and OnTimer
 * decides what its expiry means. OnRemotePush and OnTimer share m_lastPressTime to tell a single
 * press from a double one. The constructor registers the window class that PreCreateWindow then
 * names, so it has to run before the window is created.
 */
#include "client_frame.h"

#include "afx/wndmacros.h"
#include "client_app.h"
#include "client_doc.h"
#include "client_view.h"
#include "command_executor.h"
#include "coop/kuv_coop.h"
#include "resource.h"
#include "sip-control/kuv_sip_notify.h"

IMPLEMENT_DYNCREATE(CTOLBMainFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CKuvClientFrame, CTOLBMainFrame)

BEGIN_MESSAGE_MAP(CKuvClientFrame, CTOLBMainFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_COPYDATA()
ON_WM_SYSCOMMAND()
ON_WM_TIMER()
ON_COMMAND(ID_DIRECT_URL, OnDirectUrl)
ON_COMMAND(ID_MINIMIZE, OnMinimize)
ON_COMMAND(ID_STATUS, OnStatus)
ON_COMMAND(ID_CMDUPDATE, UpdateBars)
ON_COMMAND(ID_RMC_PUSH, OnRemotePush)
ON_COMMAND(ID_KEEPALIVE, OnKeepAlive)
ON_COMMAND(ID_KEEPALIVEOFF, OnKeepAliveOff)
ON_COMMAND(ID_STARTTIMER_ON, OnStartTimer)
ON_COMMAND(ID_STARTTIMER_OFF, OnStopTimer)
ON_REGISTERED_MESSAGE(WM_KUV_CMDEXEC, OnCmdExec)
ON_REGISTERED_MESSAGE(WM_LXO_NOTIFYICON, OnTrayNotify)
END_MESSAGE_MAP()

CKuvClientFrame::CKuvClientFrame() {
    InitializeCriticalSection(&m_notifyLock);
    WNDCLASSEX wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    // A system colour used as a class brush is given as its index plus one, so that index 0 is not
    // taken for a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = KUV_MAIN_WINDOW_CLASS;
    AfxRegisterClass(&wc);
}

CKuvClientFrame::~CKuvClientFrame() {
    DeleteCriticalSection(&m_notifyLock);
}

BOOL CKuvClientFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CTOLBMainFrame::PreCreateWindow(cs)) return FALSE;
    // Changed only after the base class has filled in cs. Without WS_VISIBLE the window starts
    // hidden, and without FWS_ADDTOTITLE the framework does not add the document title to the
    // caption.
    cs.style &= ~(static_cast<LONG>(WS_VISIBLE) | static_cast<LONG>(FWS_ADDTOTITLE));
    cs.style |= static_cast<LONG>(WS_SYSMENU | WS_MINIMIZEBOX);
    cs.lpszClass = KUV_MAIN_WINDOW_CLASS;
    return TRUE;
}

int CKuvClientFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CTOLBMainFrame::OnCreate(lpCreateStruct) == -1) return -1;
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    // Returning -1 makes window creation fail. The tray icon comes last, so a failed bar leaves no
    // icon behind, and it needs m_hWnd, which exists by now.
    if (!m_wndToolBar.Create(this) || !m_wndStatusBar.Create(this)) return -1;
    m_pTrayIcon = std::make_unique<CKuvTrayIcon>(m_hWnd);
    return 0;
}

void CKuvClientFrame::OnDestroy() {
    // The icon was built on m_hWnd, so it goes while that window still exists.
    m_pTrayIcon.reset();
    m_wndToolBar.DestroyWindow();
    m_wndStatusBar.DestroyWindow();
    if (CView* view = GetActiveView()) view->DestroyWindow();
    CTOLBMainFrame::OnDestroy();
}

BOOL CKuvClientFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra,
                               AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The tool bar gets the first chance at every command; the base routing sees only what it
    // declines. The handle test covers commands that arrive before the bar is created or after it
    // is destroyed.
    if (m_wndToolBar.GetSafeHwnd() != nullptr &&
        m_wndToolBar.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) {
        return TRUE;
    }
    return CTOLBMainFrame::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CKuvClientFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (wParam != IDC_SIP_CONTROL && wParam != 1) {
        return CTOLBMainFrame::OnNotify(wParam, lParam, pResult);
    }
    if (lParam == 0) return FALSE;
    // The lock spans routing and deletion. Handlers reached through the base class receive the
    // same lParam, so the record may be deleted only after routing returns, and no handler may
    // keep a pointer to it.
    EnterCriticalSection(&m_notifyLock);
    KUV_SipNotify* record = KUV_SipNotify::FromNotifyParam(lParam);
    // Routed like every notification: reflection, then the command routing.
    const BOOL handled = CTOLBMainFrame::OnNotify(wParam, lParam, pResult);
    record->DeleteControl();
    delete record;
    LeaveCriticalSection(&m_notifyLock);
    return handled;
}

BOOL CKuvClientFrame::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct) {
    if (pCopyDataStruct == nullptr || pCopyDataStruct->lpData == nullptr) return TRUE;
    CKuvCommandExecutor executor(this);
    // The delivered bytes end with their zero (the byte count includes it).
    executor.ExecuteURL(static_cast<LPCSTR>(pCopyDataStruct->lpData),
                        static_cast<std::size_t>(pCopyDataStruct->cbData) + 1);
    return TRUE;
}

void CKuvClientFrame::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of the id internally, so they are masked off before
    // comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
    switch (nID & 0xFFF0) {
        case SC_CLOSE:
            PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
            return;
        case SC_MINIMIZE:
            ShowWindow(SW_HIDE);
            return;
        default:
            Default();
            RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            return;
    }
}

void CKuvClientFrame::OnDirectUrl() {
    UpdateBars();
    auto* doc = dynamic_cast<CKuvClientDoc*>(GetActiveDocument());
    auto* view = dynamic_cast<CKuvClientView*>(GetActiveView());
    if (doc == nullptr || view == nullptr) return;
    view->Navigate(doc->DecorateUrl(doc->GetPageUrl()));
}

void CKuvClientFrame::OnMinimize() {
    ShowWindow(SW_HIDE);
}

void CKuvClientFrame::OnStatus() {
    if (m_wndStatusBar.GetSafeHwnd() != nullptr) m_wndStatusBar.UpdateStatus();
}

void CKuvClientFrame::UpdateBars() {
    for (CKuvDialogBar* bar : {static_cast<CKuvDialogBar*>(&m_wndToolBar),
                               static_cast<CKuvDialogBar*>(&m_wndStatusBar)}) {
        if (bar->GetSafeHwnd() == nullptr) continue;
        bar->SendMessage(WM_INITIALUPDATE, 0, 0);
        bar->OnUpdateCmdUI(this, TRUE);
    }
}

void CKuvClientFrame::OnRemotePush() {
    const ULONGLONG now = GetTickCount64();
    // Zero means that no press is pending. With a first press at 10000, a second at 10300 is a
    // double press because 10500 is still ahead; one at 10500 or later opens a new window and sets
    // the timer again.
    if (m_lastPressTime == 0 || m_lastPressTime + kRemotePressMs <= now) {
        m_lastPressTime = now;
        SetTimer(ID_RMC_PUSH, kRemotePressMs);
        return;
    }
    KillTimer(ID_RMC_PUSH);
    m_lastPressTime = 0;
    PostMessage(WM_COMMAND, ID_DBLCLICK, 0);
}

void CKuvClientFrame::OnKeepAlive() {
    auto* doc = dynamic_cast<CKuvClientDoc*>(GetActiveDocument());
    if (doc == nullptr) return;
    SetTimer(ID_KEEPALIVE, static_cast<UINT>(doc->m_nKeepAliveInterval) * 1000u);
}

void CKuvClientFrame::OnKeepAliveOff() {
    KillTimer(ID_KEEPALIVE);
}

void CKuvClientFrame::OnStartTimer() {
    if (GetActiveDocument() == nullptr) return;
    SetTimer(ID_STARTTIMER_ON, kStartupTimerMs);
}

void CKuvClientFrame::OnStopTimer() {
    KillTimer(ID_STARTTIMER_ON);
}

void CKuvClientFrame::OnTimer(UINT_PTR nIDEvent) {
    // Killing the timer first makes each one fire once per start; only the keep-alive sets itself
    // again below.
    KillTimer(nIDEvent);
    switch (nIDEvent) {
        case ID_RMC_PUSH:
            // No second press came in time, so the pending one counts as a single click and the
            // next press starts afresh.
            m_lastPressTime = 0;
            PostMessage(WM_COMMAND, ID_CLICK, 0);
            break;
        case ID_KEEPALIVE:
            if (auto* doc = dynamic_cast<CKuvClientDoc*>(GetActiveDocument())) {
                doc->SetKuvUserPresence();
                // The period as it is now: user data may have changed it. A
                // period of 0 ends the keep-alive instead of repeating at once.
                if (doc->m_nKeepAliveInterval > 0) {
                    SetTimer(ID_KEEPALIVE, static_cast<UINT>(doc->m_nKeepAliveInterval) * 1000u);
                }
            }
            break;
        default:
            break;
    }
}

LRESULT CKuvClientFrame::OnCmdExec(WPARAM wParam, LPARAM lParam) {
    if (auto* doc = dynamic_cast<CKuvClientDoc*>(GetActiveDocument())) {
        doc->CloseDialogAndRun(wParam, lParam);
    }
    return 0;
}

// Going topmost and then straight back to non-topmost lifts the window above the others without
// pinning it there. In the reverse order it would stay on top of everything.
void CKuvClientFrame::BringForward() {
    ShowWindow(SW_SHOWNA);
    SetForegroundWindow();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

LRESULT CKuvClientFrame::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam != WM_LBUTTONDOWN) return 0;
    // Sent rather than posted, so the command has been handled before the window comes forward.
    SendMessage(WM_COMMAND, ID_SHOWBROWSER, 0);
    BringForward();
    return 0;
}
