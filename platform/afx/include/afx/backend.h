// What a desktop backend calls when the user acts on a native window. These
// turn native events into the framework's messages, on the window's thread:
// input is posted to the thread's queue (so PreTranslateMessage sees it),
// everything else is sent.
#pragma once

#include <string>

#include "afx/driver.h"

namespace afx::backend {

// The desktop shows the window's area: the framework sends WM_ERASEBKGND and
// WM_PAINT with a device context drawing onto surface.
void PaintWindow(HWND hwnd, DrawSurface& surface, const RECT& area);
// Mouse input in client coordinates (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE,
// WM_RBUTTONDOWN, WM_RBUTTONUP). A press in an area that answers HTCAPTION to
// WM_NCHITTEST starts a move drag instead. A second press soon after the first
// becomes WM_LBUTTONDBLCLK only for classes with CS_DBLCLKS.
void MouseInput(HWND hwnd, UINT message, POINT client, WPARAM keys);
// A key pressed or released on the desktop. It is posted as WM_KEYDOWN or
// WM_KEYUP with the virtual key in wParam and the key data in lParam: repeat
// count 1, the scan code in bits 16 to 23, Alt in bit 29, a release in bits 30
// and 31. Bits 25 to 28 (reserved on the original desktop) carry Shift,
// Control, Caps Lock and AltGr, so that the key's character can be found when
// the message is translated.
struct KeyStroke {
    UINT vk = 0;
    UINT scanCode = 0;  // 0 to 255
    bool up = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool capsLock = false;
    bool altGr = false;
};
LPARAM KeyDataOf(const KeyStroke& stroke);
KeyStroke KeyStrokeOf(WPARAM vk, LPARAM keyData);
// The key goes to the window with the focus (else hwnd) through the queue, so
// the message loop's pre-translation sees it first. TranslateMessage makes its
// WM_CHAR; a native control gets the key itself only when the message reaches
// its window procedure (UserDriver::DeliverKey), that is, when nothing took it.
void KeyInput(HWND hwnd, const KeyStroke& stroke);
// The desktop's close and minimise buttons (WM_SYSCOMMAND SC_CLOSE / SC_MINIMIZE).
void SystemCommand(HWND hwnd, UINT command);
// The desktop moved or resized a top-level window (screen coordinates).
void WindowMoved(HWND hwnd, const RECT& rect);
// Native controls changed by the user.
void EditChanged(HWND hwnd, const std::string& text);
// The caret or selection of a native edit moved (character offsets).
void EditSelection(HWND hwnd, int start, int end);
void ComboSelected(HWND hwnd, int index);
void TrackbarMoved(HWND hwnd, int position);
// A tab was clicked: TCN_SELCHANGING (which may refuse), then TCN_SELCHANGE.
void TabClicked(HWND hwnd, int index);
void FocusChanged(HWND hwnd);

}  // namespace afx::backend
