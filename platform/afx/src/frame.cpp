// Frame windows, control bars and dialog bars.
#include "afx/frame.h"

#include <algorithm>

#include "afx/app.h"
#include "afx/dialog.h"
#include "afx/view.h"
#include "afx/wndmacros.h"
#include "user_internal.h"

namespace {
// The frame whose deletion is being watched. It is per thread, so frames created on different
// threads do not disturb each other's watch.
thread_local CFrameWnd* t_watchedFrame = nullptr;
}  // namespace

// Swaps the watched frame and returns the old one. A caller that gets its own frame back knows it
// was not deleted through PostNcDestroy; null means that it was.
CFrameWnd* AfxWatchFrameDeletion(CFrameWnd* pFrame) {
    CFrameWnd* previous = t_watchedFrame;
    t_watchedFrame = pFrame;
    return previous;
}

// Gives the class a runtime class that can create objects, which CDocTemplate::CreateNewFrame
// relies on.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

// Clears the pointers that others hold to this frame. Without the loop, a bar that lives longer
// would call RemoveControlBar on a destroyed frame from its own destructor.
CFrameWnd::~CFrameWnd() {
    for (CControlBar* bar : m_listControlBars) bar->m_pDockSite = nullptr;
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

// One resource id supplies the title string, the menu, the help id and, through PreCreateWindow,
// the icon. The id must therefore be stored before CreateEx is called.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    m_nIDResource = nIDResource;
    m_nIDHelp = nIDResource;
    char text[1024];
    if (LoadString(nullptr, nIDResource, text, sizeof text) > 0) {
        std::string title = text;
        // Only the first line is the frame's title: "App\nDoc" gives "App". Without a newline the
        // whole string is taken.
        m_strTitle = CString(title.substr(0, title.find('\n')));
    }
    // Frees a menu left from an earlier load before the new handle is attached over it.
    m_menuDefault.DestroyMenu();
    m_menuDefault.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(nIDResource)));
    // With no menu resource the frame gets an empty menu to attach items to.
    if (m_menuDefault.m_hMenu == nullptr) m_menuDefault.CreateMenu();
    // Kept for OnCreate, which falls back on it when the create parameters carry no context. It is
    // cleared right after creation because the context belongs to the caller and may be a local
    // there.
    m_pCreateContext = pContext;
    const BOOL created = CreateEx(
        0, nullptr, m_strTitle, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, (pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr), 0, pContext);
    m_pCreateContext = nullptr;
    return created;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // Only the default window class is replaced, so a class chosen earlier by a derived frame is
    // kept.
    if (cs.lpszClass == nullptr || cs.lpszClass == CWnd::AfxWndClassName()) {
        HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(m_nIDResource));
        // Win32 takes a system colour plus one as a class brush; the added one keeps colour 0
        // distinct from a null brush.
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), icon);
    }
    return TRUE;
}

// Runs inside CreateEx, before LoadFrame returns. A result of -1 makes the window creation fail,
// so a view that cannot be created takes the frame down with it.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (Default() == -1) return -1;
    CCreateContext* context = lpCreateStruct != nullptr
                                  ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams)
                                  : nullptr;
    if (context == nullptr) context = m_pCreateContext;
    if (m_menuDefault.m_hMenu != nullptr) ::SetMenu(m_hWnd, m_menuDefault.m_hMenu);
    if (!OnCreateClient(lpCreateStruct, context)) return -1;
    OnUpdateFrameTitle(TRUE);
    return 0;
}

// A context without a view class is not an error: the frame is then created with no view.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) {
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    }
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr) return nullptr;
    CCmdTarget* object = pContext->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CWnd*>(object);
    if (view == nullptr) {
        // The object was created but is not a window, so nothing else owns it.
        delete object;
        return nullptr;
    }
    // An empty rectangle is enough, since RecalcLayout later gives the pane its real size.
    const RECT rect{0, 0, 0, 0};
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this, nID,
                      pContext)) {
        // A view whose window never existed is not deleted by PostNcDestroy.
        if (view->m_hWnd == nullptr && dynamic_cast<CView*>(view) != nullptr &&
            static_cast<CView*>(view)->m_pDocument == nullptr) {
            delete view;
        }
        return nullptr;
    }
    return view;
}

void CFrameWnd::OnDestroy() {
    Default();
}

// The last message has been handled, so the frame frees itself here; it must have been allocated
// with new. The watch is cleared first, so that CreateNewFrame does not delete the frame again.
void CFrameWnd::PostNcDestroy() {
    if (t_watchedFrame == this) t_watchedFrame = nullptr;
    delete this;
}

