// The process-wide window table: classes, handles, parent links, remote windows.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>

#include "window_internal.h"

namespace win::detail {
namespace {

// Handle numbers start well above small integers and are never reused.
constexpr ULONGLONG kFirstHandle = 0x10000;

// The mutex guards every member and is not recursive. Find, FindClass and Unlink expect the caller
// to hold it, while LookupWindow and ChildrenOf take it themselves, so calling those two with the
// lock held would deadlock.
struct WindowTable {
    std::mutex mutex;
    // Handles only grow, so iteration goes from the oldest window to the newest, and FindWindow
    // returns the oldest match.
    std::map<ULONG_PTR, WindowRef> windows;  // by handle: creation order
    std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;  // by folded name
    ULONGLONG nextHandle = kFirstHandle;
    // Counts up and is not lowered when a class goes. RegisterClass refuses at 0xFFFF, which
    // leaves 16383 registrations (0xC000 to 0xFFFE) and keeps the counter from wrapping.
    ATOM nextAtom = 0xC000;
    RemoteWindowFinder finder;
};

WindowTable& Table() {
    // Never destroyed: other threads may look up handles while the process exits.
    static auto* table = new WindowTable;
    return *table;
}

// The text must not be null. The lambda takes unsigned char because tolower is undefined for
// negative char values, which bytes above 0x7F can be.
std::string Fold(const char* text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

ULONG_PTR Key(HWND hwnd) {
    return reinterpret_cast<ULONG_PTR>(hwnd);
}

// A class name argument may carry an atom number in place of an address, so this test must come
// before the pointer is read. Null passes as atom 0, which is why FindClass checks for null first.
bool IsAtom(LPCSTR name) {
    return reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF;
}

// With the table lock held.
WindowRef Find(WindowTable& table, HWND hwnd) {
    // A null handle is never in the map, since numbering starts at 0x10000. Callers can therefore
    // pass a window's empty parent link and simply get null back.
    auto it = table.windows.find(Key(hwnd));
    return it == table.windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowClass> FindClass(WindowTable& table, LPCSTR name) {
    if (name == nullptr) return nullptr;
    if (IsAtom(name)) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        // The map is keyed by folded name, so finding an atom takes a walk over the classes.
        for (auto& [key, cls] : table.classes) {
            if (cls->atom == atom) return cls;
        }
        return nullptr;
    }
    auto it = table.classes.find(Fold(name));
    return it == table.classes.end() ? nullptr : it->second;
}

// With the table lock held: removes the handle and unlinks it from its parent.
void Unlink(WindowTable& table, Window& window) {
    // Code that got a WindowRef earlier can still hold the window after the handle is gone. The
    // flag is how it finds out.
    window.alive.store(false);
    // This drops the table's reference to the window. The caller must hold one of its own, or the
    // uses of window below would touch freed memory.
    table.windows.erase(Key(window.handle));
    if (auto parent = Find(table, window.parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window.handle),
                       siblings.end());
    }
}

// Children and owned windows share the parent's children list, and only this style bit tells them
// apart.
bool IsChildStyle(const Window& window) {
    return (window.style.load() & WS_CHILD) != 0;
}

// Returns a copy, so the caller can run window procedures with no lock held while those procedures
// create or destroy windows and change the real list.
std::vector<HWND> ChildrenOf(HWND hwnd) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto window = Find(table, hwnd);
    return window ? window->children : std::vector<HWND>{};
}

// WM_DESTROY to the window, then to its children, depth first.
void SendDestroy(const WindowRef& window) {
    if (window->destroying || !window->alive.load()) return;
    // Set before the procedure runs: a DestroyWindow call from inside its WM_DESTROY handler then
    // returns at once and does not start a second round.
    window->destroying = true;
    CallProc(*window, WM_DESTROY, 0, 0);
    // The list is taken after the handler returns, so children it created are included and those
    // it destroyed are not. The lookup then skips a child that died while a sibling was being
    // handled.
    for (HWND child : ChildrenOf(window->handle)) {
        if (auto c = LookupWindow(child)) SendDestroy(c);
    }
}

// WM_NCDESTROY to the children, then to the window; each handle dies after it.
void FreeWindow(const WindowRef& window) {
    for (HWND child : ChildrenOf(window->handle)) {
        if (auto c = LookupWindow(child)) FreeWindow(c);
    }
    if (!window->alive.load()) return;
    CallProc(*window, WM_NCDESTROY, 0, 0);
    {
        // The lock covers only the unlinking. The handle is gone from the table before its queue
        // is purged, so no lookup finds the window once its messages and timers are being dropped.
        auto& table = Table();
        std::lock_guard lock(table.mutex);
        Unlink(table, *window);
    }
    // The queue is set here: DestroyWindow refuses remote windows, and a remote window cannot
    // become anyone's child.
    PurgeWindowFromQueue(*window->queue, window->handle);
}

// The size includes the terminator, and the result does not count it. "button" into a buffer of 4
// copies min(6, 3) = 3 characters, stores "but" and a zero, and returns 3. A size of 1 stores just
// the zero.
std::size_t CopyText(const std::string& text, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace

// Folds byte by byte as Fold does, so it agrees with the keys of the class map. The second string
// must not be null.
bool EqualsNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The reference keeps the Window object in memory, not the handle alive: another thread may
// destroy the window right after the lock is released. Callers that care check the alive flag.
WindowRef LookupWindow(HWND hwnd) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    return Find(table, hwnd);
}

WindowRef LookupOwnWindow(HWND hwnd) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote || window->threadId != CurrentThreadId()) return nullptr;
    return window;
}

