// Windows bound to CWnd objects and the dispatch of their messages.
#include "afx/wnd.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "afx/app.h"
#include "afx/dc.h"
#include "afx/frame.h"
#include "afx/menu.h"
#include "afx/wndmacros.h"
#include "user_internal.h"

namespace {

// Binds CWnd objects to window handles and routes each window's messages to them. CreateEx leaves
// the object in a thread-local hook; the first matching window to receive a message is bound and
// gets AfxWndProc as its procedure. From there a message passes through WindowProc and OnWndMsg to
// a message map, and what stays unhandled goes to the procedure the window had before. A
// thread-local stack of current messages lets Default and ReflectLastMsg find the message being
// handled. One mutex guards both permanent bindings and temporary wrappers.
struct HandleMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> windows;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

// Allocated once and never deleted, so a CWnd destroyed during process exit can still unbind
// itself.
HandleMap& Permanent() {
    static HandleMap* map = new HandleMap;
    return *map;
}

// Overwrites an existing entry; AfxHookCreation and Attach both check first that the handle is not
// yet bound.
void Bind(HWND hWnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(Permanent().lock);
    Permanent().windows[hWnd] = wnd;
}

void Unbind(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Permanent().lock);
    Permanent().windows.erase(hWnd);
}

// The CWnd whose window is being created on this thread: it is bound to the
// first window of the expected class and parent.
struct CreationHook {
    CWnd* wnd = nullptr;
    // Empty means that a window of whatever class may match.
    std::string className;
    HWND parent = nullptr;
};
thread_local CreationHook t_hook;

// The message each CWnd on this thread is handling, innermost last.
thread_local std::vector<MSG> t_current;

