// Geometry, visibility, Z order, focus and activation of windows.
#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace afx::detail {

namespace {
// A marker value, not a window with a model, so functions that accept the desktop compare against
// it before they call Ensure.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<intptr_t>(-5));
}

// The client area is the whole window moved to (0, 0), because windows here have no non-client
// area. The desktop gives the screen rectangle and a dead handle an empty one.
RECT ClientRectOf(HWND hwnd) {
    if (hwnd == kDesktop) return AfxUserDriver().GetScreenRect();
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr) return RECT{0, 0, 0, 0};
    return RECT{0, 0, window->rect.right - window->rect.left,
                window->rect.bottom - window->rect.top};
}

// Adds up the offsets from the window to its top-level ancestor. A child at (10, 20) in a pane at
// (5, 30) of a top-level window at (100, 100) gives (115, 150).
POINT ClientOriginOnScreen(HWND hwnd) {
    POINT origin{0, 0};
    // The depth limit ends the walk even if the parent links should form a loop.
    for (int depth = 0; hwnd != nullptr && hwnd != kDesktop && depth < 64; ++depth) {
        UserWindow* window = Ensure(hwnd);
        if (window == nullptr) break;
        origin.x += window->rect.left;
        origin.y += window->rect.top;
        // A top-level rect is already in screen coordinates, so climbing further would add an
        // offset that does not apply to it.
        if (IsTopLevel(hwnd)) break;
        hwnd = GetParent(hwnd);
    }
    return origin;
}

void SendPosChanged(HWND hwnd, HWND insertAfter, const RECT& before, const RECT& after,
                    UINT flags) {
    WINDOWPOS pos{hwnd,
                  insertAfter,
                  after.left,
                  after.top,
                  after.right - after.left,
                  after.bottom - after.top,
                  flags};
    // Only adds flags: what stayed the same is read from the two rectangles, even if the caller
    // asked for a move or a resize.
    if (after.left == before.left && after.top == before.top) pos.flags |= SWP_NOMOVE;
    if (after.right - after.left == before.right - before.left &&
        after.bottom - after.top == before.bottom - before.top) {
        pos.flags |= SWP_NOSIZE;
    }
    // The message carries a pointer to a local, so a handler must copy what it wants to keep.
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

}  // namespace afx::detail

using afx::AfxUserDriver;
using afx::detail::Ensure;
using afx::detail::Find;
using afx::detail::UserWindow;

// Returns whether the window was visible before the call, not whether the call succeeded. The
// style bits change before WM_SHOWWINDOW goes out, so a handler that asks for the style sees the
// new state.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD style = afx::detail::StyleOf(hwnd);
    const bool wasVisible = (style & WS_VISIBLE) != 0;
    const bool topLevel = afx::detail::IsTopLevel(hwnd);
    switch (cmdShow) {
        case SW_HIDE:
            // Hiding a hidden window stops here, without a message or a driver call.
            if (!wasVisible) return FALSE;
            afx::detail::SetStyleBits(hwnd, 0, WS_VISIBLE);
            SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
            if (window->native) AfxUserDriver().ShowWindow(hwnd, false, false);
            // Focus on the window or on one of its descendants is dropped too. It is cleared
            // directly, so no WM_KILLFOCUS is sent from here.
            if (afx::detail::Ui().focus == hwnd || IsChild(hwnd, afx::detail::Ui().focus)) {
                afx::detail::Ui().focus = nullptr;
            }
            if (afx::detail::Ui().active == hwnd) afx::detail::Ui().active = nullptr;
            // A child's rect is in its parent's client coordinates, so it can name the uncovered
            // area of the parent as it stands.
            if (!topLevel) InvalidateRect(GetParent(hwnd), &window->rect, TRUE);
            return TRUE;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            window->iconic = true;
            // A minimized window keeps WS_VISIBLE although its native object is hidden;
            // IsWindowVisible goes by the style and IsIconic by the flag.
            afx::detail::SetStyleBits(hwnd, WS_VISIBLE | WS_MINIMIZE, 0);
            if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (window->native) AfxUserDriver().ShowWindow(hwnd, false, false);
            if (afx::detail::Ui().active == hwnd) afx::detail::Ui().active = nullptr;
            return wasVisible ? TRUE : FALSE;
        default: {
            // Child windows are never activated by being shown, and two show commands leave the
            // activation of top-level windows alone too.
            const bool activate = topLevel && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE;
            // Read before the flag is cleared, since a window coming back from the minimized state
            // must be shown natively even though WS_VISIBLE was set all along.
            const bool wasIconic = window->iconic;
            window->iconic = false;
            afx::detail::SetStyleBits(hwnd, WS_VISIBLE, WS_MINIMIZE);
            if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (window->native && (!wasVisible || wasIconic || activate)) {
                AfxUserDriver().ShowWindow(hwnd, true, activate);
            }
            if (activate) SetActiveWindow(hwnd);
            if (!wasVisible) InvalidateRect(hwnd, nullptr, TRUE);
            return wasVisible ? TRUE : FALSE;
        }
    }
}

