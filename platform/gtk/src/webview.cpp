// The web view: WebKitGTK inside the browser window, its navigation requests
// and finished loads handed to the framework.
#include <webkit2/webkit2.h>

#include "afx/user.h"
#include "native.h"

namespace gtkdesktop {
namespace {

// The signal data is the window handle, not a Native pointer, so each handler looks the window up
// again and notices when it is gone.
HWND HwndOf(gpointer data) {
    return static_cast<HWND>(data);
}

// FALSE leaves the decision to WebKit's default handling; TRUE says it has been made here. Only
// navigations and requests for a new window are put to the framework; response decisions pass
// through.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    Native* native = FindNative(HwndOf(data));
    if (native == nullptr || native->browser == nullptr) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    // A request for a new window counts as a main-frame navigation, and so does one without a
    // frame name. A navigation aimed at a frame named "menu" is reported with mainFrame false.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const gchar* frame = webkit_navigation_policy_decision_get_frame_name(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    G_GNUC_END_IGNORE_DEPRECATIONS
    const bool mainFrame =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || frame == nullptr;
    // A true result from BeforeNavigate means cancel. The decision then has to be ignored
    // explicitly, since returning TRUE alone would leave it open.
    if (native->browser->BeforeNavigate(uri != nullptr ? uri : "", mainFrame)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Earlier load stages are skipped. WebKit reports a load as finished after a failure too, so this
// does not prove success. The address is read from the view, which gives the final one after
// redirects.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    Native* native = FindNative(HwndOf(data));
    if (native == nullptr || native->browser == nullptr) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    native->browser->DocumentComplete(uri != nullptr ? uri : "");
}

// Lists the keys that BrowserTranslateKey passes on. Zero means the key is not forwarded.
guint KeyvalOf(UINT vk) {
    switch (vk) {
        case VK_TAB:
            return GDK_KEY_Tab;
        case VK_RETURN:
            return GDK_KEY_Return;
        case VK_LEFT:
            return GDK_KEY_Left;
        case VK_UP:
            return GDK_KEY_Up;
        case VK_RIGHT:
            return GDK_KEY_Right;
        case VK_DOWN:
            return GDK_KEY_Down;
        default:
            return 0;
    }
}

}  // namespace

// Needs a window of the browser kind and a receiver for its events. The receiver is stored as a
// plain pointer and not owned here, so it must outlive the view's signals or be detached through
// DestroyBrowser.
bool BrowserAttach(HWND hwnd, afx::BrowserEvents* events) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->kind != afx::NativeKind::Browser || events == nullptr) {
        return false;
    }
    GtkWidget* view = webkit_web_view_new();
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Scripts may not open windows on their own; a window asked for by the user's click still
    // reaches OnDecidePolicy.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Both fields are set before the signals are connected, because the handlers give up when
    // there is no receiver.
    native->browser = events;
    native->control = view;
    const RECT& r = native->rect;
    // An empty or inverted rectangle still asks for 1 by 1 pixel.
    gtk_widget_set_size_request(view, std::max(1, static_cast<int>(r.right - r.left)),
                                std::max(1, static_cast<int>(r.bottom - r.top)));
    // The container takes over the new widget's floating reference, so native->control is a
    // borrowed pointer.
    gtk_fixed_put(GTK_FIXED(native->container), view, 0, 0);
    gtk_widget_show(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), hwnd);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), hwnd);
    return true;
}

// Disconnecting matches on the signal data, so it must be the same handle that BrowserAttach
// connected with. Once it is done, no late load or navigation reaches the receiver. The widget
// itself is not destroyed here.
void DestroyBrowser(Native& native) {
    if (native.control != nullptr) {
        g_signal_handlers_disconnect_by_data(native.control, native.hwnd);
    }
    native.browser = nullptr;
}

// True means the load was started, not that it succeeded. Loading runs asynchronously: the request
// still passes through OnDecidePolicy, where the framework can cancel it, and its end shows up in
// OnLoadChanged.
bool BrowserNavigate(HWND hwnd, const char* url) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->control == nullptr || url == nullptr ||
        !WEBKIT_IS_WEB_VIEW(native->control)) {
        return false;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(native->control), url);
    return true;
}

// Returns a copy, since WebKit owns the string. Before the first load there is no address, and the
// result is empty.
std::string BrowserLocation(HWND hwnd) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->control == nullptr || !WEBKIT_IS_WEB_VIEW(native->control)) {
        return {};
    }
    const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(native->control));
    return uri != nullptr ? uri : "";
}

// Turns a key message into a GDK key event and hands it straight to the web view, bypassing the
// window's own key handling. The result says whether the view used the key; false leaves the
// message to the caller.
bool BrowserTranslateKey(HWND hwnd, const MSG& msg) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->control == nullptr || !WEBKIT_IS_WEB_VIEW(native->control)) {
        return false;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
    const guint keyval = KeyvalOf(static_cast<UINT>(msg.wParam));
    GdkWindow* window = gtk_widget_get_window(native->control);
    // The view has no GDK window until it is realized, and an event cannot be delivered without
    // one.
    if (keyval == 0 || window == nullptr) return false;
    GdkEvent* event = gdk_event_new(msg.message == WM_KEYDOWN ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    // The event owns a reference to its window and gdk_event_free drops it, so one has to be added
    // here.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    GdkDisplay* display = gdk_window_get_display(window);
    // GDK 3 expects input events to name the device they come from, so the seat's keyboard is
    // filled in.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    }
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // One keyval can sit on several keys; the first one found supplies the hardware code. If none
    // is found, the code stays 0 and the event is still sent with its keyval.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    const gboolean handled = gtk_widget_event(native->control, event);
    gdk_event_free(event);
    return handled != FALSE;
}

}  // namespace gtkdesktop