// Records what the update handlers decide for a command about to run.
class CTestCmdUI : public CCmdUI {
public:
    // Keeps the answer in this object, where OnCommand reads it, instead of changing a menu item
    // or control.
    void Enable(BOOL bOn) override {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // An update handler may also set a check mark or text in the same call; for a command about to
    // run these are ignored.
    void SetCheck(int) override {}
    void SetText(LPCTSTR) override {}

    BOOL m_bEnabled = TRUE;
};

// The sizes are compared first, so std::equal cannot read past the end of b.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Temporary CWnd objects of windows that died are dropped.
void PurgeTemporaries() {
    // Declared outside the locked block, so the dropped objects are destroyed after the mutex is
    // released; the CWnd destructor can itself need that mutex.
    std::vector<std::unique_ptr<CWnd>> dead;
    {
        std::lock_guard<std::mutex> lock(Permanent().lock);
        auto& temp = Permanent().temporary;
        for (auto it = temp.begin(); it != temp.end();) {
            if (!IsWindow(it->first)) {
                // With no handle left, the destructor has no window to destroy or unbind.
                it->second->m_hWnd = nullptr;
                dead.push_back(std::move(it->second));
                it = temp.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace

void AfxHookWindowCreate(CWnd* pWnd, LPCTSTR lpszClassName, HWND hWndParent) {
    // A class can be given as an atom, a value below 0x10000 with no string behind it. The shift
    // by 16 then gives 0 and the name is stored empty, which matches by parent alone.
    t_hook.wnd = pWnd;
    t_hook.className =
        lpszClassName != nullptr && (reinterpret_cast<ULONG_PTR>(lpszClassName) >> 16) != 0
            ? lpszClassName
            : "";
    t_hook.parent = hWndParent;
}

void AfxUnhookWindowCreate() {
    t_hook = CreationHook{};
}

// Binds the hooked CWnd to hWnd if class and parent fit. A window that does not fit leaves the
// hook in place, so one created on the way does not take the object meant for another. Returns
// TRUE only when the binding was made.
BOOL AfxHookCreation(HWND hWnd, WNDPROC classProc) {
    CWnd* wnd = t_hook.wnd;
    if (wnd == nullptr || CWnd::FromHandlePermanent(hWnd) != nullptr) return FALSE;
    if (!t_hook.className.empty() &&
        !SameNoCase(t_hook.className, afx::detail::ClassNameOf(hWnd))) {
        return FALSE;
    }
    HWND parent = reinterpret_cast<HWND>(GetWindowLongPtr(hWnd, GWLP_HWNDPARENT));
    if (parent != t_hook.parent) return FALSE;
    // The hook is cleared before anything else happens, so windows created from now on cannot
    // claim the same object. CreateEx also reads the empty hook as the sign that binding worked.
    AfxUnhookWindowCreate();
    wnd->m_hWnd = hWnd;
    Bind(hWnd, wnd);
    // Later messages go straight to AfxWndProc. The class procedure becomes the fallback, with the
    // core's DefWindowProc exchanged for UserDefWindowProc so that the window model and native
    // window are kept up.
    SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
    wnd->m_pfnSuper = classProc == &::DefWindowProc ? &UserDefWindowProc : classProc;
    return TRUE;
}

namespace {

// The procedure of classes registered through the framework: a window bound at
// creation goes to its CWnd; others get the procedure the class was made with.
LRESULT FrameworkClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    afx::detail::ClassRecord* record = afx::detail::FindClass(afx::detail::ClassNameOf(hWnd));
    WNDPROC original = record != nullptr ? record->proc : nullptr;
    if (original == nullptr || original == &::DefWindowProc) original = &UserDefWindowProc;
    // The first message of a window being created is normally the one that binds it, and it is
    // dispatched to the CWnd at once so that it is not lost. Windows with no hook waiting run on
    // the original procedure.
    if (AfxHookCreation(hWnd, original)) return CWnd::AfxWndProc(hWnd, message, wParam, lParam);
    return CallWindowProc(original, hWnd, message, wParam, lParam);
}

}  // namespace

BOOL AfxRegisterClass(WNDCLASSEX* lpWndClass) {
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr) return FALSE;
    // A known name counts as success without comparing the two definitions; the first registration
    // stands.
    if (afx::detail::FindClass(lpWndClass->lpszClassName) != nullptr) return TRUE;
    WNDCLASSEX wc = *lpWndClass;
    const WNDPROC original = wc.lpfnWndProc;
    // Work is done on a copy, so the caller's structure keeps its own procedure. The core gets the
    // thunk, but the record must end with the original: were the thunk left in the record,
    // FrameworkClassProc would call itself without end.
    wc.lpfnWndProc = &FrameworkClassProc;
    if (RegisterClassEx(&wc) == 0) return FALSE;
    // Keep the procedure the caller asked for; windows reach it through the thunk.
    afx::detail::FindClass(wc.lpszClassName)->proc = original;
    return TRUE;
}

// Builds the class name from style, brush and icon, so equal requests share one class; style 8
// gives a name starting with "Afx:8:". The cursor takes no part, so requests that differ only in
// the cursor share a class as well.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR, HBRUSH hbrBackground, HICON hIcon) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::string>* names =
        new std::unordered_map<std::string, std::string>;
    char key[96];
    snprintf(key, sizeof key, "Afx:%x:%p:%p", nClassStyle, static_cast<void*>(hbrBackground),
             static_cast<void*>(hIcon));
    std::lock_guard<std::mutex> guard(lock);
    auto it = names->find(key);
    if (it != names->end()) return it->second.c_str();
    WNDCLASSEX wc{};
    wc.style = nClassStyle;
    wc.lpfnWndProc = &::DefWindowProc;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = key;
    AfxRegisterClass(&wc);
    // The stored copy is returned because key is a local buffer. The map is not deleted and
    // unordered_map does not move its elements on growth, so the pointer stays valid.
    return names->emplace(key, key).first->second.c_str();
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Destroys the window only when this object is its permanent CWnd; a temporary wrapper goes away
// without touching it. DestroyWindow normally comes back through AfxWndProc, which unbinds and
// clears m_hWnd. By then the derived parts are gone, so the virtual calls made on the way reach
// CWnd's own versions, and a derived PostNcDestroy that deletes the object is not run a second
// time.
CWnd::~CWnd() {
    if (m_hWnd != nullptr) {
        if (IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) {
            ::DestroyWindow(m_hWnd);
        }
        if (m_hWnd != nullptr) {
            // Only the owner of the binding removes it; a wrapper over the same handle must leave
            // the permanent entry alone.
            if (FromHandlePermanent(m_hWnd) == this) Unbind(m_hWnd);
            m_hWnd = nullptr;
        }
    }
    // Without this the thread's hook would go on pointing at a dead object.
    if (t_hook.wnd == this) AfxUnhookWindowCreate();
}

// The static is initialised once, so the class is registered on the first call and the same
// address comes back each time; CView::PreCreateWindow compares against that address.
LPCTSTR CWnd::AfxWndClassName() {
    static const char* const name = [] {
        WNDCLASSEX wc{};
        wc.lpfnWndProc = &::DefWindowProc;
        wc.lpszClassName = "AfxWnd";
        AfxRegisterClass(&wc);
        return "AfxWnd";
    }();
    return name;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, UINT_PTR nID,
                    LPVOID lpParam) {
    if (m_hWnd != nullptr) {
        return FALSE;
    }
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName != nullptr ? lpszClassName : AfxWndClassName();
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nID;
    cs.lpCreateParams = lpParam;
    // PreCreateWindow may change any field, so the hook below is set afterwards, from the final
    // class and parent. A FALSE return stops creation with nothing to undo.
    if (!PreCreateWindow(cs)) {
        return FALSE;
    }
    AfxHookWindowCreate(this, cs.lpszClass, cs.hwndParent);
    HWND hWnd =
        CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x,
                       cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, nullptr, cs.lpCreateParams);
    // Has to be read before the hook is cleared on the next line: AfxHookCreation empties it when
    // it binds, so an empty hook means the object has its window.
    const bool hooked = t_hook.wnd == nullptr;
    AfxUnhookWindowCreate();
    if (hWnd == nullptr) {
        if (m_hWnd != nullptr) {  // bound, then destroyed during creation
            Unbind(m_hWnd);
            m_hWnd = nullptr;
        }
        return FALSE;
    }
    if (!hooked) {
        // A class of the core alone: the CWnd takes over after creation.
        return SubclassWindow(hWnd);
    }
    return TRUE;
}

// Turns the corners into position and size: {10, 20, 110, 70} gives a window of 100 by 50 at (10,
// 20). WS_CHILD is always added, so top-level windows have to go through CreateEx.
BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    (pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr), nID, lpParam);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

void CWnd::PreSubclassWindow() {}

// Allows one object per handle and one handle per object. It only records the binding: the window
// procedure is unchanged, so messages do not reach the CWnd until SubclassWindow replaces it.
BOOL CWnd::Attach(HWND hWnd) {
    if (m_hWnd != nullptr || hWnd == nullptr || FromHandlePermanent(hWnd) != nullptr) {
        return FALSE;
    }
    m_hWnd = hWnd;
    Bind(hWnd, this);
    return TRUE;
}

// Leaves the window procedure as it is. For a subclassed window UnsubclassWindow puts the old
// procedure back first.
HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr) {
        Unbind(hWnd);
    }
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!IsWindow(hWnd) || !Attach(hWnd)) {
        return FALSE;
    }
    // At this point m_hWnd is valid but messages still go to the old procedure, so an override can
    // prepare the window before it receives any.
    PreSubclassWindow();
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
    if (previous == &::DefWindowProc) previous = &UserDefWindowProc;
    // If AfxWndProc was already installed it must not become the fallback, or DefWindowProc would
    // send each unhandled message back into it.
    if (previous != &CWnd::AfxWndProc) {
        m_pfnSuper = previous;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == nullptr) return FALSE;
    HWND hWnd = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return hWnd != nullptr && SubclassWindow(hWnd);
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd != nullptr && m_pfnSuper != nullptr) {
        // The old procedure returns before the binding is dropped, so no message arrives at
        // AfxWndProc with its object already missing.
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr && ::DestroyWindow(m_hWnd);
}

