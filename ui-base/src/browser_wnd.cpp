// The browser host window and the receiver of its events.
#include "ui-base/browser_wnd.h"

#include <cstring>
#include <string>

#include "afx/webview.h"
#include "query.h"

// Receives the web view's events for one CKuvBrowserWnd and calls its virtual
// operations; the owner detaches itself when it is destroyed.
class CKuvBrowserEventSink final : public afx::BrowserEvents {
public:
    explicit CKuvBrowserEventSink(CKuvBrowserWnd* owner) : owner_(owner) {}
    void Detach() { owner_ = nullptr; }

    // Returns true when the owner's operation gives anything but FALSE; a detached sink answers
    // false. An empty address is handed over as null, and text the operation puts into the buffer
    // is not read here.
    bool BeforeNavigate(const std::string& url, bool) override {
        if (owner_ == nullptr) return false;
        char buffer[CKuvBrowserWnd::kBufferSize];
        buffer[0] = '\0';
        return owner_->OnBeforeNavigate2(url.empty() ? nullptr : url.c_str(), buffer,
                                         sizeof buffer) != FALSE;
    }

    void DocumentComplete(const std::string& url) override {
        if (owner_ == nullptr) return;
        char buffer[CKuvBrowserWnd::kBufferSize];
        buffer[0] = '\0';
        // Taken before the operation runs, because owner_ is not touched again after it. An
        // override may close the window, so the handle is tested with IsWindow before it is used.
        HWND view = owner_->WebView();
        owner_->OnDocumentComplete(url.empty() ? nullptr : url.c_str(), buffer, sizeof buffer);
        // A text that does not end inside the buffer is no query.
        const std::size_t length = strnlen(buffer, sizeof buffer);
        if (length == 0 || length == sizeof buffer || view == nullptr || !::IsWindow(view)) return;
        const std::string text(buffer, length);
        const std::string location = AfxWebViewLocation(view);
        if (location.empty()) return;
        // The same query, as read back (blanks) or as it stands in the URL, is no change.
        if (text == kuv_uibase::SearchOf(location) ||
            kuv_uibase::EncodeSearch(text) == kuv_uibase::RawSearchOf(location)) {
            return;
        }
        // Loading the changed address completes a document again and leads back here. The
        // comparison above ends that round, since the query then already stands in the location.
        AfxWebViewNavigate(view, kuv_uibase::WithSearch(location, text).c_str());
    }

private:
    // Not owned. The web view is handed the sink as a shared pointer and can keep it longer than
    // the owner lives, so each event tests for null first.
    CKuvBrowserWnd* owner_;
};

CKuvBrowserWnd::CKuvBrowserWnd() = default;

// Copies the window handle only. The sink stays with the source object, so events go on reaching
// that one and destroying the copy detaches nothing.
CKuvBrowserWnd::CKuvBrowserWnd(const CKuvBrowserWnd& other) : m_hWnd(other.m_hWnd) {}

CKuvBrowserWnd& CKuvBrowserWnd::operator=(const CKuvBrowserWnd& other) {
    m_hWnd = other.m_hWnd;
    return *this;
}

CKuvBrowserWnd::~CKuvBrowserWnd() {
    if (m_sink) m_sink->Detach();
}

BOOL CKuvBrowserWnd::Create(CWnd* pParent, CRect rect) {
    m_hWnd = ::CreateWindowEx(
        0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left,
        rect.top, rect.Width(), rect.Height(), pParent != nullptr ? pParent->m_hWnd : nullptr, 0,
        AfxGetInstanceHandle(), nullptr);
    if (m_hWnd == nullptr) return FALSE;
    // A sink from an earlier call must stop reporting to this object before the new one takes its
    // place.
    if (m_sink) m_sink->Detach();
    m_sink = std::make_shared<CKuvBrowserEventSink>(this);
    const RECT inside{0, 0, rect.Width(), rect.Height()};
    if (AfxCreateWebView(m_hWnd, inside, m_sink) == nullptr) {
        m_sink->Detach();
        m_sink.reset();
        return FALSE;
    }
    return TRUE;
}

// Looks through the direct children on each call instead of keeping a handle, so a view that has
// been closed gives null and not a stale handle.
HWND CKuvBrowserWnd::WebView() const {
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (AfxIsWebView(child)) return child;
    }
    return nullptr;
}

BOOL CKuvBrowserWnd::Navigate(const char* url) {
    HWND view = WebView();
    return view != nullptr && AfxWebViewNavigate(view, url);
}

BOOL CKuvBrowserWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    const BOOL moved = ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    // ChildWindowFromPoint gives the host itself when no child covers the point, hence the tests
    // before the inner window is stretched over the whole host.
    HWND inner = ::ChildWindowFromPoint(m_hWnd, POINT{1, 1});
    if (inner != nullptr && inner != m_hWnd && ::IsChild(m_hWnd, inner)) {
        ::MoveWindow(inner, 0, 0, nWidth, nHeight, bRepaint);
    }
    return moved;
}

BOOL CKuvBrowserWnd::MoveWindow(RECT* pRect, BOOL bRepaint) {
    if (pRect == nullptr) return FALSE;
    // Turns edges into a size: left 10, top 20, right 110, bottom 70 become position 10, 20 with
    // width 100 and height 50.
    return MoveWindow(pRect->left, pRect->top, pRect->right - pRect->left,
                      pRect->bottom - pRect->top, bRepaint);
}

BOOL CKuvBrowserWnd::TranslateAcceleratorA(MSG* pMsg) {
    HWND view = WebView();
    return view != nullptr && pMsg != nullptr && AfxWebViewTranslateAccelerator(view, pMsg);
}

BOOL CKuvBrowserWnd::IsWindow() {
    return m_hWnd != nullptr && ::IsWindow(m_hWnd);
}

CString CKuvBrowserWnd::GetLocationURL() const {
    HWND view = WebView();
    return view != nullptr ? CString(AfxWebViewLocation(view).c_str()) : CString();
}

BOOL CKuvBrowserWnd::OnBeforeNavigate2(const char*, char*, UINT) {
    return FALSE;
}

void CKuvBrowserWnd::OnDocumentComplete(const char*, char*, UINT) {}
