// The model of each window, the framework's window classes and the default
// procedure of the user interface.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "afx/backend.h"
#include "user_internal.h"

namespace afx::detail {
namespace {

// Keeps a model of each window beside the core window system and mirrors it to the user driver's
// native windows. WM_NCCREATE in UserDefWindowProc fills the model, chooses a native kind and
// creates the native window; text, font, enable and key messages reach the driver only once the
// model is marked native, and WM_NCDESTROY undoes it. One mutex guards the maps of windows and
// classes, but lookups return raw pointers after releasing it. A window pointer is good until
// Forget runs for its handle, a class pointer until AddClass replaces the record.
struct Models {
    std::mutex lock;
    std::unordered_map<HWND, std::unique_ptr<UserWindow>> windows;
    std::unordered_map<std::string, std::unique_ptr<ClassRecord>> classes;  // by folded name
};

// The object is allocated on first use and never deleted, so windows destroyed late in process
// exit can still reach their models.
Models& TheModels() {
    static auto* models = new Models;
    return *models;
}

// Both FindClass and AddClass fold their keys, so "Edit" and "EDIT" name one record. The lambda
// takes unsigned char because std::tolower is undefined for negative values of a plain char.
std::string Fold(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

UserWindow* Find(HWND hwnd) {
    auto& models = TheModels();
    std::lock_guard lock(models.lock);
    auto it = models.windows.find(hwnd);
    return it == models.windows.end() ? nullptr : it->second.get();
}

// Creates the model on demand, but only for a handle the core still knows. Find has released the
// mutex by the time it is taken again here, which matters because std::mutex is not recursive. The
// slot is tested again under the lock, since another thread may have filled it in between.
UserWindow* Ensure(HWND hwnd) {
    if (UserWindow* window = Find(hwnd)) return window;
    if (!::IsWindow(hwnd)) return nullptr;
    auto& models = TheModels();
    std::lock_guard lock(models.lock);
    auto& slot = models.windows[hwnd];
    if (!slot) {
        slot = std::make_unique<UserWindow>();
        slot->hwnd = hwnd;
    }
    return slot.get();
}

void Forget(HWND hwnd) {
    // Declared before the lock guard, so it is destroyed after it: the model's destructor runs
    // with the mutex already released.
    std::unique_ptr<UserWindow> gone;
    auto& models = TheModels();
    std::lock_guard lock(models.lock);
    auto it = models.windows.find(hwnd);
    if (it != models.windows.end()) {
        gone = std::move(it->second);
        models.windows.erase(it);
    }
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

DWORD ExStyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
}

// Clearing comes before setting, so a bit named in both masks ends up set. With style 0x6, clear
// 0x2 and set 0x1 the result is 0x5. StyleChanged is not called here; a caller that wants the
// driver told does that separately.
void SetStyleBits(HWND hwnd, DWORD set, DWORD clear) {
    const DWORD style = (StyleOf(hwnd) & ~clear) | set;
    SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
}

void SetExStyleBits(HWND hwnd, DWORD set, DWORD clear) {
    const DWORD style = (ExStyleOf(hwnd) & ~clear) | set;
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(style));
}

// Reads both styles back from the window, so it has to run after the new value is stored. Windows
// without a native counterpart are skipped.
void StyleChanged(HWND hwnd) {
    const UserWindow* window = Find(hwnd);
    if (window != nullptr && window->native) {
        afx::AfxUserDriver().SetStyle(hwnd, StyleOf(hwnd), ExStyleOf(hwnd));
    }
}

// Judged by the absence of WS_CHILD alone, so an owned popup counts as top level too.
bool IsTopLevel(HWND hwnd) {
    return (StyleOf(hwnd) & WS_CHILD) == 0;
}

std::string ClassNameOf(HWND hwnd) {
    // Zero-filled, so a failed GetClassName yields an empty string; names are cut at 127
    // characters.
    char name[128] = {};
    GetClassName(hwnd, name, sizeof name);
    return name;
}

// The buffer has one extra character for the terminator, which the final resize removes. For "abc"
// the length is 3, the buffer 4 and the result 3 again. Resizing to the copied count also covers
// text that shrank between the two calls, and a negative count becomes an empty string.
std::string TextOf(HWND hwnd) {
    const int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(std::max(0, length)) + 1, '\0');
    const int copied = GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(0, copied)));
    return text;
}

