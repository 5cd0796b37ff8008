// Test support: framework windows that paint something recognisable, and
// native controls made through the driver on plain child windows.
#pragma once

#include <string>
#include <vector>

#include "afx/driver.h"
#include "afx/user.h"

namespace kuvgtk::testing {

// What the test windows received.
struct Received {
    std::vector<MSG> messages;
    int Count(UINT message) const;
    // Notification codes in the order they came (WM_COMMAND's high word, WM_NOTIFY's code).
    std::vector<UINT> notifications;
    // What the windows answer to TCN_SELCHANGING (TRUE refuses the change).
    LRESULT refuseTabChange = FALSE;
};
Received& Inbox();

// A top-level window of a framework class that fills itself with fill and writes
// its text on it; its procedure records every message it gets in Inbox().
HWND MakeFrame(const char* title, const RECT& rect, COLORREF fill);
// A framework-painted child pane of the same kind.
HWND MakePane(HWND parent, const char* text, const RECT& rect, COLORREF fill);

// A child window that the framework does not model, with a native object of kind
// made directly through the backend's driver; destroy it with DestroyControl.
HWND MakeControl(HWND parent, afx::NativeKind kind, const RECT& rect, DWORD style,
                 const afx::ControlState& state);
void DestroyControl(HWND hwnd);

// The colour of a pixel of a PNG file (CLR_NONE when it cannot be read), and the
// number of distinct colours in a rectangle of it.
COLORREF PixelAt(const std::string& png, int x, int y);
int DistinctColours(const std::string& png, const RECT& area);

}  // namespace kuvgtk::testing
