/*
 * Runs a small document-view application around the two bars and drives it from a test fixture.
 * StartApp clears the shared log, opens a new document and sizes the frame; the frame's command
 * routing then reads the status text from that log and writes the commands it receives into it.
 * CloseApp closes the documents and empties the queue, so it must come before the next StartApp.
 */
#include "screens_app.h"

#include <cstring>

#include "afx/wndmacros.h"
#include "resource.h"

namespace screens_test {

Log& TheLog() {
    static Log log;
    return log;
}

IMPLEMENT_DYNCREATE(CScreensFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CScreensFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CScreensFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (!toolBar.Create(this) || !statusBar.Create(this)) return -1;
    return 0;
}

BOOL CScreensFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nID == IDC_STATUS_TEXT && nCode == CN_UPDATE_COMMAND_UI) {
        if (!TheLog().statusHandled) return FALSE;
        // A non-null pHandlerInfo only asks whether a handler exists, so the command is claimed
        // but nothing is changed or logged.
        if (pHandlerInfo == nullptr) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            ui->Enable(TRUE);
            ui->SetText(TheLog().statusText.c_str());
        }
        return TRUE;
    }
    // The page commands are open here: the bars are under test, not the
    // document's rules for the line's state.
    if (nCode == CN_UPDATE_COMMAND_UI && nID >= ID_SWITCH_ADDRESS && nID <= ID_SWITCH_DIAL) {
        if (pHandlerInfo == nullptr) static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
        return TRUE;
    }
    // There is no upper bound: every command id from here up is logged and goes no further, so the
    // base class never acts on it.
    if (nCode == CN_COMMAND && nID >= ID_SWITCH_LOGON) {
        if (pHandlerInfo == nullptr) TheLog().commands.push_back(nID);
        return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

IMPLEMENT_DYNCREATE(CScreensView, CFormView)

CScreensView::CScreensView() : CFormView(IDD_KUVCLIENT_FORM) {}

void CScreensView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    auto* doc = dynamic_cast<CKuvClientDoc*>(GetDocument());
    // Fonts the document already has are kept; CreateFontIndirect needs an object without a
    // handle.
    if (doc == nullptr || doc->m_fontNormal.GetSafeHandle() != nullptr) return;
    LOGFONT lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    doc->m_fontNormal.CreateFontIndirect(&lf);
    // The bold font differs from the normal one in weight alone, so the same LOGFONT is used again
    // once the first font exists.
    lf.lfWeight = 600;
    doc->m_fontBold.CreateFontIndirect(&lf);
}

BOOL CScreensApp::InitInstance() {
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKuvClientDoc),
                                          RUNTIME_CLASS(CScreensFrame),
                                          RUNTIME_CLASS(CScreensView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    // Set after parsing, so that whatever the command line holds, a new document is opened.
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_SHOW;
    return ProcessShellCommand(info);
}

namespace {
CScreensApp& App() {
    static CScreensApp app;
    return app;
}
}  // namespace

CScreensFrame* StartApp() {
    TheLog() = Log{};
    if (!App().InitInstance()) return nullptr;
    auto* frame = dynamic_cast<CScreensFrame*>(App().m_pMainWnd);
    if (frame != nullptr) {
        frame->SetWindowPos(nullptr, 0, 0, 240, 320, SWP_NOMOVE | SWP_NOZORDER);
        frame->RecalcLayout();
    }
    return frame;
}

CKuvClientDoc* Doc() {
    auto* frame = dynamic_cast<CFrameWnd*>(App().m_pMainWnd);
    return frame != nullptr ? dynamic_cast<CKuvClientDoc*>(frame->GetActiveDocument()) : nullptr;
}

void CloseApp() {
    App().CloseAllDocuments(FALSE);
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // A leftover WM_QUIT is dropped here, or it would end the first modal loop of the next
        // test.
        if (msg.message != WM_QUIT) DispatchMessage(&msg);
    }
}

void Pump() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            // Puts the quit message back for the loop outside, which would otherwise never see it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!AfxPreTranslateMessage(&msg)) DispatchMessage(&msg);
    }
}

void ScreensFixture::SetUp() {
    frame_ = StartApp();
    ASSERT_NE(frame_, nullptr);
    doc_ = Doc();
    ASSERT_NE(doc_, nullptr);
    ASSERT_NE(doc_->m_fontNormal.GetSafeHandle(), nullptr);
}

void ScreensFixture::TearDown() {
    // TearDown runs even when SetUp failed or skipped; the frame is null then and there is nothing
    // to close.
    if (frame_ != nullptr) CloseApp();
}

void ScreensFixture::RefreshBars() {
    frame_->toolBar.SendMessage(WM_INITIALUPDATE);
    frame_->statusBar.SendMessage(WM_INITIALUPDATE);
    Pump();
}

}  // namespace screens_test
