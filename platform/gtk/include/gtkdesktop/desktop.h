// The GTK 3 desktop backend of the framework: windows and native controls in
// GTK, drawing with cairo and pango, the web view in WebKitGTK, the tray icon,
// and the message queue of the UI thread as a source of the GLib main context.
//
// The program's UI thread calls InstallDesktop once, before it makes its
// first window; from then on every window of the framework appears on the
// display. Nothing outside this folder sees a GTK type.
#pragma once

#include <string>

#include "win/types.h"

namespace gtkdesktop {

// Opens the display (DISPLAY) and installs the driver table and the message
// pump on the calling thread. False when there is no display.
bool InstallDesktop();
// Puts the headless driver back (windows made meanwhile must be gone).
void RemoveDesktop();
bool DesktopInstalled();

// Writes what the display shows of a top-level window to a PNG file; false
// when the window is not on the display.
bool SnapshotWindow(HWND hwnd, const std::string& pngPath);
// The size the display gives the desktop window of a top-level window now;
// false when the window is not on the display.
bool DisplayedWindowSize(HWND hwnd, SIZE* size);
// Runs the main context until nothing is pending (drawing, web view events).
void FlushDisplay();

}  // namespace gtkdesktop