// Finds objects bound by creation or Attach, not temporary wrappers, so a non-null result is an
// object that a caller made.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Permanent().lock);
    auto it = Permanent().windows.find(hWnd);
    return it == Permanent().windows.end() ? nullptr : it->second;
}

// Gives a permanent object if there is one, otherwise a temporary wrapper owned by the map. A
// wrapper may be freed by a later FromHandle call once its window has died, so callers should not
// keep the pointer. Null and dead handles give null.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == nullptr) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hWnd)) return wnd;
    // Must come before the lock below, because it takes the same non-recursive mutex.
    PurgeTemporaries();
    if (!IsWindow(hWnd)) return nullptr;
    std::lock_guard<std::mutex> lock(Permanent().lock);
    auto& slot = Permanent().temporary[hWnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hWnd;
    }
    return slot.get();
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// Each child gets the message before its own descendants do. With bOnlyPerm, children without a
// permanent CWnd are passed over, yet the walk still goes down through them when bDeep is set.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                    BOOL bOnlyPerm) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (CWnd* wnd = FromHandlePermanent(child)) {
            wnd->SendMessage(message, wParam, lParam);
        } else if (!bOnlyPerm) {
            ::SendMessage(child, message, wParam, lParam);
        }
        if (bDeep && ::GetWindow(child, GW_CHILD) != nullptr) {
            // A local CWnd borrows the child's handle just for the recursion. It is not bound, and
            // the handle is taken back afterwards so that the destructor finds nothing to do.
            CWnd temp;
            temp.m_hWnd = child;
            temp.SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
            temp.m_hWnd = nullptr;
        }
    }
}