std::vector<HWND> WindowAndDescendants(HWND hwnd) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    std::vector<HWND> result;
    if (!Find(table, hwnd)) return result;
    result.push_back(hwnd);
    // The result doubles as the work list, which gives breadth-first order: A with children B and
    // C, and D under B, yields A, B, C, D. The loop uses an index because insert may move the
    // vector's storage. Owned windows are included along with children.
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (auto window = Find(table, result[i])) {
            result.insert(result.end(), window->children.begin(), window->children.end());
        }
    }
    return result;
}

void KillWindowsOfQueue(const ThreadQueue* queue) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // Unlink erases from the map being walked, which would invalidate the loop's iterator, so the
    // windows are collected first. The vector also keeps them alive while they are unlinked.
    std::vector<WindowRef> doomed;
    for (auto& [key, window] : table.windows) {
        if (window->queue.get() == queue) doomed.push_back(window);
    }
    for (auto& window : doomed) Unlink(table, *window);
}

LRESULT CallProc(Window& window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Loaded once, so that a procedure swapped by another thread cannot change between the null
    // test and the call.
    WNDPROC proc = window.proc.load();
    return proc ? proc(window.handle, msg, wParam, lParam)
                : DefWindowProc(window.handle, msg, wParam, lParam);
}

HWND RegisterRemoteWindow(std::shared_ptr<RemoteWindow> remote) {
    if (!remote) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto window = std::make_shared<Window>();
    // A remote window has no class, queue or procedure, so functions that use those must test for
    // remote first.
    window->remote = std::move(remote);
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // Remote and local windows draw from one counter, so their handles cannot collide.
    window->handle = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(table.nextHandle++));
    table.windows.emplace(Key(window->handle), window);
    return window->handle;
}

BOOL UnregisterRemoteWindow(HWND hwnd) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto window = Find(table, hwnd);
    // Local windows are refused because they have to go through DestroyWindow, which sends their
    // messages and purges their queue.
    if (!window || !window->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Unlink(table, *window);
    return TRUE;
}

void SetRemoteWindowFinder(RemoteWindowFinder finder) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    table.finder = std::move(finder);
}

}  // namespace win::detail

