// Installing the GTK desktop: the driver table, the pump, snapshots.
#include "gtkdesktop/desktop.h"

#include "afx/backend.h"
#include "native.h"

namespace gtkdesktop {
namespace {

bool g_installed = false;

const afx::UserDriver kDriver = {
    CreateWindow,
    DestroyWindow,
    ShowWindow,
    MoveWindow,
    RaiseWindow,
    SetWindowText,
    EnableWindow,
    SetFocus,
    SetForeground,
    Invalidate,
    UpdateNow,
    BeginMoveDrag,
    SetFont,
    UpdateControl,
    GetFontMetrics,
    MeasureText,
    GetScreenRect,
    Beep,
    CreatePump,
    BrowserAttach,
    BrowserNavigate,
    BrowserLocation,
    BrowserTranslateKey,
    NotifyIcon,
};

}  // namespace

bool InstallDesktop() {
    if (g_installed) return true;
    if (!gtk_init_check(nullptr, nullptr)) return false;
    afx::AfxSetUserDriver(&kDriver);
    win::SetThreadMessagePump(CreatePump());
    g_installed = true;
    return true;
}

void RemoveDesktop() {
    if (!g_installed) return;
    FlushDisplay();
    win::SetThreadMessagePump(nullptr);
    afx::AfxSetUserDriver(nullptr);
    g_installed = false;
}

bool DesktopInstalled() {
    return g_installed;
}

void FlushDisplay() {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

bool SnapshotWindow(HWND hwnd, const std::string& pngPath) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->kind != afx::NativeKind::TopLevel) return false;
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (window == nullptr || !gdk_window_is_viewable(window)) return false;
    FlushDisplay();
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    if (pixbuf == nullptr) return false;
    const gboolean saved = gdk_pixbuf_save(pixbuf, pngPath.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved != FALSE;
}

}  // namespace gtkdesktop
