/*
 * Hosts the browser inside the form view and connects it to the document. OnInitialUpdate makes
 * the fonts, creates the browser and only then gives it the document pointer; until that is set,
 * browser events do not reach the document. Before each navigation the browser sorts out command
 * URLs, and it reports completed pages to the document. The view keeps the browser at the size of
 * its client area and offers it certain keys first.
 */
#include "client_view.h"

#include "afx/afxinet.h"
#include "afx/wndmacros.h"
#include "client_app.h"
#include "client_doc.h"
#include "coop_client.h"
#include "resource.h"

namespace {

constexpr const char* kCommandServer = "kuv.cmd";

// The keys the page handles itself (tab, return, the arrows and three more).
bool IsPageKey(WPARAM key) {
    return key == 9 || key == 13 || (key >= 37 && key <= 40) || (key >= 128 && key <= 130);
}

}  // namespace

// ---- Browser --------------------------------------------------------------------

bool CKuvClientBrowser::IsCommandUrl(const char* url) {
    // Parsing must succeed, the service must be unknown to the parser and the server name must
    // match exactly, including case. An http URL on the same server name is therefore an ordinary
    // link.
    if (url == nullptr) return false;
    DWORD service = 0;
    CString server, object;
    INTERNET_PORT port = 0;
    return AfxParseURL(url, service, server, object, port) && service == AFX_INET_SERVICE_UNK &&
           server == kCommandServer;
}

// FALSE lets the navigation go on and TRUE cancels it, so a command URL is never loaded as a page,
// whether or not its command ran.
BOOL CKuvClientBrowser::OnBeforeNavigate2(const char* url, char*, UINT) {
    if (!IsCommandUrl(url)) return FALSE;
    // A command link runs only from the client's own or a configured page;
    // from any other page it is dropped.
    if (m_pDoc != nullptr && m_pDoc->IsTrustedPage(GetLocationURL())) {
        CKuvCoopClient coop;
        coop.SendKuvCommand(url);
    }
    return TRUE;
}

void CKuvClientBrowser::OnDocumentComplete(const char* url, char* buffer, UINT bufferSize) {
    CRect rect;
    if (m_hWnd != nullptr && ::GetClientRect(m_hWnd, &rect)) {
        MoveWindow(0, 0, rect.Width(), rect.Height(), FALSE);
    }
    if (m_pDoc != nullptr) m_pDoc->OnDocumentComplete(url, buffer, bufferSize);
}

// ---- View -----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKuvClientView, CFormView)

BEGIN_MESSAGE_MAP(CKuvClientView, CFormView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_COMMAND(ID_HIDEWINDOW, OnHideWindow)
ON_COMMAND(ID_SHOWBROWSER, OnShowBrowser)
END_MESSAGE_MAP()

CKuvClientView::CKuvClientView() : CFormView(IDD_KUVCLIENT_FORM) {}

CKuvClientView::~CKuvClientView() = default;

BOOL CKuvClientView::Navigate(LPCTSTR url) {
    m_strURL = url;
    return m_browser.Navigate(url);
}

void CKuvClientView::CreateFonts() {
    auto* doc = dynamic_cast<CKuvClientDoc*>(GetDocument());
    // An existing font handle means the document already has its fonts, so repeated calls change
    // nothing.
    if (doc == nullptr || doc->m_fontNormal.m_hObject != nullptr) return;
    HFONT viewFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    if (viewFont == nullptr) viewFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONT description{};
    ::GetObject(viewFont, sizeof description, &description);
    // A negative height asks for a character height of 12 pixels rather than a cell height.
    description.lfHeight = -12;
    // The application keeps a pointer into the document, so it is valid only as long as the
    // document lives.
    if (auto* app = dynamic_cast<CKuvClientApp*>(AfxGetApp())) app->m_pBoxFont = &doc->m_fontNormal;
    doc->m_fontNormal.CreateFontIndirect(&description);
    description.lfWeight = 600;
    doc->m_fontBold.CreateFontIndirect(&description);
}

void CKuvClientView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    CreateFonts();
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    // The initial update can run again for the same view; this keeps the existing browser instead
    // of creating a second one.
    if (m_browser.IsWindow()) return;
    CRect rect;
    GetClientRect(&rect);
    if (m_browser.Create(this, rect))
        m_browser.m_pDoc = dynamic_cast<CKuvClientDoc*>(GetDocument());
}

BOOL CKuvClientView::PreTranslateMessage(MSG* pMsg) {
    // The browser is asked before the form, whose dialog handling would otherwise use tab, return
    // and the arrows to move between controls.
    if (pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSDEADCHAR + 1 &&
        IsPageKey(pMsg->wParam) && m_browser.TranslateAcceleratorA(pMsg)) {
        return TRUE;
    }
    return CFormView::PreTranslateMessage(pMsg);
}

void CKuvClientView::OnSize(UINT nType, int cx, int cy) {
    CFormView::OnSize(nType, cx, cy);
    if (m_browser.IsWindow()) {
        CRect rect;
        GetClientRect(&rect);
        m_browser.MoveWindow(&rect, FALSE);
    }
}

BOOL CKuvClientView::OnEraseBkgnd(CDC* pDC) {
    if (!m_browser.IsWindow()) return TRUE;
    return CFormView::OnEraseBkgnd(pDC);
}

void CKuvClientView::OnPaint() {
    // Constructing and destroying the paint DC validates the update region; without it Windows
    // would keep sending WM_PAINT.
    CPaintDC dc(this);
}

void CKuvClientView::OnHideWindow() {
    if (CWnd* main = AfxGetMainWnd()) main->ShowWindow(SW_HIDE);
}

void CKuvClientView::OnShowBrowser() {}