// A window counts as visible only if it and its ancestors, up to the first one without WS_CHILD,
// all have WS_VISIBLE. One hidden pane therefore hides everything inside it.
BOOL IsWindowVisible(HWND hwnd) {
    for (int depth = 0; hwnd != nullptr && depth < 64; ++depth) {
        if (!IsWindow(hwnd)) return FALSE;
        const DWORD style = afx::detail::StyleOf(hwnd);
        if ((style & WS_VISIBLE) == 0) return FALSE;
        if ((style & WS_CHILD) == 0) return TRUE;
        hwnd = GetParent(hwnd);
    }
    // Reached with null when a child has no parent, which gives FALSE, or with a handle when the
    // depth limit ran out, which gives TRUE.
    return hwnd == nullptr ? FALSE : TRUE;
}

// Uses Find rather than Ensure: a window without a model cannot have been minimized, and asking
// should not create one.
BOOL IsIconic(HWND hwnd) {
    UserWindow* window = Find(hwnd);
    return window != nullptr && window->iconic ? TRUE : FALSE;
}

// SWP_NOZORDER makes the null insertAfter meaningless, and together with SWP_NOACTIVATE it keeps a
// move from activating the window.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Works in a fixed order: new rectangle, native move, Z order, show or hide, invalidation,
// WM_WINDOWPOSCHANGED, activation. Each part is governed by its own flags, so a call can do just
// one of them.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const RECT before = window->rect;
    RECT after = before;
    if ((flags & SWP_NOMOVE) == 0) {
        // The size is carried over to the new position: {10, 10, 110, 60} moved to (30, 40)
        // becomes {30, 40, 130, 90}.
        after.right = x + (before.right - before.left);
        after.bottom = y + (before.bottom - before.top);
        after.left = x;
        after.top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // Measured from after.left and after.top, so the move has to be worked out first. Negative
        // sizes count as zero, which keeps right and bottom from falling before left and top.
        after.right = after.left + std::max(0, cx);
        after.bottom = after.top + std::max(0, cy);
    }
    const bool moved = after.left != before.left || after.top != before.top;
    const bool sized = (after.right - after.left) != (before.right - before.left) ||
                       (after.bottom - after.top) != (before.bottom - before.top);
    // Stored before the driver call and the messages below, so that code they run reads the new
    // geometry.
    window->rect = after;
    if ((moved || sized) && window->native) AfxUserDriver().MoveWindow(hwnd, after);
    if ((flags & SWP_NOZORDER) == 0) {
        if (insertAfter == HWND_TOPMOST) {
            afx::detail::SetExStyleBits(hwnd, WS_EX_TOPMOST, 0);
            if (window->native) AfxUserDriver().RaiseWindow(hwnd, true);
        } else if (insertAfter == HWND_NOTOPMOST) {
            afx::detail::SetExStyleBits(hwnd, 0, WS_EX_TOPMOST);
            if (window->native) AfxUserDriver().RaiseWindow(hwnd, false);
        } else if (insertAfter == HWND_TOP) {
            // Raising to the top keeps the window in the group it is in, so a topmost window stays
            // topmost.
            const bool topmost = (afx::detail::ExStyleOf(hwnd) & WS_EX_TOPMOST) != 0;
            if (window->native) AfxUserDriver().RaiseWindow(hwnd, topmost);
        }
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        // SWP_SHOWWINDOW wins when both show and hide are given. SW_SHOWNA carries SWP_NOACTIVATE
        // over to ShowWindow, which would otherwise activate a top-level window.
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(hwnd, SW_HIDE);
    }
    if ((moved || sized) && (flags & SWP_NOREDRAW) == 0) {
        InvalidateRect(hwnd, nullptr, TRUE);
        if (!afx::detail::IsTopLevel(hwnd)) {
            HWND parent = GetParent(hwnd);
            // The parent repaints the place the child has left; `before` is already in the
            // parent's client coordinates.
            InvalidateRect(parent, &before, TRUE);
        }
    }
    if (moved || sized) afx::detail::SendPosChanged(hwnd, insertAfter, before, after, flags);
    // A call that leaves the Z order alone does not activate here, even without SWP_NOACTIVATE.
    // The visibility test comes after the show or hide step and so sees its result.
    if ((flags & SWP_NOACTIVATE) == 0 && afx::detail::IsTopLevel(hwnd) &&
        (flags & SWP_NOZORDER) == 0 && IsWindowVisible(hwnd)) {
        SetActiveWindow(hwnd);
    }
    return TRUE;
}

