// Private state of the user-interface layer: the model of each window, the
// framework's window classes, focus and activation, GDI objects and device
// contexts. Everything here belongs to the UI thread that owns the windows;
// the tables take a lock only so that a stray call from another thread cannot
// corrupt them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "afx/driver.h"
#include "afx/user.h"

namespace afx::detail {

struct UserWindow {
    HWND hwnd = nullptr;
    NativeKind kind = NativeKind::None;
    bool native = false;  // the driver made its native object
    RECT rect{};          // top-level: screen; child: parent's client coordinates
    bool iconic = false;
    HFONT font = nullptr;
    HICON image = nullptr;      // a static's icon (STM_SETIMAGE)
    HFONT ownedFont = nullptr;  // a dialog's template font, deleted with it
    // Painting.
    bool invalid = false;
    bool erase = false;
    RECT update{};
    DrawSurface* paintSurface = nullptr;  // set while the backend paints it
    RECT paintArea{};
    // Controls.
    ControlState control;
    int check = 0;          // buttons
    bool pushed = false;    // buttons: pressed with the mouse
    bool tracking = false;  // buttons: mouse went down on it
    int textLimit = 0;      // edits
    // Double clicks.
    ULONGLONG lastClickMs = 0;
    POINT lastClick{};
};

// The model of a live window, or nullptr.
UserWindow* Find(HWND hwnd);
// The model of a live window, made on first use; nullptr for a dead handle.
UserWindow* Ensure(HWND hwnd);
void Forget(HWND hwnd);

bool IsTopLevel(HWND hwnd);
DWORD StyleOf(HWND hwnd);
DWORD ExStyleOf(HWND hwnd);
void SetStyleBits(HWND hwnd, DWORD set, DWORD clear);
void SetExStyleBits(HWND hwnd, DWORD set, DWORD clear);
// Shows the window's present styles on the desktop (after a change of those
// that the desktop draws: frame, caption, tool window, topmost).
void StyleChanged(HWND hwnd);
std::string ClassNameOf(HWND hwnd);
std::string TextOf(HWND hwnd);

// The framework's record of a window class.
struct ClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;  // the procedure the class was registered with
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    NativeKind kind = NativeKind::None;  // None: by style (top-level or pane)
};
// nullptr when the framework does not know the class.
ClassRecord* FindClass(const std::string& name);
void RegisterBuiltinClasses();
NativeKind KindFor(HWND hwnd);

// Creation and destruction hooks of the default procedure.
void OnNcCreate(HWND hwnd, const CREATESTRUCT* cs);
void OnNcDestroy(HWND hwnd);

// Tells the driver about the control's state.
void PushControlState(HWND hwnd);

// Painting.
void InvalidateInternal(HWND hwnd, const RECT* rect, bool erase);
// The headless driver's UpdateNow: paints what is invalid onto no surface.
void HeadlessUpdateNow(HWND hwnd);

// GDI objects.
struct GdiObject {
    enum Kind { Font, Brush, Pen } kind = Brush;
    LOGFONT font{};
    COLORREF colour = 0;
    int penStyle = 0;
    bool nullBrush = false;
    bool stock = false;
};
GdiObject* LookupObject(HGDIOBJ handle);
FontDesc ResolveFont(HFONT font);
HFONT DefaultGuiFont();

struct DeviceContext {
    HWND hwnd = nullptr;
    DrawSurface* surface = nullptr;  // nullptr: measures only
    bool memory = false;
    bool painting = false;
    HFONT font = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    COLORREF textColour = 0;
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT position{};
    std::optional<RECT> clip;
    struct Saved {
        HFONT font;
        HBRUSH brush;
        HPEN pen;
        COLORREF textColour;
        COLORREF bkColour;
        int bkMode;
        std::optional<RECT> clip;
    };
    std::vector<Saved> saved;
};
DeviceContext* LookupDC(HDC hdc);
HDC MakeDC(HWND hwnd, DrawSurface* surface, bool memory);
void FreeDC(HDC hdc);

// Icons.
struct IconData {
    IconImage image;
};
IconData* LookupIcon(HICON icon);
HICON MakeIcon(const IconImage& image);
// The width and height stored in a PNG header; false when it is no PNG.
bool PngSize(const std::string& png, int* width, int* height);

// Geometry helpers.
RECT ClientRectOf(HWND hwnd);
POINT ClientOriginOnScreen(HWND hwnd);
// Sends WM_WINDOWPOSCHANGED for a window that went from `before` to `after`,
// adding SWP_NOMOVE or SWP_NOSIZE to `flags` for what stayed as it was.
void SendPosChanged(HWND hwnd, HWND insertAfter, const RECT& before, const RECT& after, UINT flags);

// Per-thread activation state.
struct ThreadUi {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};
ThreadUi& Ui();
HWND& ForegroundWindowSlot();

inline bool IsRectEmptyValue(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT UnionRects(const RECT& a, const RECT& b);
RECT IntersectRects(const RECT& a, const RECT& b);

}  // namespace afx::detail