// Takes one of three ways: put off while a modal loop runs, close all documents when this is the
// main window, or close just this frame and, with its last view, the document.
void CFrameWnd::OnClose() {
    if (AfxModalDepth() > 0) {
        // A modal loop runs (its dialog is owned by this window): close after it.
        AfxDeferMainWindowClose();
        return;
    }
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        if (!app->SaveAllModified()) return;
        // The handle is saved because CloseAllDocuments can delete this object. Until the check
        // below has passed, no member may be read.
        HWND self = m_hWnd;
        app->CloseAllDocuments(FALSE);
        // Closing the documents normally destroyed this frame (and deleted it).
        if (!IsWindow(self) || CWnd::FromHandlePermanent(self) != this) return;
        // Reached when the frame survived, for example because there was no document to close.
        DestroyWindow();
        return;
    }
    CDocument* doc = GetActiveDocument();
    if (doc != nullptr && !doc->CanCloseFrame(this)) return;
    // With one view left the document closes and destroys this frame itself. With two or more only
    // this window goes, and the document stays open for the others.
    if (doc != nullptr && doc->m_viewList.size() <= 1) {
        doc->OnCloseDocument();
        return;
    }
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT nType, int, int) {
    Default();
    // A minimized window has no useful client area, so the last layout is kept until it is
    // restored.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC*) {
    return TRUE;  // the bars and the view cover the client area
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    return 0;
}

CView* CFrameWnd::GetActiveView() const {
    return m_pViewActive;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL) {
    m_pViewActive = pViewNew;
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* view = GetActiveView();
    return view != nullptr ? view->GetDocument() : nullptr;
}

// Offers the command to the active view, then to the frame, then to the application; the first one
// that handles it ends the search.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CView* view = GetActiveView()) {
        if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    }
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CFrameWnd::AddControlBar(CControlBar* pBar) {
    if (pBar == nullptr) return;
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) ==
        m_listControlBars.end()) {
        m_listControlBars.push_back(pBar);
    }
    // Set even when the bar is already listed, so the list and the bar's pointer agree.
    pBar->m_pDockSite = this;
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) {
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), pBar),
                            m_listControlBars.end());
    // A bar that has since docked at another frame keeps that link.
    if (pBar != nullptr && pBar->m_pDockSite == this) pBar->m_pDockSite = nullptr;
}

// Bars take their height from the edges in list order, so earlier bars lie further out, and the
// pane gets the rest. With a client height of 600, a top bar of 30 and a bottom bar of 20, top
// becomes 30, bottom 580 and the pane is 550 high.
void CFrameWnd::RecalcLayout(BOOL) {
    if (m_hWnd == nullptr) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int top = client.top;
    int bottom = client.bottom;
    for (CControlBar* bar : m_listControlBars) {
        // A hidden bar takes no room, so the pane grows into its place.
        if (bar->m_hWnd == nullptr || !bar->IsVisible()) continue;
        const CSize size = bar->CalcFixedLayout(TRUE, TRUE);
        if ((bar->m_dwStyle & CBRS_ALIGN_BOTTOM) != 0) {
            bar->MoveWindow(client.left, bottom - size.cy, client.right - client.left, size.cy);
            bottom -= size.cy;
        } else if ((bar->m_dwStyle & CBRS_ALIGN_TOP) != 0) {
            bar->MoveWindow(client.left, top, client.right - client.left, size.cy);
            top += size.cy;
        }
    }
    HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    // The height is held at zero or more, for the case where the bars are together taller than the
    // client area.
    if (pane != nullptr) {
        ::MoveWindow(pane, client.left, top, client.right - client.left, std::max(0, bottom - top),
                     TRUE);
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
    // A view that is already active is kept; otherwise the first pane becomes active if it is a
    // CView. Command routing and the document title depend on it.
    if (GetActiveView() == nullptr) {
        if (auto* view = dynamic_cast<CView*>(
                CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)))) {
            SetActiveView(view, FALSE);
        }
    }
    // The first layout gives the views their real size before they handle WM_INITIALUPDATE. The
    // second one picks up whatever the handlers changed in the bars.
    RecalcLayout();
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    RecalcLayout();
    if (bMakeVisible) ActivateFrame(-1);
    OnUpdateFrameTitle(TRUE);
}