ClassRecord* FindClass(const std::string& name) {
    auto& models = TheModels();
    std::lock_guard lock(models.lock);
    auto it = models.classes.find(Fold(name));
    return it == models.classes.end() ? nullptr : it->second.get();
}

// Registering a name again replaces the old record, so pointers FindClass gave out earlier for
// that name are no longer valid. The caller's record is copied.
ClassRecord* AddClass(const ClassRecord& record) {
    auto& models = TheModels();
    std::lock_guard lock(models.lock);
    auto& slot = models.classes[Fold(record.name)];
    slot = std::make_unique<ClassRecord>(record);
    return slot.get();
}

// The order of the tests decides. A message-only window has no native counterpart, whatever its
// class; then a kind set on the class record wins; only then does WS_CHILD choose between TopLevel
// and Pane. The web view class relies on the second step to get Browser although its windows are
// children.
NativeKind KindFor(HWND hwnd) {
    if (GetWindowLongPtr(hwnd, GWLP_HWNDPARENT) == reinterpret_cast<LONG_PTR>(HWND_MESSAGE)) {
        return NativeKind::None;
    }
    if (ClassRecord* record = FindClass(ClassNameOf(hwnd))) {
        if (record->kind != NativeKind::None) return record->kind;
    }
    return IsTopLevel(hwnd) ? NativeKind::TopLevel : NativeKind::Pane;
}

void OnNcCreate(HWND hwnd, const CREATESTRUCT* cs) {
    if (cs == nullptr || cs->hwndParent == HWND_MESSAGE) return;
    UserWindow* window = Ensure(hwnd);
    if (window == nullptr) return;
    const bool child = (cs->style & WS_CHILD) != 0;
    // CW_USEDEFAULT is a marker with a huge negative value, so it must be replaced before it
    // enters the sums for the rectangle. A top-level window with all four defaults gets {0, 0,
    // 320, 240}; a child gets an empty rectangle at the origin. Negative sizes are raised to 0.
    const int x = cs->x == CW_USEDEFAULT ? 0 : cs->x;
    const int y = cs->y == CW_USEDEFAULT ? 0 : cs->y;
    const int cx = cs->cx == CW_USEDEFAULT ? (child ? 0 : 320) : std::max(0, cs->cx);
    const int cy = cs->cy == CW_USEDEFAULT ? (child ? 0 : 240) : std::max(0, cs->cy);
    window->rect = RECT{x, y, x + cx, y + cy};
    window->kind = KindFor(hwnd);
    // The low style bits mean different things to different control classes, so ES_MULTILINE
    // counts only once the kind is known to be Edit.
    if ((cs->style & ES_MULTILINE) != 0 && window->kind == NativeKind::Edit) {
        window->control.multiLine = true;
    }
    if (window->kind == NativeKind::Edit) {
        window->control.readOnly = (cs->style & ES_READONLY) != 0;
        window->control.password = (cs->style & ES_PASSWORD) != 0;
        window->control.text = cs->lpszName != nullptr ? cs->lpszName : "";
    }
    // A window of kind None keeps its model but gets no native window and is not marked native, so
    // later changes are not mirrored.
    if (window->kind == NativeKind::None) return;
    NativeWindowInit init;
    init.kind = window->kind;
    init.parent = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, GWLP_HWNDPARENT));
    init.style = static_cast<DWORD>(cs->style);
    init.exStyle = cs->dwExStyle;
    init.rect = window->rect;
    init.text = cs->lpszName != nullptr ? cs->lpszName : "";
    AfxUserDriver().CreateWindow(hwnd, init);
    // Must be set before PushControlState, which returns at once for a window that is not native.
    window->native = true;
    if (window->kind != NativeKind::TopLevel && window->kind != NativeKind::Pane) {
        PushControlState(hwnd);
    }
    // Creation passes the styles on, but the enabled and visible states are applied by separate
    // calls once the window exists. Disabling comes first, so a disabled window is not shown
    // enabled for a moment.
    if ((cs->style & WS_DISABLED) != 0) AfxUserDriver().EnableWindow(hwnd, false);
    if ((cs->style & WS_VISIBLE) != 0) AfxUserDriver().ShowWindow(hwnd, true, false);
}

