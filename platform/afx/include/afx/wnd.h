// CWnd: a command target bound to one window of the layer, whose messages run
// through its message map.
//
// A CWnd either creates its window (CreateEx; with no class name the framework's
// own class is used and the CWnd sees every message from the first one on) or
// takes over a window made elsewhere (SubclassWindow: its window procedure is
// replaced and kept for DefWindowProc). Attach only records the binding.
//
// Dispatch (OnWndMsg):
//   WM_COMMAND  OnCommand: a command (lParam 0) runs only when its update handler
//               leaves it enabled, then OnCmdMsg(id, CN_COMMAND); a control
//               notification goes to OnCmdMsg(id, MAKELONG(code, 0)).
//   WM_NOTIFY   OnNotify: OnCmdMsg(idFrom, CN_NOTIFY(code), AFX_NOTIFY{result,
//               header}), where lParam is the NMHDR*. The id is the header's idFrom,
//               not the id of the window in hwndFrom.
//   others      the map's ON_MESSAGE / ON_REGISTERED_MESSAGE entry;
// what nothing claims goes to DefWindowProc. After WM_NCDESTROY the CWnd is no
// longer bound and PostNcDestroy runs.
#pragma once

#include "afx/cmdtarget.h"
#include "win/window.h"

class AFX_EXT_CLASS CWnd : public CCmdTarget {
public:
    CWnd();
    // Destroys the window if it still exists.
    ~CWnd() override;

    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                  int x, int y, int nWidth, int nHeight, HWND hWndParent, UINT_PTR nID,
                  LPVOID lpParam = nullptr);
    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();
    virtual BOOL DestroyWindow();

    // The CWnd bound to a window, or nullptr.
    static CWnd* FromHandlePermanent(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // After the window is gone; the base does nothing.
    virtual void PostNcDestroy();

    HWND m_hWnd = nullptr;

    // The window procedure of every window bound to a CWnd.
    static LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The framework's window class ("AfxWnd"), registered on first use.
    static LPCTSTR AfxWndClassName();

protected:
    WNDPROC m_pfnSuper = nullptr;

    DECLARE_MESSAGE_MAP()
};
