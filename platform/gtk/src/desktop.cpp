// The desktop entry points of gtkdesktop/desktop.h over this backend.
#include "gtkdesktop/desktop.h"

#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"

namespace gtkdesktop {
namespace {

// Holds the last result of kuvgtk::Initialize, so a failed install can be tried again, while a
// repeated successful one does nothing.
bool g_installed = false;

}  // namespace

bool InstallDesktop() {
    if (g_installed) return true;
    g_installed = kuvgtk::Initialize();
    return g_installed;
}

void RemoveDesktop() {
    if (!g_installed) return;
    // Pending events are processed while the pump and the driver are still set; both are cleared
    // only afterwards.
    FlushDisplay();
    win::SetThreadMessagePump(nullptr);
    afx::AfxSetUserDriver(nullptr);
    g_installed = false;
}

bool DesktopInstalled() {
    return g_installed;
}

bool SnapshotWindow(HWND hwnd, const std::string& pngPath) {
    return kuvgtk::SaveWindowPng(hwnd, pngPath);
}

bool DisplayedWindowSize(HWND hwnd, SIZE* size) {
    const kuvgtk::detail::NativeWindow* window = kuvgtk::detail::Lookup(hwnd);
    if (size == nullptr || window == nullptr || window->top == nullptr) return false;
    GdkWindow* gdk = gtk_widget_get_window(window->top);
    // A widget has no GdkWindow until it is realized, and the window is not viewable while it or
    // an ancestor is unmapped.
    if (gdk == nullptr || !gdk_window_is_viewable(gdk)) return false;
    size->cx = gdk_window_get_width(gdk);
    size->cy = gdk_window_get_height(gdk);
    return true;
}

void FlushDisplay() {
    kuvgtk::ProcessPendingEvents();
}

}  // namespace gtkdesktop
