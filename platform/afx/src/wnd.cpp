// Windows bound to CWnd objects and the dispatch of their messages.
#include "afx/wnd.h"

#include <mutex>
#include <unordered_map>

namespace {

struct HandleMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> windows;
};

HandleMap& Permanent() {
    static HandleMap* map = new HandleMap;
    return *map;
}

void Bind(HWND hWnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(Permanent().lock);
    Permanent().windows[hWnd] = wnd;
}

void Unbind(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Permanent().lock);
    Permanent().windows.erase(hWnd);
}

// The CWnd whose window is being created on this thread: it is bound to the
// window at the window's first message.
thread_local CWnd* t_creating = nullptr;

// Records what the update handlers decide for a command about to run.
class CTestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetText(LPCTSTR) override {}

    BOOL m_bEnabled = TRUE;
};

}  // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd != nullptr) {
        if (IsWindow(m_hWnd)) {
            ::DestroyWindow(m_hWnd);
        }
        if (m_hWnd != nullptr) {
            Unbind(m_hWnd);
            m_hWnd = nullptr;
        }
    }
}

LPCTSTR CWnd::AfxWndClassName() {
    static const char* const name = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &CWnd::AfxWndProc;
        wc.lpszClassName = "AfxWnd";
        RegisterClass(&wc);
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
    const bool ownClass = lpszClassName == nullptr;
    if (ownClass) {
        lpszClassName = AfxWndClassName();
        t_creating = this;
    }
    HWND hWnd = CreateWindowEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                               nHeight, hWndParent, nID, nullptr, lpParam);
    t_creating = nullptr;
    if (hWnd == nullptr) {
        if (m_hWnd != nullptr) {  // bound, then destroyed during creation
            Unbind(m_hWnd);
            m_hWnd = nullptr;
        }
        return FALSE;
    }
    if (!ownClass) {
        return SubclassWindow(hWnd);
    }
    return TRUE;
}

BOOL CWnd::Attach(HWND hWnd) {
    if (m_hWnd != nullptr || hWnd == nullptr || FromHandlePermanent(hWnd) != nullptr) {
        return FALSE;
    }
    m_hWnd = hWnd;
    Bind(hWnd, this);
    return TRUE;
}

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
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
    if (previous != &CWnd::AfxWndProc) {
        m_pfnSuper = previous;
    }
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd != nullptr && m_pfnSuper != nullptr) {
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr && ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Permanent().lock);
    auto it = Permanent().windows.find(hWnd);
    return it == Permanent().windows.end() ? nullptr : it->second;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (wnd == nullptr && t_creating != nullptr) {
        wnd = t_creating;
        t_creating = nullptr;
        wnd->m_hWnd = hWnd;
        Bind(hWnd, wnd);
    }
    if (wnd == nullptr) {
        return ::DefWindowProc(hWnd, message, wParam, lParam);
    }
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY && wnd->m_hWnd == hWnd) {
        Unbind(hWnd);
        wnd->m_hWnd = nullptr;
        wnd->m_pfnSuper = nullptr;
        wnd->PostNcDestroy();
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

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
        handled = entry->pfn(this, call);
    }
    if (handled && pResult != nullptr) {
        *pResult = result;
    }
    return handled;
}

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
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled) {
            return FALSE;
        }
        nCode = CN_COMMAND;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr) {
        return FALSE;
    }
    AFX_NOTIFY notify{pResult, header};
    return OnCmdMsg(static_cast<UINT>(header->idFrom), CN_NOTIFY(header->code), &notify, nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) {
        return CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

void CWnd::PostNcDestroy() {}
