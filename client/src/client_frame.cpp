#include "client_frame.h"

#include "afx/wndmacros.h"
#include "command_executor.h"
#include "coop/kuv_coop.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CTOLBMainFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CKuvClientFrame, CTOLBMainFrame)

BEGIN_MESSAGE_MAP(CKuvClientFrame, CTOLBMainFrame)
ON_WM_COPYDATA()
END_MESSAGE_MAP()

CKuvClientFrame::CKuvClientFrame() {
    WNDCLASSEX wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = KUV_MAIN_WINDOW_CLASS;
    AfxRegisterClass(&wc);
}

CKuvClientFrame::~CKuvClientFrame() = default;

BOOL CKuvClientFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CTOLBMainFrame::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~(static_cast<LONG>(WS_VISIBLE) | static_cast<LONG>(FWS_ADDTOTITLE));
    cs.style |= static_cast<LONG>(WS_SYSMENU | WS_MINIMIZEBOX);
    cs.lpszClass = KUV_MAIN_WINDOW_CLASS;
    return TRUE;
}

BOOL CKuvClientFrame::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct) {
    if (pCopyDataStruct == nullptr || pCopyDataStruct->lpData == nullptr) return TRUE;
    CKuvCommandExecutor executor(this);
    // The delivered bytes end with their zero (the byte count includes it).
    executor.ExecuteURL(static_cast<LPCSTR>(pCopyDataStruct->lpData),
                        static_cast<std::size_t>(pCopyDataStruct->cbData) + 1);
    return TRUE;
}
