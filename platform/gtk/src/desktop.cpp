// The desktop entry points of gtkdesktop/desktop.h over this backend.
#include "gtkdesktop/desktop.h"

#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"

namespace gtkdesktop {
namespace {

bool g_installed = false;

}  // namespace

bool InstallDesktop() {
    if (g_installed) return true;
    g_installed = kuvgtk::Initialize();
    return g_installed;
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

bool SnapshotWindow(HWND hwnd, const std::string& pngPath) {
    return kuvgtk::SaveWindowPng(hwnd, pngPath);
}

void FlushDisplay() {
    kuvgtk::ProcessPendingEvents();
}

}  // namespace gtkdesktop