// The zeros are ignored because of the two flags. Without SWP_NOACTIVATE, a visible top-level
// window is also activated.
BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Gives screen coordinates. The stored rect of a child is relative to its parent's client area and
// is shifted by that area's origin: {10, 10, 60, 30} in a parent at (100, 200) gives {110, 210,
// 160, 230}.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) return FALSE;
    if (hwnd == GetDesktopWindow()) {
        *rect = AfxUserDriver().GetScreenRect();
        return TRUE;
    }
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT origin{0, 0};
    if (!afx::detail::IsTopLevel(hwnd)) origin = afx::detail::ClientOriginOnScreen(GetParent(hwnd));
    *rect = window->rect;
    rect->left += origin.x;
    rect->right += origin.x;
    rect->top += origin.y;
    rect->bottom += origin.y;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (rect == nullptr) return FALSE;
    // The desktop is let through before IsWindow is asked, as ClientRectOf answers for it from the
    // screen.
    if (hwnd != GetDesktopWindow() && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = afx::detail::ClientRectOf(hwnd);
    return TRUE;
}

// On failure the point is left unchanged. ScreenToClient subtracts the same origin, so the two
// undo each other while the window stays in place.
BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    if (pt == nullptr || !IsWindow(hwnd)) return FALSE;
    const POINT origin = afx::detail::ClientOriginOnScreen(hwnd);
    pt->x += origin.x;
    pt->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    if (pt == nullptr || !IsWindow(hwnd)) return FALSE;
    const POINT origin = afx::detail::ClientOriginOnScreen(hwnd);
    pt->x -= origin.x;
    pt->y -= origin.y;
    return TRUE;
}

// Null and the desktop both stand for screen coordinates with origin (0, 0). From a window at
// (100, 50) to one at (30, 20) the shift is (70, 30), so the point (5, 5) becomes (75, 35).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a = from != nullptr && from != GetDesktopWindow()
                  ? afx::detail::ClientOriginOnScreen(from)
                  : POINT{0, 0};
    POINT b = to != nullptr && to != GetDesktopWindow() ? afx::detail::ClientOriginOnScreen(to)
                                                        : POINT{0, 0};
    const LONG dx = a.x - b.x;
    const LONG dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The horizontal shift is in the low word and the vertical in the high word. A negative shift
    // keeps its low 16 bits, so -10 is stored as 65526 and must be read back as a signed short.
    // With null points the shift is still returned.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // No non-client area: the desktop's decorations lie outside the window.
    return rect != nullptr ? TRUE : FALSE;
}