// For -1 the main window uses the show command kept in the application, while other frames use
// SW_SHOW.
void CFrameWnd::ActivateFrame(int nCmdShow) {
    if (nCmdShow == -1) {
        CWinApp* app = AfxGetApp();
        nCmdShow = app != nullptr && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOW;
    }
    ShowWindow(nCmdShow);
    // Paints at once instead of waiting for the message loop to get to it.
    if (nCmdShow != SW_HIDE) ::UpdateWindow(m_hWnd);
}

// With FWS_ADDTOTITLE and a titled document the caption reads like "Untitled - App"; otherwise it
// is the frame's own title.
void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (m_hWnd == nullptr) return;
    CString title = m_strTitle;
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) != 0 && doc != nullptr &&
        !doc->GetTitle().IsEmpty()) {
        title = doc->GetTitle() + " - " + m_strTitle;
    }
    CString current;
    GetWindowText(current);
    // An unchanged caption is not set again, which saves a needless redraw.
    if (current != title) SetWindowText(title);
}

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() {
    if (m_pDockSite != nullptr) m_pDockSite->RemoveControlBar(this);
}

// Tests the bar's own style bit, not whether it can be seen on screen. A bar in a frame not yet
// shown therefore counts as visible, and the layout done before ActivateFrame makes room for it.
BOOL CControlBar::IsVisible() const {
    return m_hWnd != nullptr && (GetStyle() & WS_VISIBLE) != 0;
}

// Stretching changes only the width, to that of the dock site's client area; the height stays as
// in m_sizeDefault.
CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    CSize size = m_sizeDefault;
    if (bStretch && m_pDockSite != nullptr && m_pDockSite->m_hWnd != nullptr) {
        RECT client;
        ::GetClientRect(m_pDockSite->m_hWnd, &client);
        size.cx = client.right - client.left;
    }
    return size;
}

// Messages from child controls go to the bar's own handlers first and, if unhandled, to its owner,
// so a frame can handle the buttons on its bars. With no owner window they take the normal path.
LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM) {
        LRESULT result = 0;
        if (OnWndMsg(message, wParam, lParam, &result)) return result;
        CWnd* owner = GetOwner();
        if (owner != nullptr && owner->m_hWnd != nullptr) {
            return owner->SendMessage(message, wParam, lParam);
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    if (IsVisible()) {
        CFrameWnd* target = m_pDockSite;
        // wParam carries the flag that says whether controls without a handler are to be disabled.
        if (target != nullptr) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    }
    return 0;
}

void CControlBar::PostNcDestroy() {
    // A bar that is a member of another object must leave m_bAutoDelete off, or it would be
    // deleted twice.
    if (m_bAutoDelete) delete this;
}

BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialogBar::CDialogBar() = default;
CDialogBar::~CDialogBar() = default;

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    // Numeric templates are looked up by name in the "#number" form. Only the low 16 bits count:
    // 0x10065 becomes "#101".
    const std::string name = "#" + std::to_string(nIDTemplate & 0xFFFF);
    return Create(pParentWnd, name.c_str(), nStyle, nID);
}

// Needs a known template, a parent and a bar that has no window yet; otherwise it returns FALSE
// before changing anything.
BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) {
    const afx::DialogTemplate* tmpl = afx::FindDialogTemplate(nullptr, lpszTemplateName);
    if (tmpl == nullptr || pParentWnd == nullptr || m_hWnd != nullptr) return FALSE;
    m_dwStyle = nStyle & CBRS_ALL;
    // The bar docks before its window exists, so m_pDockSite is already set for messages sent
    // during creation. The failure path below undocks it again.
    if (auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd)) frame->AddControlBar(this);
    SetOwner(pParentWnd);
    HWND hwnd = AfxCreateDialogWindow(this, *tmpl, pParentWnd->m_hWnd, TRUE);
    if (hwnd == nullptr) {
        if (m_pDockSite != nullptr) m_pDockSite->RemoveControlBar(this);
        return FALSE;
    }
    // The id is set on the finished window so that the parent can find the bar by nID.
    SetWindowLongPtr(hwnd, GWLP_ID, static_cast<LONG_PTR>(nID));
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    // The size built from the template is kept as the default, because RecalcLayout later
    // stretches the window itself while CalcFixedLayout still needs the original height.
    m_sizeDefault = CSize(rect.right - rect.left, rect.bottom - rect.top);
    return TRUE;
}

LRESULT CDialogBar::HandleInitDialog(WPARAM, LPARAM) {
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    return CControlBar::CalcFixedLayout(bStretch, bHorz);
}

// Called at idle time with the dock site as target, so the bar's controls are enabled or disabled
// through the frame's command routing.
void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}
