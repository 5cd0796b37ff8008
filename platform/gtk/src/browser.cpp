// The web view of a browser control on WebKitGTK 4.1.
//
// Every navigation (main frame and subframes, new-window requests) asks the
// owner's BeforeNavigate synchronously inside decide-policy; true ignores it.
// A load of the main frame that finishes without failing is reported once
// through DocumentComplete. The signal handlers find the owner through the
// window handle, and are disconnected when the window goes, so the owner's
// events are never called after it is gone.
#include <webkit2/webkit2.h>

#include "afx/user.h"
#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"

namespace kuvgtk::detail {
namespace {

WebKitWebView* ViewOf(const NativeWindow& window) {
    return window.kind == afx::NativeKind::Browser && window.control != nullptr
               ? WEBKIT_WEB_VIEW(window.control)
               : nullptr;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit's own handling
    }
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->events == nullptr) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    // This WebKitGTK does not tell which frame a navigation targets; one that
    // names no target frame is taken as the main frame's.
    const bool mainFrame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                           webkit_navigation_action_get_frame_name(action) == nullptr;
    // The decision is held by the emission, so it outlives an owner that
    // destroys the window inside the hook; the record is not touched after it.
    const bool cancel = window->events->BeforeNavigate(uri != nullptr ? uri : "", mainFrame);
    if (cancel) {
        webkit_policy_decision_ignore(decision);
    } else {
        webkit_policy_decision_use(decision);
    }
    return TRUE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr) return;
    if (event == WEBKIT_LOAD_STARTED) {
        window->loadFailed = false;
        return;
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (window->loadFailed) {
        window->loadFailed = false;
        return;  // nothing was loaded
    }
    if (window->events == nullptr) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    window->events->DocumentComplete(uri != nullptr ? uri : "");
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window != nullptr) window->loadFailed = true;
    // A navigation that was cancelled or refused shows no error page.
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                   g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
               ? TRUE
               : FALSE;
}

// The pages shown are the program's own small local pages and a few pages of
// its web service, one at a time, and never gone back to: the engine keeps no
// memory cache of resources for later pages (its smallest cache model) and
// no page that was left.
void ConfigureLeanEngine(WebKitWebView* view) {
    static const bool contextConfigured = [] {
        webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                           WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return true;
    }();
    (void)contextConfigured;
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
}

}  // namespace

GtkWidget* CreateBrowser(NativeWindow& window) {
    GtkWidget* view = webkit_web_view_new();
    ConfigureLeanEngine(WEBKIT_WEB_VIEW(view));
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), HandleData(window.hwnd));
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), HandleData(window.hwnd));
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), HandleData(window.hwnd));
    return view;
}

void DestroyBrowser(NativeWindow& window) {
    window.events = nullptr;
    if (WebKitWebView* view = ViewOf(window)) {
        g_signal_handlers_disconnect_by_data(view, HandleData(window.hwnd));
        webkit_web_view_stop_loading(view);
    }
}

bool BrowserAttach(HWND hwnd, afx::BrowserEvents* events) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || ViewOf(*window) == nullptr) return false;
    window->events = events;
    return true;
}

bool BrowserNavigate(HWND hwnd, const char* url) {
    NativeWindow* window = Lookup(hwnd);
    if (window == nullptr || url == nullptr || *url == '\0') return false;
    WebKitWebView* view = ViewOf(*window);
    if (view == nullptr) return false;
    webkit_web_view_load_uri(view, url);
    return true;
}

std::string BrowserLocation(HWND hwnd) {
    NativeWindow* window = Lookup(hwnd);
    WebKitWebView* view = window != nullptr ? ViewOf(*window) : nullptr;
    const gchar* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr ? uri : "";
}

bool BrowserTranslateKey(HWND hwnd, const MSG& msg) {
    // The page handles keys later, in its own process: a key message given to
    // the web view counts as taken.
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return SendKeyToWidget(hwnd, msg.message, msg.lParam);
        default:
            return false;
    }
}

}  // namespace kuvgtk::detail

namespace kuvgtk {

bool BrowserRunScript(HWND hwnd, const std::string& script) {
    detail::NativeWindow* window = detail::Lookup(hwnd);
    WebKitWebView* view = window != nullptr ? detail::ViewOf(*window) : nullptr;
    if (view == nullptr) return false;
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

}  // namespace kuvgtk