// Takes pt in the parent's client coordinates and looks at direct children only, in the order
// GetWindow gives them. A point outside the client area gives null; one inside that no child
// covers gives the parent. Hidden children count as well.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    if (!IsWindow(parent)) return nullptr;
    const RECT client = afx::detail::ClientRectOf(parent);
    if (pt.x < client.left || pt.y < client.top || pt.x >= client.right || pt.y >= client.bottom) {
        return nullptr;
    }
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        UserWindow* window = Ensure(child);
        if (window == nullptr) continue;
        const RECT& r = window->rect;
        // Right and bottom are exclusive, so of two children side by side just one owns the shared
        // edge.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return child;
    }
    return parent;
}

// Starts from the active window and goes down one level of children at a time. Without an active
// window, or with a point outside it, the answer is null.
HWND WindowFromPoint(POINT pt) {
    HWND found = afx::detail::Ui().active;
    if (found == nullptr) return nullptr;
    RECT r;
    GetWindowRect(found, &r);
    if (pt.x < r.left || pt.y < r.top || pt.x >= r.right || pt.y >= r.bottom) return nullptr;
    for (int depth = 0; depth < 64; ++depth) {
        POINT local = pt;
        // Converted afresh from the screen point on each level, because each window has its own
        // client origin.
        ScreenToClient(found, &local);
        HWND child = ChildWindowFromPoint(found, local);
        // The search ends when no deeper child is hit. It also ends at a hidden child, in which
        // case the window containing that child is the answer.
        if (child == nullptr || child == found || !IsWindowVisible(child)) break;
        found = child;
    }
    return found;
}

HWND GetDesktopWindow() {
    return afx::detail::kDesktop;
}

HWND GetTopWindow(HWND hwnd) {
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetWindowOwner(HWND hwnd) {
    HWND parent = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, GWLP_HWNDPARENT));
    // HWND_MESSAGE in the parent slot is a marker for message-only windows, not a handle that
    // callers could use as an owner.
    return parent == HWND_MESSAGE ? nullptr : parent;
}

// Returns hwnd itself when it is top-level, and null when the walk runs out of parents or reaches
// the depth limit. SetFocus, SetActiveWindow and SetForegroundWindow use it to get from a control
// to its frame.
HWND GetAncestorTopLevel(HWND hwnd) {
    for (int depth = 0; hwnd != nullptr && depth < 64; ++depth) {
        if (afx::detail::IsTopLevel(hwnd)) return hwnd;
        hwnd = GetParent(hwnd);
    }
    return nullptr;
}

int GetSystemMetrics(int index) {
    const RECT screen = AfxUserDriver().GetScreenRect();
    switch (index) {
        case SM_CXSCREEN:
            return screen.right - screen.left;
        case SM_CYSCREEN:
            return screen.bottom - screen.top;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            // Callers cannot tell an index that is not handled here from a metric that is really
            // zero.
            return 0;
    }
}