using win::detail::LookupWindow;
using win::detail::Table;
using win::detail::WindowRef;

ATOM RegisterClass(const WNDCLASS* wc) {
    // The order of the tests matters: the name is read only once it is known to be neither null
    // nor an atom.
    if (wc == nullptr || wc->lpszClassName == nullptr || win::detail::IsAtom(wc->lpszClassName) ||
        *wc->lpszClassName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    // Names that differ only in case share a key: after "Edit", registering "EDIT" fails with
    // ERROR_CLASS_ALREADY_EXISTS.
    std::string folded = win::detail::Fold(wc->lpszClassName);
    if (table.classes.count(folded) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (table.nextAtom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto cls = std::make_shared<win::detail::WindowClass>();
    cls->name = wc->lpszClassName;
    // A null procedure is accepted; CallProc sends messages for such windows to DefWindowProc.
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->instance = wc->hInstance;
    cls->atom = table.nextAtom++;
    table.classes.emplace(std::move(folded), cls);
    return cls->atom;
}

// Takes a name or an atom and ignores the instance. The lock is held from the search to the erase,
// so no window of the class can be created in between.
BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto cls = win::detail::FindClass(table, className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [key, window] : table.windows) {
        if (window->windowClass == cls) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    // Folded again from the stored name, because the caller may have passed an atom, which is not
    // a key of the map.
    table.classes.erase(win::detail::Fold(cls->name.c_str()));
    return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, HINSTANCE instance,
                    LPVOID lpParam) {
    auto window = std::make_shared<win::detail::Window>();
    // The calling thread becomes the owner, and its queue is made here if it has none yet.
    window->queue = win::detail::CurrentQueueRef();
    window->threadId = window->queue->threadId;
    // HWND_MESSAGE is a marker and not a window, so the parent link stays null and this flag alone
    // records it. FindWindow skips such windows.
    window->messageOnly = parent == HWND_MESSAGE;
    window->instance = instance;
    window->style.store(static_cast<LONG_PTR>(style));
    window->exStyle.store(static_cast<LONG_PTR>(exStyle));
    window->controlId.store(static_cast<LONG_PTR>(id));
    window->text = windowName ? windowName : "";
    {
        // Everything that can fail is checked before a handle is given out, so an early return
        // leaves nothing in the table. The lock ends with this block, since the creation messages
        // below run the window procedure, which may call back into the table.
        auto& table = Table();
        std::lock_guard lock(table.mutex);
        window->windowClass = win::detail::FindClass(table, className);
        if (!window->windowClass) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        // Each window gets its own copy, so replacing it through SetWindowLongPtr affects this
        // window and no other of the class.
        window->proc.store(window->windowClass->proc);
        if (parent != nullptr && parent != HWND_MESSAGE) {
            auto parentWindow = win::detail::Find(table, parent);
            if (!parentWindow || parentWindow->remote) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // Keeping a family on one thread lets DestroyWindow call the procedures of all
            // descendants directly.
            if (parentWindow->threadId != window->threadId) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            // The link is stored whatever the style: it means parent with WS_CHILD and owner
            // without it.
            window->parent = parent;
        }
        window->handle = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(table.nextHandle++));
        if (window->parent) win::detail::Find(table, parent)->children.push_back(window->handle);
        table.windows.emplace(win::detail::Key(window->handle), window);
    }

    // Lives on this stack frame, so a procedure must not keep the pointer after the creation
    // messages return.
    CREATESTRUCT cs{};
    cs.lpCreateParams = lpParam;
    cs.hInstance = instance;
    cs.hMenu = id;
    cs.hwndParent = parent;
    cs.cy = height;
    cs.cx = width;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    const LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
    // Zero from WM_NCCREATE or -1 from WM_CREATE refuses the window, which is then destroyed with
    // the usual messages. The handler of WM_NCCREATE may itself have destroyed the window; the
    // alive test then skips WM_CREATE, and the return below gives null.
    if (!win::detail::CallProc(*window, WM_NCCREATE, 0, csParam) ||
        (window->alive.load() && win::detail::CallProc(*window, WM_CREATE, 0, csParam) == -1)) {
        DestroyWindow(window->handle);
        return nullptr;
    }
    return window->alive.load() ? window->handle : nullptr;
}

// Destruction runs in three steps: owned windows completely, then WM_DESTROY from the top down,
// then WM_NCDESTROY from the bottom up. For window A with child B the order is WM_DESTROY to A and
// B, then WM_NCDESTROY to B and A.
BOOL DestroyWindow(HWND hwnd) {
    auto window = LookupWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (window->remote || window->threadId != win::detail::CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->destroying) return TRUE;
    // Owned (non-child) windows go entirely before their owner.
    for (HWND dependent : win::detail::ChildrenOf(hwnd)) {
        auto owned = LookupWindow(dependent);
        if (owned && !win::detail::IsChildStyle(*owned)) DestroyWindow(dependent);
    }
    win::detail::SendDestroy(window);
    win::detail::FreeWindow(window);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return LookupWindow(hwnd) ? TRUE : FALSE;
}

// Returns the owner for a popup and the parent for a child. A window with neither style gets null
// even if it has an owner, and no error is set for it.
HWND GetParent(HWND hwnd) {
    auto window = LookupWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const LONG_PTR style = window->style.load();
    if ((style & (WS_CHILD | WS_POPUP)) == 0) return nullptr;
    std::lock_guard lock(Table().mutex);
    return window->parent;
}

// Climbs the parent links while the window has WS_CHILD, so an owned popup ends the search. With C
// in B in A, IsChild(A, C) first compares B, then A, and returns TRUE. A window is not its own
// child.
BOOL IsChild(HWND parent, HWND hwnd) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto window = win::detail::Find(table, hwnd);
    while (window && (window->style.load() & WS_CHILD) != 0 && window->parent) {
        if (window->parent == parent) return TRUE;
        window = win::detail::Find(table, window->parent);
    }
    return FALSE;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto window = win::detail::Find(table, hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Skips owned windows in the list. In [A, B, C] with B an owned popup, the window after A is
    // searched from index 1, passes B and gives C.
    auto firstChildFrom = [&](const std::vector<HWND>& list, std::size_t start) -> HWND {
        for (std::size_t i = start; i < list.size(); ++i) {
            auto w = win::detail::Find(table, list[i]);
            if (w && win::detail::IsChildStyle(*w)) return list[i];
        }
        return nullptr;
    };
    if (cmd == GW_CHILD) return firstChildFrom(window->children, 0);
    if (cmd == GW_HWNDNEXT) {
        auto parent = win::detail::Find(table, window->parent);
        if (!parent || !win::detail::IsChildStyle(*window)) return nullptr;
        const auto& siblings = parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), hwnd);
        if (it == siblings.end()) return nullptr;
        return firstChildFrom(siblings, static_cast<std::size_t>(it - siblings.begin()) + 1);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

UINT_PTR GetDlgCtrlID(HWND hwnd) {
    auto window = LookupWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<UINT_PTR>(window->controlId.load());
}

HWND GetDlgItem(HWND parent, int id) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto window = win::detail::Find(table, parent);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Looks at direct children only, in creation order, so the oldest one wins when an id is used
    // twice.
    for (HWND child : window->children) {
        auto c = win::detail::Find(table, child);
        if (c && win::detail::IsChildStyle(*c) && c->controlId.load() == id) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->proc.load());
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        // The parent link is guarded by the table lock, unlike the atomic fields around it.
        case GWLP_HWNDPARENT: {
            std::lock_guard lock(Table().mutex);
            return reinterpret_cast<LONG_PTR>(window->parent);
        }
        case GWLP_ID:
            return window->controlId.load();
        case GWL_STYLE:
            return window->style.load();
        case GWL_EXSTYLE:
            return window->exStyle.load();
        case GWLP_USERDATA:
            return window->userData.load();
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Zero is a valid previous value, so the error is cleared first to let the caller tell it from
    // a failure.
    SetLastError(ERROR_SUCCESS);
    switch (index) {
        case GWLP_WNDPROC:
            // The exchange returns the old procedure in the same step, ready to be passed to
            // CallWindowProc. The new one takes effect with the next message.
            return reinterpret_cast<LONG_PTR>(
                window->proc.exchange(reinterpret_cast<WNDPROC>(value)));
        case GWLP_ID:
            return window->controlId.exchange(value);
        // Changing WS_CHILD here turns a child into an owned window or back, for GetParent,
        // IsChild and DestroyWindow alike, while the parent link stays.
        case GWL_STYLE:
            return window->style.exchange(value);
        case GWL_EXSTYLE:
            return window->exStyle.exchange(value);
        case GWLP_USERDATA:
            return window->userData.exchange(value);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) {
        if (processId) *processId = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = static_cast<DWORD>(getpid());
    return window->threadId;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(win::detail::CopyText(window->windowClass->name, buffer, size));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The atomic update returns the style from before, so of two threads making the same change
    // only one sees a difference and sends WM_ENABLE.
    const LONG_PTR before = enable ? window->style.fetch_and(~static_cast<LONG_PTR>(WS_DISABLED))
                                   : window->style.fetch_or(WS_DISABLED);
    const bool wasDisabled = (before & WS_DISABLED) != 0;
    // Equal means nothing changed: enabling an enabled window compares false with false and
    // returns without a message.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return (window->style.load() & WS_DISABLED) == 0 ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Leaves an empty string if the window procedure writes nothing.
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    win::detail::RemoteWindowFinder finder;
    {
        auto& table = Table();
        std::lock_guard lock(table.mutex);
        for (auto& [key, window] : table.windows) {
            // This test also keeps remote windows, whose class is null, away from the class
            // comparisons below.
            if (window->remote || window->messageOnly || win::detail::IsChildStyle(*window)) {
                continue;
            }
            if (className) {
                if (win::detail::IsAtom(className)) {
                    if (window->windowClass->atom != reinterpret_cast<ULONG_PTR>(className)) {
                        continue;
                    }
                } else if (!win::detail::EqualsNoCase(window->windowClass->name, className)) {
                    continue;
                }
            }
            if (windowName && !win::detail::EqualsNoCase(window->text, windowName)) continue;
            return window->handle;
        }
        finder = table.finder;
    }
    // Called on a copy and after the lock is released, so the finder may itself register a remote
    // window, which takes that lock.
    return finder ? finder(className, windowName) : nullptr;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCCREATE:
            // CreateWindowEx reads zero as a refusal, so the default has to be TRUE. WM_CREATE
            // needs no case, because the zero at the end is not -1.
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SETTEXT: {
            auto window = LookupWindow(hwnd);
            if (!window) return FALSE;
            const char* text = reinterpret_cast<const char*>(lParam);
            std::lock_guard lock(Table().mutex);
            // The text is copied, so the sender's string has to last only until the message
            // returns.
            window->text = text ? text : "";
            return TRUE;
        }
        case WM_GETTEXT: {
            auto window = LookupWindow(hwnd);
            if (!window) return 0;
            std::lock_guard lock(Table().mutex);
            return static_cast<LRESULT>(win::detail::CopyText(
                window->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam)));
        }
        case WM_GETTEXTLENGTH: {
            auto window = LookupWindow(hwnd);
            if (!window) return 0;
            std::lock_guard lock(Table().mutex);
            // Does not count the terminator: a caller needs a buffer one larger to get the whole
            // text.
            return static_cast<LRESULT>(window->text.size());
        }
        default:
            return 0;
    }
}
