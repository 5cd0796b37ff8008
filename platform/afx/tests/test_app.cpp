/*
 * Builds a small document and view application whose command targets write to one shared log, from
 * which tests read routing and lifetimes. StartApp empties the log and runs InitInstance, which
 * creates the document, frame and view through a template; CloseApp closes them and drains the
 * queue so that nothing leaks into the next start. A probe command passes from the frame to its
 * tool bar and then along the base class routing, and the OnProbe handlers all end in the same
 * Probe call. The application object is static, so its own state outlasts a test.
 */
#include "test_app.h"

namespace afx_test {

Log& TheLog() {
    static Log log;
    return log;
}

namespace {
// Logs the name before answering, so targets that decline are recorded too. FALSE from an
// ON_COMMAND_EX handler sends the command on to the next target; TRUE ends the walk.
BOOL Probe(const std::string& name) {
    TheLog().asked.push_back(name);
    return TheLog().claimers.count(name) != 0 ? TRUE : FALSE;
}
}  // namespace

BEGIN_MESSAGE_MAP(CProbeTarget, CCmdTarget)
ON_COMMAND_EX(kProbe, OnProbe)
END_MESSAGE_MAP()
BOOL CProbeTarget::OnProbe(UINT) {
    return Probe(name_);
}

BEGIN_MESSAGE_MAP(CTestBar, CDialogBar)
ON_COMMAND_EX(kProbe, OnProbe)
END_MESSAGE_MAP()
BOOL CTestBar::OnProbe(UINT) {
    // The status bar is of the same class and would log this name too, but the frame offers
    // commands only to the tool bar.
    return Probe("toolbar");
}

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
ON_COMMAND_EX(kProbe, OnProbe)
ON_COMMAND(kGated, OnGated)
ON_UPDATE_COMMAND_UI(kGated, OnUpdateGated)
ON_NOTIFY(-1002, kNotifyId, OnNotifyRecord)
END_MESSAGE_MAP()
CTestDoc::CTestDoc() {
    TheLog().events.push_back("document made");
}
CTestDoc::~CTestDoc() {
    TheLog().events.push_back("document deleted");
}
BOOL CTestDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // Asked before the document's own map, which puts "dialog" ahead of "document" in the log. Its
    // map knows only the probe, so gated commands, their updates and notifications fall through to
    // the document.
    if (dialog.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CTestDoc::OnProbe(UINT) {
    return Probe("document");
}
void CTestDoc::OnGated() {
    ++TheLog().gatedRuns;
}
void CTestDoc::OnUpdateGated(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TheLog().gateOpen);
}
void CTestDoc::OnNotifyRecord(NMHDR*, LRESULT* result) {
    ++TheLog().notifications;
    *result = 1;
}

IMPLEMENT_DYNCREATE(CTestView, CFormView)
BEGIN_MESSAGE_MAP(CTestView, CFormView)
ON_COMMAND_EX(kProbe, OnProbe)
END_MESSAGE_MAP()
CTestView::CTestView() : CFormView(101u) {}
CTestView::~CTestView() {
    TheLog().events.push_back("view deleted");
}
void CTestView::OnInitialUpdate() {
    ++initialUpdates;
    TheLog().events.push_back("view initial update");
    CFormView::OnInitialUpdate();
}
BOOL CTestView::OnProbe(UINT) {
    return Probe("view");
}

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_COMMAND_EX(kProbe, OnProbe)
ON_MESSAGE(WM_COUNTED, OnCounted)
END_MESSAGE_MAP()
CTestFrame::CTestFrame() = default;
CTestFrame::~CTestFrame() {
    TheLog().events.push_back("frame deleted");
}
int CTestFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // Returning -1 from here makes the creation of the frame fail, which also covers a bar that
    // could not be made.
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (!toolBar.Create(this, 102u, CBRS_ALIGN_TOP, 32781)) return -1;
    if (!statusBar.Create(this, 102u, CBRS_ALIGN_BOTTOM, 32782)) return -1;
    // Set after Create so that it overrides the height the bar got there; the layout then gives
    // each bar 26 pixels.
    toolBar.m_sizeDefault.cy = 26;
    statusBar.m_sizeDefault.cy = 26;
    return 0;
}
void CTestFrame::OnDestroy() {
    TheLog().events.push_back("frame destroyed");
    CFrameWnd::OnDestroy();
}
BOOL CTestFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // Comes before the base routing, so the tool bar can claim a command ahead of the view.
    if (toolBar.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CTestFrame::OnProbe(UINT) {
    return Probe("frame");
}
void CTestFrame::OnTimer(UINT_PTR) {
    ++timerTicks;
}
LRESULT CTestFrame::OnCounted(WPARAM, LPARAM) {
    ++TheLog().notifications;
    return 0;
}

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND_EX(kProbe, OnProbe)
END_MESSAGE_MAP()
BOOL CTestApp::InitInstance() {
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                          RUNTIME_CLASS(CTestView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    // Set after the parsing, so a start always opens a new document whatever the command line
    // gave.
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_SHOW;
    return ProcessShellCommand(info);
}
int CTestApp::ExitInstance() {
    exited = true;
    TheLog().events.push_back("exit instance");
    return CWinApp::ExitInstance();
}
BOOL CTestApp::OnProbe(UINT) {
    return Probe("app");
}

CTestApp& App() {
    static CTestApp app;
    return app;
}

CTestFrame* StartApp() {
    // Emptied before InitInstance, so the log holds the events of this start and none from an
    // earlier test.
    TheLog() = Log{};
    CTestApp& app = App();
    char name[] = "test";
    char* argv[] = {name, nullptr};
    app.m_args.clear();
    (void)argv;
    if (!app.InitInstance()) return nullptr;
    // Null as well when the main window is not a CTestFrame, so callers need only the one check.
    return dynamic_cast<CTestFrame*>(app.m_pMainWnd);
}

void CloseApp() {
    App().CloseAllDocuments(FALSE);
    // The application ends here: what the closing posted, the main window's
    // WM_QUIT among it, goes with it instead of ending the next test's loop.
    MSG msg;
    // The bound keeps a queue that refills itself from hanging the run.
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message != WM_QUIT) DispatchMessage(&msg);
    }
}

void Pump() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            // WM_QUIT is put back with its exit code, so a loop or test that runs later still sees
            // it. Stopping here matters: going on would fetch the same message again and again.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!AfxPreTranslateMessage(&msg)) DispatchMessage(&msg);
    }
}

}  // namespace afx_test