LRESULT CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hWnd);
    // Covers a window that already has this procedure but no object yet. One that stays unbound
    // gets default processing.
    if (wnd == nullptr && AfxHookCreation(hWnd, &UserDefWindowProc)) {
        wnd = FromHandlePermanent(hWnd);
    }
    if (wnd == nullptr) {
        return UserDefWindowProc(hWnd, message, wParam, lParam);
    }
    // Pushed for the length of the call, so Default and ReflectLastMsg see this message. A message
    // sent from inside a handler is pushed on top and removed again before the outer one
    // continues.
    t_current.push_back(MSG{hWnd, message, wParam, lParam, 0, {0, 0}});
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    t_current.pop_back();
    // WM_NCDESTROY is the last message of a window. The handle is compared because a handler may
    // have detached the object meanwhile.
    if (message == WM_NCDESTROY && wnd->m_hWnd == hWnd) {
        // The main window gone ends the application's message loop.
        CWinApp* app = AfxGetApp();
        if (app != nullptr && app->m_pMainWnd == wnd) {
            app->m_pMainWnd = nullptr;
            PostQuitMessage(0);
        }
        // Binding, handle and fallback are cleared before PostNcDestroy, since an override may
        // delete the object, as CView does. Nothing after that call uses wnd.
        Unbind(hWnd);
        wnd->m_hWnd = nullptr;
        wnd->m_pfnSuper = nullptr;
        wnd->PostNcDestroy();
    }
    return result;
}

// A message declined by OnWndMsg goes on to the earlier procedure, whose result is then returned.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

