// Invalidation and painting: the update region of each window, BeginPaint and
// EndPaint, and the entry through which a backend paints a window.
#include "afx/backend.h"
#include "afx/headless.h"
#include "user_internal.h"

namespace afx::detail {
namespace {

// A surface that draws nowhere: painting without a display.
class NullSurface final : public DrawSurface {
public:
    // The empty bodies let WM_PAINT handlers run in full and clear the update state where there is
    // nothing to draw on.
    void FillRect(const RECT&, COLORREF) override {}
    void Line(POINT, POINT, COLORREF, bool) override {}
    void Text(int, int, std::string_view, const FontDesc&, COLORREF) override {}
    void Image(const IconImage&, const ImageDraw&) override {}
    void Clip(const RECT*) override {}
};

}  // namespace

// Records the area in the model and then tells the driver. Nothing is painted here: that happens
// when the backend calls PaintWindow or someone calls UpdateWindow.
void InvalidateInternal(HWND hwnd, const RECT* rect, bool erase) {
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr) return;
    const RECT client = ClientRectOf(hwnd);
    const RECT area = rect != nullptr ? IntersectRects(*rect, client) : client;
    // A rectangle that lies outside the client area is dropped. A null rect goes on even if the
    // client area is empty, so the window still gets marked.
    if (IsRectEmptyValue(area) && rect != nullptr) return;
    // The pending area is a single rectangle that grows with each call. When the window is not
    // invalid, the old value of update counts for nothing and is replaced.
    window->update = window->invalid ? UnionRects(window->update, area) : area;
    window->invalid = true;
    // An erase request sticks until the next paint or validation; a later call without erase does
    // not take it back.
    window->erase = window->erase || erase;
    if (window->native) AfxUserDriver().Invalidate(hwnd, rect != nullptr ? &area : nullptr);
}

void HeadlessUpdateNow(HWND hwnd) {
    UserWindow* window = Find(hwnd);
    if (window == nullptr || !window->invalid) return;
    NullSurface surface;
    backend::PaintWindow(hwnd, surface, window->update);
}

}  // namespace afx::detail

using afx::detail::Ensure;
using afx::detail::Find;
using afx::detail::UserWindow;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (hwnd == nullptr || !IsWindow(hwnd)) return FALSE;
    afx::detail::InvalidateInternal(hwnd, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    // The flags and the rectangle are reset together, so that no erase request survives for a
    // window with nothing left to paint.
    UserWindow* window = Find(hwnd);
    if (window == nullptr) return FALSE;
    window->invalid = false;
    window->erase = false;
    window->update = RECT{0, 0, 0, 0};
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    UserWindow* window = Find(hwnd);
    if (window == nullptr || !window->invalid) {
        // The caller's rectangle is set to empty, so it can be used without looking at the return
        // value.
        if (rect != nullptr) *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (rect != nullptr) *rect = window->update;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    UserWindow* window = Find(hwnd);
    if (window == nullptr) return IsWindow(hwnd);
    // A set paintSurface means that the window is being painted right now, and a call from its own
    // WM_PAINT handler must not start a second paint.
    if (window->invalid && window->paintSurface == nullptr) {
        if (window->native) {
            afx::AfxUserDriver().UpdateNow(hwnd);
        } else {
            afx::detail::HeadlessUpdateNow(hwnd);
        }
    }
    return TRUE;
}

// Marks first and paints afterwards, so painting starts from the marks just made. RDW_INVALIDATE
// wins over RDW_VALIDATE when both are given.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
    if (hwnd == nullptr || !IsWindow(hwnd)) return FALSE;
    if ((flags & RDW_INVALIDATE) != 0) {
        InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
    } else if ((flags & RDW_VALIDATE) != 0) {
        ValidateRect(hwnd, rect);
    }
    if ((flags & RDW_ALLCHILDREN) != 0) {
        for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            // RDW_UPDATENOW is taken out, because the painting it asks for is left to the second
            // pass below. Children get a null rect, since the caller's is in the coordinates of
            // hwnd.
            RedrawWindow(child, nullptr, nullptr, flags & ~RDW_UPDATENOW);
        }
    }
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0) {
        UpdateWindow(hwnd);
        if ((flags & RDW_ALLCHILDREN) != 0) {
            for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                // This pass passes no invalidate or validate flag, so it paints just what is
                // already marked in the subtree.
                RedrawWindow(child, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            }
        }
    }
    return TRUE;
}

// Hands the pending update over to the caller and marks the window as valid. The device context
// must be given back through EndPaint.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr || ps == nullptr) return nullptr;
    // Outside a backend paint paintSurface is null, and the context can then only measure.
    HDC hdc = afx::detail::MakeDC(hwnd, window->paintSurface, false);
    auto* dc = afx::detail::LookupDC(hdc);
    dc->painting = true;
    ps->hdc = hdc;
    ps->rcPaint = window->invalid ? window->update : afx::detail::ClientRectOf(hwnd);
    ps->fErase = FALSE;
    const bool erase = window->erase;
    // Reset before WM_ERASEBKGND is sent; doing it afterwards would wipe out an invalidation made
    // by the handler.
    window->invalid = false;
    window->erase = false;
    window->update = RECT{0, 0, 0, 0};
    if (erase) {
        // A handler returns zero when it has not erased the background, and fErase then tells the
        // painter to do it.
        ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    }
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (ps == nullptr) return FALSE;
    afx::detail::FreeDC(ps->hdc);
    return TRUE;
}

namespace afx::backend {

// The surface is borrowed for this call only: it stays in the model while WM_PAINT runs, where
// BeginPaint picks it up. A nested call for the same window returns at once.
void PaintWindow(HWND hwnd, DrawSurface& surface, const RECT& area) {
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr || window->paintSurface != nullptr) return;
    window->update = window->invalid ? afx::detail::UnionRects(window->update, area) : area;
    window->invalid = true;
    // The surface may hold none of the earlier picture, so BeginPaint is made to send
    // WM_ERASEBKGND on each backend paint.
    window->erase = true;
    window->paintSurface = &surface;
    // Copied before WM_PAINT: HeadlessUpdateNow passes the window's own update rectangle as area,
    // and BeginPaint sets that to zero.
    window->paintArea = area;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    // Looked up again because the WM_PAINT handler may have destroyed the window, which leaves the
    // earlier pointer unusable.
    if (UserWindow* still = Find(hwnd)) {
        still->paintSurface = nullptr;
        // Still invalid when the handler skipped BeginPaint or invalidated the window while
        // painting; the mark is cleared so that the paint ends with a valid window.
        if (still->invalid) ValidateRect(hwnd, nullptr);
    }
}

}  // namespace afx::backend

namespace afx {

// Paints the whole client area whatever is invalid, and returns the drawing calls in recorded
// form. The list is empty for a dead handle or a window that is already being painted.
std::vector<DrawOp> HeadlessPaint(HWND hwnd) {
    RecordingSurface surface;
    backend::PaintWindow(hwnd, surface, detail::ClientRectOf(hwnd));
    return surface.ops;
}

}  // namespace afx
