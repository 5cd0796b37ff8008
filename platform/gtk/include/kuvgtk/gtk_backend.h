// The GTK 3 desktop backend of the framework: real windows, native controls,
// cairo/pango drawing, the UI thread's message queue as a GLib source, the
// WebKitGTK web view and the notification-area icon.
//
// Entry points (all on the UI thread):
//   Initialize            opens the display, installs the driver table and the
//                         calling thread's message pump
//   GtkUserDriver         the driver table (afx/driver.h), every entry filled
//   CreateGlibPump        a pump whose wait runs the thread's GLib main context
//   ProcessPendingEvents  handles the desktop events that are ready now
//   SaveWindowPng         a picture of a top-level window as it shows now
//   BrowserRunScript      runs JavaScript in a web view's page
#pragma once

#include <memory>
#include <string>

#include "afx/driver.h"
#include "win/pump.h"

namespace kuvgtk {

// Opens the display named by DISPLAY, makes the GTK backend the framework's
// driver and installs the GLib pump on the calling thread, which becomes the UI
// thread. False when there is no display; nothing is installed then.
[[nodiscard]] bool Initialize();

const afx::UserDriver& GtkUserDriver();

// A pump for the calling thread: WaitForWork runs one blocking iteration of
// the thread's GLib main context; the thread's queue is a source on that
// context, so a GTK main loop run instead of GetMessage dispatches it too.
std::unique_ptr<win::MessagePump> CreateGlibPump();

// Handles every desktop event that is ready (drawing included), without blocking,
// and waits for the display server to have seen the requests.
void ProcessPendingEvents();

// Writes what the top-level window hwnd shows on the screen now to a PNG file.
[[nodiscard]] bool SaveWindowPng(HWND hwnd, const std::string& path);

// Starts script in the page of the web view of hwnd (a window of kind Browser);
// the result is not waited for. False when hwnd has no web view.
[[nodiscard]] bool BrowserRunScript(HWND hwnd, const std::string& script);

}  // namespace kuvgtk