// WM_COMMAND and WM_NOTIFY are routed by id and code, so they do not go through FindMessageEntry;
// other messages look for a map entry. The result is written only when the message was handled.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    BOOL handled = FALSE;
    if (message == WM_COMMAND) {
        handled = OnCommand(wParam, lParam);
        result = handled ? 1 : 0;
    } else if (message == WM_NOTIFY) {
        handled = lParam != 0 && OnNotify(wParam, lParam, &result);
    } else if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message)) {
        AFX_MSGCALL call{0, 0, nullptr, wParam, lParam, &result};
        // An entry can still decline by returning FALSE, in which case default processing follows.
        handled = entry->pfn(this, call);
    } else if (message == WM_DRAWITEM && lParam != 0) {
        // Reached only when the map has no entry for WM_DRAWITEM; the control is then offered the
        // chance to draw itself.
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        handled = ReflectLastMsg(item->hwndItem, &result);
    }
    if (handled && pResult != nullptr) {
        *pResult = result;
    }
    return handled;
}

// A zero lParam marks a command, any other value is the handle of the control that sent a
// notification. With wParam 0x00010064 and lParam 0 the id is 100, and the 1 in the high word, the
// mark of an accelerator, is replaced by CN_COMMAND so that menu and accelerator reach the same
// handler.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    if (lParam == 0) {
        // A command (menu, accelerator, posted id): it runs only while enabled.
        if (nID == 0) {
            return FALSE;
        }
        CTestCmdUI state;
        state.m_nID = nID;
        // Asks the update handlers at the moment of use. If none answers, m_bEnabled keeps its
        // initial TRUE and the command runs.
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled) {
            return FALSE;
        }
        nCode = CN_COMMAND;
    } else if (ReflectLastMsg(reinterpret_cast<HWND>(lParam))) {
        return TRUE;  // the control handled its own notification
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// The control that sent the notification is asked first; only if it declines does this window
// route it by id and code. A notification coming from this window itself is not reflected, which
// would only hand it back.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr) {
        return FALSE;
    }
    if (header->hwndFrom != nullptr && header->hwndFrom != m_hWnd &&
        ReflectLastMsg(header->hwndFrom, pResult)) {
        return TRUE;
    }
    AFX_NOTIFY notify{pResult, header};
    return OnCmdMsg(static_cast<UINT>(header->idFrom), CN_NOTIFY(header->code), &notify, nullptr);
}

// Runs in the control's own object when the parent reflects a message. The id is 0 because the
// control is the target itself. The notification code sits in the low word and the reflected
// message number in the high word, so these entries cannot be mistaken for ordinary commands.
// WM_COMMAND and WM_NOTIFY are routed; others return FALSE.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        return OnCmdMsg(0, MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND), nullptr,
                        nullptr);
    }
    if (message == WM_NOTIFY && lParam != 0) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        AFX_NOTIFY notify{pResult, header};
        // Only the low 16 bits of the code fit: NM_CLICK, which is -2, becomes 0xFFFE.
        return OnCmdMsg(0, MAKELONG(header->code, WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    return FALSE;
}

// Hands the message this thread is handling to the child's object, so it has to be called from
// inside the parent's handler. Children without a permanent CWnd are not asked. When the caller
// wants no result, a local one is supplied so that OnChildNotify has somewhere to write.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    if (t_current.empty()) return FALSE;
    CWnd* child = FromHandlePermanent(hWndChild);
    if (child == nullptr) return FALSE;
    const MSG& msg = t_current.back();
    LRESULT ignored = 0;
    return child->OnChildNotify(msg.message, msg.wParam, msg.lParam,
                                pResult != nullptr ? pResult : &ignored);
}

// The fallback is null for an object that was only attached, as it is for a temporary wrapper;
// default processing is then done directly.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) {
        return CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return UserDefWindowProc(m_hWnd, message, wParam, lParam);
}

// Sends the current message on with its original parameters, so changes a handler made to its own
// copies of the arguments do not count. Outside of message handling it returns 0.
LRESULT CWnd::Default() {
    if (t_current.empty()) return 0;
    const MSG msg = t_current.back();
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CWnd::PostNcDestroy() {}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT) {
    AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle());
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

