// The driver table of the GTK backend, its installation, and the screen.
#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"
#include "sound/mmsystem.h"

namespace kuvgtk {
namespace {

// Fills the framework's driver table with this backend's functions and puts it to work. Initialize
// opens the display first, then registers the table and gives the calling thread its GLib pump.
// Many table entries point at functions in the detail namespace, while the small adapters here
// supply font measures, the screen rectangle and the beep. SaveWindowPng runs ProcessPendingEvents
// before it reads the window, so that drawing still queued gets into the picture.
afx::FontMetrics GetFontMetrics(const afx::FontDesc& font) {
    return detail::FontMetricsFor(font);
}

int MeasureText(const afx::FontDesc& font, std::string_view text) {
    return detail::MeasureTextWidth(font, text);
}

// A display may have no primary monitor, so the first one stands in. Right and bottom are
// exclusive: a monitor at x 1920 that is 1280 wide gives right 3200.
RECT GetScreenRect() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return RECT{0, 0, 1024, 768};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return RECT{0, 0, 1024, 768};
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

// The system sounds play through the sound layer, so that they reach the
// configured device at the wave-out volume; the display's bell only when that
// cannot play.
void Beep(UINT type) {
    if (kuv::sound::PlayMessageBeep(type)) return;
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

// The initialisers are positional, so their order must match the fields of afx::UserDriver.
const afx::UserDriver kGtkDriver = {
    detail::NativeCreateWindow,
    detail::NativeDestroyWindow,
    detail::NativeShowWindow,
    detail::NativeMoveWindow,
    detail::NativeRaiseWindow,
    detail::NativeSetWindowText,
    detail::NativeEnableWindow,
    detail::NativeSetFocus,
    detail::NativeSetForeground,
    detail::NativeInvalidate,
    detail::NativeUpdateNow,
    detail::NativeBeginMoveDrag,
    detail::NativeSetFont,
    detail::UpdateControlEntry,
    GetFontMetrics,
    MeasureText,
    GetScreenRect,
    Beep,
    CreateGlibPump,
    detail::BrowserAttach,
    detail::BrowserNavigate,
    detail::BrowserLocation,
    detail::BrowserTranslateKey,
    detail::NotifyIcon,
    detail::NativeSetStyle,
    detail::NativeKeyCharacter,
    detail::NativeDeliverKey,
};

}  // namespace

const afx::UserDriver& GtkUserDriver() {
    return kGtkDriver;
}

bool Initialize() {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    afx::AfxSetUserDriver(&kGtkDriver);
    win::SetThreadMessagePump(CreateGlibPump());
    return true;
}

void ProcessPendingEvents() {
    GdkDisplay* display = gdk_display_get_default();
    // The sync can bring in new events caused by the first round's requests; the second round
    // handles those.
    for (int round = 0; round < 2; ++round) {
        // The limit of 10000 iterations stops a source that is always ready from holding the
        // caller here forever.
        for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
        if (display != nullptr) gdk_display_sync(display);
    }
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
    detail::NativeWindow* window = detail::Lookup(hwnd);
    if (window == nullptr || window->top == nullptr) return false;
    ProcessPendingEvents();
    GdkWindow* gdk = gtk_widget_get_window(window->top);
    // A window that is not mapped, or whose parent is not, has no screen contents to read.
    if (gdk == nullptr || !gdk_window_is_viewable(gdk)) return false;
    const int w = gdk_window_get_width(gdk);
    const int h = gdk_window_get_height(gdk);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
    if (pixbuf == nullptr) return false;
    const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved == TRUE;
}

}  // namespace kuvgtk
