// The owner of a modal box: the window it belongs above, and the top-level
// window that is disabled while the box runs.
#include "afx/app.h"
#include "afx/user.h"
#include "afx/wnd.h"

namespace {

// Owner chains are short; the bound only guards against a cycle.
constexpr int kMaxDepth = 64;

bool IsChildWindow(HWND hwnd) {
    return (static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & WS_CHILD) != 0;
}

// The active window when `owner` owns it (directly or through other popups),
// else `owner` itself.
HWND LastActivePopup(HWND owner) {
    HWND active = GetActiveWindow();
    for (HWND w = active; w != nullptr; w = ::GetParent(w)) {
        if (w == owner) return active;
    }
    return owner;
}

}  // namespace

CWnd* CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop) {
    HWND start = pParent != nullptr ? pParent->GetSafeHwnd() : nullptr;
    HWND hwnd = start;
    if (hwnd == nullptr) {
        CWnd* main = AfxGetMainWnd();
        hwnd = main != nullptr ? main->GetSafeHwnd() : nullptr;
    }
    // A box cannot be owned by a child window: take its first non-child ancestor.
    for (int depth = 0; hwnd != nullptr && IsChildWindow(hwnd) && depth < kMaxDepth; ++depth)
        hwnd = ::GetParent(hwnd);
    HWND top = hwnd;
    for (int depth = 0; top != nullptr && depth < kMaxDepth; ++depth) {
        HWND up = ::GetParent(top);
        if (up == nullptr) break;
        top = up;
    }
    if (start == nullptr && hwnd != nullptr) hwnd = LastActivePopup(hwnd);
    if (pWndTop != nullptr) {
        if (top != nullptr && top != hwnd && ::IsWindowEnabled(top)) {
            *pWndTop = top;
            ::EnableWindow(top, FALSE);
        } else {
            *pWndTop = nullptr;
        }
    }
    return CWnd::FromHandle(hwnd);
}