// Bits are removed before others are added, so one named in both stays set. FALSE means the style
// was already as asked, and then nothing is stored or repainted.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style) return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // StyleChanged reads the style back from the window, so it comes after the store.
    afx::detail::StyleChanged(m_hWnd);
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; the call only
    // carries the caller's extra flags, such as SWP_FRAMECHANGED.
    if (nFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    Invalidate();
    return TRUE;
}

// Works as ModifyStyle does on the extended style, but does not invalidate the window itself.
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    const DWORD style = GetExStyle();
    const DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style) return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    afx::detail::StyleChanged(m_hWnd);
    if (nFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

// An owner set by SetOwner takes precedence over the parent. If that window has died, the result
// is null and not the parent.
CWnd* CWnd::GetOwner() const {
    if (m_hWndOwner != nullptr) return FromHandle(m_hWndOwner);
    return GetParent();
}

void CWnd::SetOwner(CWnd* pOwnerWnd) {
    // Keeps the handle, not the object. An owner without a window at this moment is stored as
    // null, and GetOwner falls back to the parent.
    m_hWndOwner = pOwnerWnd != nullptr ? pOwnerWnd->m_hWnd : nullptr;
}

// Climbs the parents to the nearest bound frame. The frame test comes before the top-level test,
// so a top-level frame is found, while the search does not go on from a popup to its owner.
CFrameWnd* CWnd::GetParentFrame() const {
    for (HWND parent = ::GetParent(m_hWnd); parent != nullptr; parent = ::GetParent(parent)) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(parent))) return frame;
        if (afx::detail::IsTopLevel(parent)) break;
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
    return FromHandle(GetAncestorTopLevel(m_hWnd));
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const {
    return static_cast<int>(::GetDlgCtrlID(m_hWnd));
}

CWnd* CWnd::GetWindow(UINT nCmd) const {
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
    return pWnd != nullptr && ::IsChild(m_hWnd, pWnd->m_hWnd);
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const {
    return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    ::SetWindowText(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const {
    rString = CString(afx::detail::TextOf(m_hWnd));
}

int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLength(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
    ::SetWindowText(::GetDlgItem(m_hWnd, nID), lpszString);
}

// Returns the length of the whole text, since TextOf sizes its buffer to fit.
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    rString = CString(afx::detail::TextOf(::GetDlgItem(m_hWnd, nID)));
    return rString.GetLength();
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    if (lpRect == nullptr) return;
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}

// A null pWndInsertAfter becomes a null handle, which is HWND_TOP: the window goes to the top of
// the order unless nFlags has SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // The special places (wndTop, wndTopMost...) are CWnd pointers holding the handles.
    HWND after = pWndInsertAfter != nullptr ? pWndInsertAfter->m_hWnd : nullptr;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}

// Converts the two corners as separate points. Reading a POINT at left and another at right relies
// on top and bottom following them directly in RECT.
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&lpRect->right));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&lpRect->right));
}

// Centres on the given window, else on the parent of a child or the owner of a top-level window,
// else on the screen, and then keeps the result inside the limits.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    const bool child = (GetStyle() & WS_CHILD) != 0;
    HWND reference = pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : nullptr;
    if (reference == nullptr) {
        reference = child ? ::GetParent(m_hWnd) : GetWindowOwner(m_hWnd);
    }
    if (reference != nullptr && !child &&
        (!::IsWindowVisible(reference) || ::IsIconic(reference))) {
        reference = nullptr;  // a hidden owner is no place to centre on
    }
    RECT area;
    RECT screen = afx::AfxUserDriver().GetScreenRect();
    if (child) {
        ::GetClientRect(reference, &area);
        // A child is positioned in its parent's client coordinates, so the parent's client area
        // also replaces the screen as the limit.
        screen = area;
    } else if (reference != nullptr) {
        ::GetWindowRect(reference, &area);
    } else {
        area = screen;
    }
    RECT mine;
    ::GetWindowRect(m_hWnd, &mine);
    const int w = mine.right - mine.left;
    const int h = mine.bottom - mine.top;
    // The middle of the area minus half the size: an area from 0 to 800 and a width of 300 give x
    // = 400 - 150 = 250.
    int x = (area.left + area.right) / 2 - w / 2;
    int y = (area.top + area.bottom) / 2 - h / 2;
    // The far edge is corrected first and the near edge last, so a window too large to fit keeps
    // its top left corner in view. A width of 1000 on a screen of 800 starts at -100, moves to
    // -200 and ends at 0.
    if (x + w > screen.right) x = screen.right - w;
    if (x < screen.left) x = screen.left;
    if (y + h > screen.bottom) y = screen.bottom - h;
    if (y < screen.top) y = screen.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::BringWindowToTop() {
    ::BringWindowToTop(m_hWnd);
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void* prgnUpdate, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate, flags);
}

