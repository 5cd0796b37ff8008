// Views and form views.
#include "afx/view.h"

#include "afx/frame.h"
#include "afx/wndmacros.h"

// Ties a view window to its document and its frame. On creation a view finds its document in the
// create context and adds itself; WM_INITIALUPDATE then leads through OnInitialUpdate to OnUpdate,
// which invalidates, and painting ends in OnDraw. Commands go to the view first and then to the
// document. Form views build their window from a dialog template instead, and pass the context
// through a member while they are being created.
BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
    // The document and the frame hold plain pointers to the view, so both are told before it is
    // gone.
    if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
    if (CFrameWnd* frame = GetParentFrame()) {
        if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
    }
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    // The class is compared by address. That works because AfxWndClassName returns the same
    // pointer each time and CreateEx puts it in for a null class before calling here.
    if (cs.lpszClass == nullptr || cs.lpszClass == CWnd::AfxWndClassName()) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr,
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr);
    }
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    cs.style &= ~WS_BORDER;
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // Default processing comes first, so a refused creation returns before the document learns of
    // the view.
    if (Default() == -1) return -1;
    CCreateContext* context = m_pCreateContext;
    if (context == nullptr && lpCreateStruct != nullptr) {
        context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    }
    if (context != nullptr && context->m_pCurrentDoc != nullptr) {
        context->m_pCurrentDoc->AddView(this);
    }
    return 0;
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0);
}

void CView::OnUpdate(CView*, LPARAM) {
    Invalidate(TRUE);
}

void CView::OnDraw(CDC*) {}

// The order gives the view's own handlers precedence; the document sees only what they decline.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// A view must therefore be allocated with new. AfxWndProc calls this last and does not touch the
// object afterwards.
void CView::PostNcDestroy() {
    delete this;
}

// Numeric templates are looked up by text, so 101 becomes "#101".
CFormView::CFormView(UINT nIDTemplate)
    : m_templateName("#" + std::to_string(nIDTemplate & 0xFFFF)) {}

CFormView::CFormView(LPCTSTR lpszTemplateName)
    : m_templateName(lpszTemplateName != nullptr ? lpszTemplateName : "") {}

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       UINT nID, LPVOID lpParam) {
    const afx::DialogTemplate* tmpl = afx::FindDialogTemplate(nullptr, m_templateName.c_str());
    if (tmpl == nullptr || pParentWnd == nullptr || m_hWnd != nullptr) return FALSE;
    // OnCreate reads this member during the call below, since the dialog creation is not handed
    // lpParam. It is cleared at once because the context belongs to the caller.
    m_pCreateContext = static_cast<CCreateContext*>(lpParam);
    HWND hwnd = AfxCreateDialogWindow(this, *tmpl, pParentWnd->m_hWnd, TRUE);
    m_pCreateContext = nullptr;
    if (hwnd == nullptr) return FALSE;
    SetWindowLongPtr(hwnd, GWLP_ID, static_cast<LONG_PTR>(nID));
    if ((dwStyle & WS_VISIBLE) == 0) ::ShowWindow(hwnd, SW_HIDE);
    ::SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CFormView::OnInitialUpdate() {
    // Controls are filled from the data before the base class asks for a repaint.
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

void CFormView::OnDraw(CDC*) {}

void CFormView::DoDataExchange(CDataExchange*) {}

BOOL CFormView::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg) {
    return pMsg != nullptr && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB &&
           (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)) && FALSE;
}