// The native window goes first, while the model still says whether there is one; Forget comes last
// because it frees the object that window points to. Focus, active and capture are cleared for the
// calling thread only, the foreground slot for the process.
void OnNcDestroy(HWND hwnd) {
    UserWindow* window = Find(hwnd);
    if (window != nullptr && window->native) AfxUserDriver().DestroyWindow(hwnd);
    ThreadUi& ui = Ui();
    if (ui.focus == hwnd) ui.focus = nullptr;
    if (ui.active == hwnd) ui.active = nullptr;
    if (ui.capture == hwnd) ui.capture = nullptr;
    if (ForegroundWindowSlot() == hwnd) ForegroundWindowSlot() = nullptr;
    Forget(hwnd);
}

// Sends the whole control state rather than a difference, so callers change the model first and
// then call this.
void PushControlState(HWND hwnd) {
    UserWindow* window = Find(hwnd);
    if (window == nullptr || !window->native) return;
    AfxUserDriver().UpdateControl(hwnd, window->control);
}

// Each thread has its own focus, active and capture windows, created on the thread's first call.
ThreadUi& Ui() {
    thread_local ThreadUi ui;
    return ui;
}

// Returns a reference so that callers both read and assign through it, as OnNcDestroy does. Unlike
// Ui(), the slot is shared by the threads.
HWND& ForegroundWindowSlot() {
    static HWND foreground = nullptr;
    return foreground;
}

// An empty rectangle adds nothing. Without these tests {0, 0, 0, 0} joined with {10, 10, 20, 20}
// would stretch to the origin instead of giving the second rectangle.
RECT UnionRects(const RECT& a, const RECT& b) {
    if (IsRectEmptyValue(a)) return b;
    if (IsRectEmptyValue(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give crossed edges: {0, 0, 10, 10} and {20, 0, 30, 10} yield
    // left 20 and right 10. Those are turned into the plain zero rectangle.
    if (IsRectEmptyValue(r)) return RECT{0, 0, 0, 0};
    return r;
}

}  // namespace afx::detail

using afx::detail::ClassRecord;

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASS core{};
    core.style = wc->style;
    core.lpfnWndProc = wc->lpfnWndProc;
    core.hInstance = wc->hInstance;
    core.lpszClassName = wc->lpszClassName;
    // The core class receives four fields; icon and background live only in the record, which is
    // what the functions below read. The record is added after the core accepts the class, so a
    // refused registration leaves an existing record alone.
    const ATOM atom = RegisterClass(&core);
    if (atom == 0) return 0;
    ClassRecord record;
    record.name = wc->lpszClassName;
    record.style = wc->style;
    record.proc = wc->lpfnWndProc;
    record.icon = wc->hIcon;
    record.background = wc->hbrBackground;
    afx::detail::AddClass(record);
    return atom;
}

