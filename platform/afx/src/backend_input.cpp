// Native events turned into the framework's messages.
#include <algorithm>
#include <cstdlib>

#include "afx/backend.h"
#include "user_internal.h"

namespace afx::backend {
namespace {

// The longest time between two presses that still make a double click.
constexpr ULONGLONG kDoubleClickMs = 500;
// The distance in pixels, on each axis, that the second press may lie from the first.
constexpr LONG kDoubleClickSlop = 4;

// A window takes input only if it and its ancestors up to the top-level window are enabled, which
// is how disabling a dialog's owner silences the controls in it. A chain that ends without a
// top-level window gives false; the bound of 64 keeps a circular chain from hanging the walk.
bool AcceptsInput(HWND hwnd) {
    for (int depth = 0; hwnd != nullptr && depth < 64; ++depth) {
        if (!IsWindowEnabled(hwnd)) return false;
        if (detail::IsTopLevel(hwnd)) return true;
        hwnd = GetParent(hwnd);
    }
    return hwnd != nullptr;
}

bool WantsDoubleClicks(HWND hwnd) {
    return (GetClassLongPtr(hwnd, GCL_STYLE) & CS_DBLCLKS) != 0;
}

// The parent handles the notification before this returns and may destroy the control, so callers
// do it last.
void NotifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    const WORD id = static_cast<WORD>(GetDlgCtrlID(hwnd));
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

void MouseInput(HWND hwnd, UINT message, POINT client, WPARAM keys) {
    if (!IsWindow(hwnd)) return;
    HWND target = hwnd;
    POINT pt = client;
    // A captured mouse belongs to the capturing window. The point is carried over by way of screen
    // coordinates, since the two client areas have different origins.
    if (HWND capture = GetCapture(); capture != nullptr && capture != hwnd) {
        ClientToScreen(hwnd, &pt);
        ScreenToClient(capture, &pt);
        target = capture;
    }
    // Tested after the redirection, so it is the window that really receives the message that must
    // be enabled.
    if (!AcceptsInput(target)) return;
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
        POINT screen = pt;
        ClientToScreen(target, &screen);
        HWND top = GetAncestorTopLevel(target);
        // Activation comes before the hit test, so a press on a caption or on a static also brings
        // its window to the front.
        if (top != nullptr && top != GetActiveWindow()) SetActiveWindow(top);
        const LRESULT hit =
            SendMessage(target, WM_NCHITTEST, 0,
                        MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
        // A press on the caption starts a native move and is not posted; the window sees no
        // WM_LBUTTONDOWN for it.
        if (hit == HTCAPTION && message == WM_LBUTTONDOWN) {
            AfxUserDriver().BeginMoveDrag(top != nullptr ? top : target, screen);
            return;
        }
        if (hit == HTTRANSPARENT) {
            // A window that lets clicks through (a static): its parent gets it.
            HWND parent = detail::IsTopLevel(target) ? nullptr : GetParent(target);
            if (parent != nullptr) {
                POINT local = screen;
                ScreenToClient(parent, &local);
                MouseInput(parent, message, local, keys);
            }
            return;
        }
        if (hit == HTNOWHERE) return;
        if (message == WM_LBUTTONDOWN) {
            detail::UserWindow* window = detail::Ensure(target);
            const ULONGLONG now = GetTickCount64();
            if (window != nullptr) {
                // Both limits are inclusive. Presses at 1000 ms and 1400 ms, 3 pixels apart, make
                // a double click; at 1501 ms the second would be a new first press. A lastClickMs
                // of 0 means that there is no earlier press to pair with.
                const bool quick = window->lastClickMs != 0 &&
                                   now - window->lastClickMs <= kDoubleClickMs &&
                                   std::labs(pt.x - window->lastClick.x) <= kDoubleClickSlop &&
                                   std::labs(pt.y - window->lastClick.y) <= kDoubleClickSlop;
                if (quick && WantsDoubleClicks(target)) {
                    message = WM_LBUTTONDBLCLK;
                    // Forgetting the press keeps a third quick one from pairing again: three in a
                    // row arrive as down, double click, down.
                    window->lastClickMs = 0;
                } else {
                    window->lastClickMs = now;
                    window->lastClick = pt;
                }
            }
        }
    }
    // Posted, not sent, so input waits its turn in the queue and passes through
    // AfxPreTranslateMessage like other messages.
    PostMessage(target, message, keys,
                MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

namespace {
// Key data keeps the repeat count in bits 0 to 15 and the scan code in bits 16 to 23. The
// modifiers below take bits 25 to 29, so that a key message carries the state at the time of the
// stroke.
constexpr LPARAM kScanShift = 16;
constexpr LPARAM kShiftBit = LPARAM{1} << 25;
constexpr LPARAM kControlBit = LPARAM{1} << 26;
constexpr LPARAM kCapsLockBit = LPARAM{1} << 27;
constexpr LPARAM kAltGrBit = LPARAM{1} << 28;
constexpr LPARAM kAltBit = LPARAM{1} << 29;
constexpr LPARAM kReleaseBits = (LPARAM{1} << 30) | (LPARAM{1} << 31);
}  // namespace

// The repeat count is fixed at 1. Scan code 0x1E pressed with Shift gives 0x021E0001. KeyStrokeOf
// reads the same layout, so the two must change together.
LPARAM KeyDataOf(const KeyStroke& stroke) {
    LPARAM data = 1 | (static_cast<LPARAM>(stroke.scanCode & 0xFF) << kScanShift);
    if (stroke.shift) data |= kShiftBit;
    if (stroke.control) data |= kControlBit;
    if (stroke.capsLock) data |= kCapsLockBit;
    if (stroke.altGr) data |= kAltGrBit;
    if (stroke.alt) data |= kAltBit;
    if (stroke.up) data |= kReleaseBits;
    return data;
}

KeyStroke KeyStrokeOf(WPARAM vk, LPARAM keyData) {
    KeyStroke stroke;
    stroke.vk = static_cast<UINT>(vk);
    stroke.scanCode = static_cast<UINT>((keyData >> kScanShift) & 0xFF);
    stroke.shift = (keyData & kShiftBit) != 0;
    stroke.control = (keyData & kControlBit) != 0;
    stroke.capsLock = (keyData & kCapsLockBit) != 0;
    stroke.altGr = (keyData & kAltGrBit) != 0;
    stroke.alt = (keyData & kAltBit) != 0;
    // Both release bits must be set; one alone still counts as a press.
    stroke.up = (keyData & kReleaseBits) == kReleaseBits;
    return stroke;
}

void KeyInput(HWND hwnd, const KeyStroke& stroke) {
    // The focus window of the framework gets the key even if the native event came in through
    // another window; hwnd serves only when nothing has the focus.
    HWND target = GetFocus();
    if (target == nullptr) target = hwnd;
    if (!IsWindow(target) || !AcceptsInput(target)) return;
    PostMessage(target, stroke.up ? WM_KEYUP : WM_KEYDOWN, stroke.vk, KeyDataOf(stroke));
}

void SystemCommand(HWND hwnd, UINT command) {
    if (!IsWindow(hwnd)) return;
    if (!IsWindowEnabled(hwnd) && command == SC_CLOSE) return;  // a modal loop owns it
    PostMessage(hwnd, WM_SYSCOMMAND, command, 0);
}

void WindowMoved(HWND hwnd, const RECT& rect) {
    detail::UserWindow* window = detail::Ensure(hwnd);
    if (window == nullptr) return;
    const RECT before = window->rect;
    // An unchanged rectangle is dropped, so a native echo of a move the model already knows sends
    // no messages.
    if (before.left == rect.left && before.top == rect.top && before.right == rect.right &&
        before.bottom == rect.bottom) {
        return;
    }
    // The model is updated before the notification, so handlers that ask for the rectangle see the
    // new one.
    window->rect = rect;
    detail::SendPosChanged(hwnd, nullptr, before, rect, SWP_NOZORDER | SWP_NOACTIVATE);
}

void EditChanged(HWND hwnd, const std::string& text) {
    detail::UserWindow* window = detail::Find(hwnd);
    // Equal text is ignored, which stops the echo when the model itself has just set the native
    // widget.
    if (window == nullptr || window->control.text == text) return;
    window->control.text = text;
    // Calls DefWindowProc directly: a WM_SETTEXT sent to the window would reach EditProc, which
    // moves the caret to the end and pushes the state back to the widget while the user types.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    NotifyParent(hwnd, EN_CHANGE);
}

void EditSelection(HWND hwnd, int start, int end) {
    detail::UserWindow* window = detail::Find(hwnd);
    if (window == nullptr) return;
    const int length = static_cast<int>(window->control.text.size());
    // Both ends are cut to the text, and the end never lies before the start: with 5 bytes of
    // text, (7, 3) becomes (5, 5).
    window->control.selStart = std::max(0, std::min(start, length));
    window->control.selEnd = std::max(window->control.selStart, std::min(end, length));
}

void ComboSelected(HWND hwnd, int index) {
    detail::UserWindow* window = detail::Find(hwnd);
    if (window == nullptr) return;
    // -1 is valid and means no selection.
    if (index < -1 || index >= static_cast<int>(window->control.items.size())) return;
    if (window->control.selection == index) return;
    // Stored before the parent hears of it, so CB_GETCURSEL in its handler returns the new item.
    window->control.selection = index;
    NotifyParent(hwnd, CBN_SELCHANGE);
}

void TrackbarMoved(HWND hwnd, int position) {
    detail::UserWindow* window = detail::Find(hwnd);
    if (window == nullptr) return;
    position = std::max(window->control.rangeMin, std::min(window->control.rangeMax, position));
    if (window->control.position == position) return;
    window->control.position = position;
    HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        // Only 16 bits of the position fit into wParam; TBM_GETPOS returns the full value.
        SendMessage(parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(position)),
                    reinterpret_cast<LPARAM>(hwnd));
    }
}

void TabClicked(HWND hwnd, int index) {
    detail::UserWindow* window = detail::Find(hwnd);
    if (window == nullptr) return;
    // The native strip may already show the clicked tab, so even a click that changes nothing
    // pushes the model's state back to it.
    if (index < 0 || index >= static_cast<int>(window->control.items.size()) ||
        index == window->control.selection) {
        detail::PushControlState(hwnd);
        return;
    }
    HWND parent = GetParent(hwnd);
    // The parent is asked first, and a nonzero answer to TCN_SELCHANGING keeps the old tab.
    // TCN_SELCHANGE follows only once the model holds the new one.
    NMHDR header{hwnd, GetDlgCtrlID(hwnd), TCN_SELCHANGING};
    if (parent != nullptr &&
        SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) != 0) {
        detail::PushControlState(hwnd);  // refused: the native strip goes back
        return;
    }
    // The parent's handler may have destroyed the control, so the old pointer must not be used
    // again.
    if ((window = detail::Find(hwnd)) == nullptr) return;
    window->control.selection = index;
    detail::PushControlState(hwnd);
    header.code = TCN_SELCHANGE;
    if (parent != nullptr) {
        SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }
}

void FocusChanged(HWND hwnd) {
    auto& ui = detail::Ui();
    if (!IsWindow(hwnd) || ui.focus == hwnd) return;
    HWND previous = ui.focus;
    // Set before either message goes out, so a repeated report of the same focus from inside a
    // handler returns at once.
    ui.focus = hwnd;
    if (previous != nullptr && IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

}  // namespace afx::backend
