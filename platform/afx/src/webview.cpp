// The web view window over the backend's web view.
#include "afx/webview.h"

#include <mutex>
#include <unordered_map>

#include "afx/user.h"
#include "user_internal.h"

namespace {

// Hosts the backend's browser in an ordinary child window. Creation registers the class, makes the
// window, stores the event sink and attaches the browser; the remaining calls check the handle
// with AfxIsWebView and forward to the driver. The sink map, under its own lock, is what makes a
// handle count as a web view.
constexpr const char* kClass = "AfxWebView";

// The driver is given a raw pointer to the sink, so the shared_ptr held here keeps the sink alive
// until the window is destroyed.
struct Sinks {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<afx::BrowserEvents>> events;
};

Sinks& TheSinks() {
    static auto* sinks = new Sinks;
    return *sinks;
}

LRESULT WebViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCDESTROY) {
        // Default processing destroys the native browser first; only then may its sink be
        // released. The sink is moved into gone so that its destructor runs outside the lock.
        const LRESULT result = UserDefWindowProc(hwnd, msg, wParam, lParam);
        std::shared_ptr<afx::BrowserEvents> gone;
        {
            std::lock_guard lock(TheSinks().lock);
            auto it = TheSinks().events.find(hwnd);
            if (it != TheSinks().events.end()) {
                gone = std::move(it->second);
                TheSinks().events.erase(it);
            }
        }
        return result;
    }
    if (msg == WM_ERASEBKGND) return 1;  // the page covers it
    return UserDefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterWebViewClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEX wc{};
        wc.lpfnWndProc = &WebViewProc;
        wc.lpszClassName = kClass;
        RegisterClassEx(&wc);
        // RegisterClassEx has no field for the kind, so it is set on the stored record, before a
        // window of the class exists for KindFor to examine.
        if (auto* record = afx::detail::FindClass(kClass)) record->kind = afx::NativeKind::Browser;
    });
}

}  // namespace

HWND AfxCreateWebView(HWND hWndParent, const RECT& rect,
                      std::shared_ptr<afx::BrowserEvents> events) {
    RegisterWebViewClass();
    if (hWndParent == nullptr || !IsWindow(hWndParent) || !events) return nullptr;
    HWND hwnd = CreateWindowEx(0, kClass, "", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, hWndParent, 0,
                               nullptr, nullptr);
    if (hwnd == nullptr) return nullptr;
    {
        std::lock_guard lock(TheSinks().lock);
        // Stored before attaching, so the sink is already owned when the driver first sees it. If
        // attaching fails, DestroyWindow brings WM_NCDESTROY, which removes this entry again.
        TheSinks().events[hwnd] = events;
    }
    if (!afx::AfxUserDriver().BrowserAttach(hwnd, events.get())) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL AfxIsWebView(HWND hwnd) {
    std::lock_guard lock(TheSinks().lock);
    return TheSinks().events.count(hwnd) != 0 && IsWindow(hwnd) ? TRUE : FALSE;
}

BOOL AfxWebViewNavigate(HWND hwnd, LPCSTR url) {
    if (!AfxIsWebView(hwnd) || url == nullptr) return FALSE;
    return afx::AfxUserDriver().BrowserNavigate(hwnd, url) ? TRUE : FALSE;
}

std::string AfxWebViewLocation(HWND hwnd) {
    if (!AfxIsWebView(hwnd)) return {};
    return afx::AfxUserDriver().BrowserLocation(hwnd);
}

BOOL AfxWebViewTranslateAccelerator(HWND hwnd, const MSG* msg) {
    if (!AfxIsWebView(hwnd) || msg == nullptr) return FALSE;
    return afx::AfxUserDriver().BrowserTranslateKey(hwnd, *msg) ? TRUE : FALSE;
}