// A null font sends a null handle. bRedraw travels in lParam, where UserDefWindowProc tests the
// low word to decide on a repaint.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->m_hObject : nullptr),
                bRedraw);
}

CFont* CWnd::GetFont() const {
    HFONT font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    return font != nullptr ? CFont::FromHandle(font) : nullptr;
}

CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC) {
    if (pDC == nullptr) return 0;
    // The wrapper gives up the handle before it is released, so the CDC does not go on holding a
    // released device context.
    HDC hdc = pDC->Detach();
    return ::ReleaseDC(m_hWnd, hdc);
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

BOOL CWnd::SetForegroundWindow() {
    return ::SetForegroundWindow(m_hWnd);
}

CWnd* CWnd::GetForegroundWindow() {
    return FromHandle(::GetForegroundWindow());
}

CWnd* CWnd::SetActiveWindow() {
    return FromHandle(::SetActiveWindow(m_hWnd));
}

CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* pMenu) {
    return ::SetMenu(m_hWnd, pMenu != nullptr ? pMenu->m_hMenu : nullptr);
}

void CWnd::DrawMenuBar() {}

// The icon is kept on the class record, so this changes it for all windows of the same class. The
// previous icon is returned, and the size argument plays no part.
HICON CWnd::SetIcon(HICON hIcon, BOOL) {
    return reinterpret_cast<HICON>(
        SetClassLongPtr(m_hWnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(hIcon)));
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    CWinApp* app = AfxGetApp();
    if (app != nullptr && lpszCaption == nullptr) return app->DoMessageBox(lpszText, nType, 0);
    return AfxMessageBox(lpszText, nType, 0);
}

// Runs the update handlers for each direct child, using its control id as the command id. Deeper
// descendants are not visited. bDisableIfNoHndler is passed on to DoUpdate for controls whose id
// has no handler.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        CCmdUI state;
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
        state.m_pOther = FromHandle(child);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// Like most of the handlers below, it resends the current message through Default, so an override
// that calls its base keeps the window's earlier behaviour. A result of -1 refuses the creation,
// which is why CView::OnCreate tests for it.
int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
// For a window whose fallback is UserDefWindowProc this ends in the empty BeginPaint and EndPaint
// pair, so the region is validated even though nothing is drawn.
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) {
    return static_cast<BOOL>(Default());
}
// The close, minimise and restore commands are carried out in UserDefWindowProc, so an override
// that does not call the base swallows them.
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
// Reflects the message to the control instead of calling Default. CWnd::OnChildNotify returns
// FALSE for WM_DRAWITEM, so a control that draws itself has to override that method.
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct != nullptr) ReflectLastMsg(lpDrawItemStruct->hwndItem);
}
// The brush comes back as the message result, hence the cast; an override returns its own brush in
// the same way.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) {
    return reinterpret_cast<HBRUSH>(Default());
}
// Default is what passes the new state to the native window, so an override has to call the base
// to keep the two in step.
void CWnd::OnEnable(BOOL) {
    Default();
}