BOOL GetClassInfoEx(HINSTANCE, LPCSTR className, WNDCLASSEX* wc) {
    if (className == nullptr || wc == nullptr) return FALSE;
    ClassRecord* record = afx::detail::FindClass(className);
    if (record == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSEX{};
    wc->style = record->style;
    // For a class made by AfxRegisterClass this is the procedure its caller asked for, not the
    // framework's thunk, because that function rewrites the record.
    wc->lpfnWndProc = record->proc;
    wc->hIcon = record->icon;
    wc->hbrBackground = record->background;
    wc->lpszClassName = className;
    return TRUE;
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    ClassRecord* record = afx::detail::FindClass(afx::detail::ClassNameOf(hwnd));
    if (record == nullptr) return 0;
    switch (index) {
        case GCL_STYLE:
            return record->style;
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(record->icon);
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(record->background);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

// The record belongs to the class, so a new value applies to all windows of that class and not
// just to hwnd. Nothing is repainted here. A return of 0 can mean an unknown class, a bad index or
// a previous value of 0.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    ClassRecord* record = afx::detail::FindClass(afx::detail::ClassNameOf(hwnd));
    if (record == nullptr) return 0;
    ULONG_PTR previous = 0;
    switch (index) {
        case GCL_STYLE:
            previous = record->style;
            record->style = static_cast<UINT>(value);
            return previous;
        case GCLP_HICON:
            previous = reinterpret_cast<ULONG_PTR>(record->icon);
            record->icon = reinterpret_cast<HICON>(value);
            return previous;
        case GCLP_HBRBACKGROUND:
            previous = reinterpret_cast<ULONG_PTR>(record->background);
            record->background = reinterpret_cast<HBRUSH>(value);
            return previous;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

namespace {

// A class background may be a real brush or a system colour number plus one; the offset keeps
// colour 0 apart from "no brush". CView registers COLOR_WINDOW + 1, which is 6, so value 6 becomes
// GetSysColorBrush(5).
HBRUSH ClassBackground(HWND hwnd) {
    ClassRecord* record = afx::detail::FindClass(afx::detail::ClassNameOf(hwnd));
    if (record == nullptr || record->background == nullptr) return nullptr;
    const auto value = reinterpret_cast<ULONG_PTR>(record->background);
    if (value <= 32) return GetSysColorBrush(static_cast<int>(value) - 1);  // COLOR_* + 1
    return record->background;
}

}  // namespace

// Stands in for the core's DefWindowProc wherever the framework would call it; a window that
// bypasses it gets no model and no native window.
LRESULT UserDefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace afx::detail;
    using afx::AfxUserDriver;
    switch (msg) {
        case WM_NCCREATE:
            // The model and native window are built before the core's own handling, whose result
            // decides whether creation goes on.
            OnNcCreate(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
            return DefWindowProc(hwnd, msg, wParam, lParam);
        case WM_NCDESTROY:
            OnNcDestroy(hwnd);
            return 0;
        case WM_SETTEXT: {
            // The core stores the text first; the driver and the repaint follow, so painting sees
            // the new text.
            const LRESULT result = DefWindowProc(hwnd, msg, wParam, lParam);
            UserWindow* window = Find(hwnd);
            if (window != nullptr && window->native) {
                AfxUserDriver().SetWindowText(hwnd, reinterpret_cast<LPCSTR>(lParam));
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return result;
        }
        case WM_SETFONT: {
            // Ensure rather than Find: a font may be set on a window that has no model yet, and it
            // should be remembered. WM_GETFONT only looks, so asking creates nothing.
            UserWindow* window = Ensure(hwnd);
            if (window == nullptr) return 0;
            window->font = reinterpret_cast<HFONT>(wParam);
            if (window->native) AfxUserDriver().SetFont(hwnd, ResolveFont(window->font));
            if (LOWORD(lParam) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_GETFONT: {
            UserWindow* window = Find(hwnd);
            return window != nullptr ? reinterpret_cast<LRESULT>(window->font) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The empty pair validates the update region; without it the window would go on
            // receiving WM_PAINT.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = ClassBackground(hwnd);
            // Returning 0 reports that the background was not erased, 1 that it was.
            if (brush == nullptr) return 0;
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself, so they are masked off:
            // 0xF063 is matched as SC_CLOSE, 0xF060.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    // Closing goes through WM_CLOSE, so the window's own handler can still refuse.
                    SendMessage(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    return 0;
                default:
                    return 0;
            }
        // WM_MOVE and WM_SIZE are produced here, so a window that handles this message without
        // passing it on does not receive them from this path. A move with SWP_NOSIZE sends WM_MOVE
        // alone.
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (pos == nullptr) return 0;
            if ((pos->flags & SWP_NOMOVE) == 0) {
                SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
            }
            if ((pos->flags & SWP_NOSIZE) == 0) {
                SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
            }
            return 0;
        }
        case WM_ENABLE: {
            UserWindow* window = Find(hwnd);
            if (window != nullptr && window->native) {
                AfxUserDriver().EnableWindow(hwnd, wParam != 0);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            // Nothing took the key before it came here: a native control types it.
            const UserWindow* window = Find(hwnd);
            if (window != nullptr && window->native) {
                AfxUserDriver().DeliverKey(hwnd, msg, wParam, lParam);
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return 1;  // MA_ACTIVATE
        case WM_POWERBROADCAST:
            return TRUE;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