// Returns the window that had the focus before. A null hwnd just takes the focus away; a dead
// handle changes nothing and returns null.
HWND SetFocus(HWND hwnd) {
    auto& ui = afx::detail::Ui();
    HWND previous = ui.focus;
    if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
    if (hwnd == previous) return previous;
    // Set before WM_KILLFOCUS is sent, so a handler that calls GetFocus already gets the new
    // window.
    ui.focus = hwnd;
    if (previous != nullptr && IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // The WM_KILLFOCUS handler may have moved the focus elsewhere. In that case the nested call
    // has done the work, and WM_SETFOCUS must not go to a window that no longer has it.
    if (hwnd != nullptr && ui.focus == hwnd) {
        HWND top = GetAncestorTopLevel(hwnd);
        // The active window follows the focus before WM_SETFOCUS is sent. It is a plain
        // assignment, so no WM_ACTIVATE goes out here.
        if (top != nullptr && ui.active != top) ui.active = top;
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
        // Looked up only after the message, as its handler may have destroyed the window.
        UserWindow* window = Find(hwnd);
        if (window != nullptr && window->native) AfxUserDriver().SetFocus(hwnd);
    }
    return previous;
}

HWND GetFocus() {
    HWND focus = afx::detail::Ui().focus;
    // The stored handle can outlive its window, so it is checked on each read; GetActiveWindow,
    // GetForegroundWindow and GetCapture do the same.
    return IsWindow(focus) ? focus : nullptr;
}

// Acts on the top-level ancestor of hwnd, so a control may be passed. It fails only when there is
// no such ancestor.
BOOL SetForegroundWindow(HWND hwnd) {
    HWND top = GetAncestorTopLevel(hwnd);
    if (top == nullptr) return FALSE;
    afx::detail::ForegroundWindowSlot() = top;
    SetActiveWindow(top);
    UserWindow* window = Find(top);
    if (window != nullptr && window->native) AfxUserDriver().SetForeground(top);
    return TRUE;
}

HWND GetForegroundWindow() {
    HWND foreground = afx::detail::ForegroundWindowSlot();
    return IsWindow(foreground) ? foreground : nullptr;
}

// Returns the previously active window, also when nothing changes. A child handle activates its
// top-level ancestor.
HWND SetActiveWindow(HWND hwnd) {
    auto& ui = afx::detail::Ui();
    HWND previous = ui.active;
    HWND top = GetAncestorTopLevel(hwnd);
    // Activating the active window again sends no messages, which also ends the recursion when a
    // WM_ACTIVATE handler calls back with the same window.
    if (top == nullptr || top == previous) return previous;
    ui.active = top;
    if (previous != nullptr && IsWindow(previous)) {
        SendMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    }
    // The handler of the WA_INACTIVE message may have activated another window; then this one must
    // not be told that it is active.
    if (ui.active == top) {
        SendMessage(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    }
    return previous;
}

HWND GetActiveWindow() {
    HWND active = afx::detail::Ui().active;
    return IsWindow(active) ? active : nullptr;
}

HWND SetCapture(HWND hwnd) {
    auto& ui = afx::detail::Ui();
    HWND previous = ui.capture;
    // A null or dead handle leaves no window with the capture.
    ui.capture = IsWindow(hwnd) ? hwnd : nullptr;
    return previous;
}

BOOL ReleaseCapture() {
    auto& ui = afx::detail::Ui();
    HWND previous = ui.capture;
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds nothing to release and does not recurse.
    ui.capture = nullptr;
    if (previous != nullptr && IsWindow(previous)) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    HWND capture = afx::detail::Ui().capture;
    return IsWindow(capture) ? capture : nullptr;
}

BOOL MessageBeep(UINT type) {
    AfxUserDriver().Beep(type);
    return TRUE;
}

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data) {
    if (data == nullptr) return FALSE;
    // Only the fields named in uFlags are copied. The others keep the defaults of the record, so
    // stale values in data never reach the driver.
    afx::NotifyIconRecord record;
    record.hwnd = data->hWnd;
    record.id = data->uID;
    if ((data->uFlags & NIF_MESSAGE) != 0) record.callbackMessage = data->uCallbackMessage;
    if ((data->uFlags & NIF_ICON) != 0) record.icon = data->hIcon;
    if ((data->uFlags & NIF_TIP) != 0) {
        // The length is bounded by the array, since a tip that fills szTip may lack its
        // terminating zero.
        record.tip.assign(data->szTip, strnlen(data->szTip, sizeof data->szTip));
    }
    return AfxUserDriver().NotifyIcon(message, record) ? TRUE : FALSE;
}
