// CWnd: a command target bound to one window of the layer, whose messages run
// through its message map.
//
// A CWnd either creates its window (CreateEx; the CWnd is bound to the window
// from its first message on, whatever its class, as long as the class is the
// framework's own, one registered through RegisterClassEx / AfxRegisterClass or
// a standard control; a class registered with the core alone is subclassed
// right after creation) or takes over a window made elsewhere (SubclassWindow:
// its window procedure is replaced and kept for DefWindowProc). Attach only
// records the binding.
//
// Dispatch (OnWndMsg):
//   WM_COMMAND  OnCommand: a command (lParam 0) runs only when its update handler
//               leaves it enabled, then OnCmdMsg(id, CN_COMMAND); a control
//               notification is first reflected to the control's own map
//               (ON_CONTROL_REFLECT), then goes to OnCmdMsg(id, MAKELONG(code, 0)).
//   WM_NOTIFY   OnNotify: reflected first (ON_NOTIFY_REFLECT), then
//               OnCmdMsg(idFrom, CN_NOTIFY(code), AFX_NOTIFY{result, header}),
//               where lParam is the NMHDR*. The id is the header's idFrom.
//   WM_DRAWITEM an entry of the map, else reflected to the control (OnChildNotify).
//   others      the map's ON_MESSAGE / ON_REGISTERED_MESSAGE / ON_WM_* entry;
// what nothing claims goes to DefWindowProc. After WM_NCDESTROY the CWnd is no
// longer bound and PostNcDestroy runs.
#pragma once

#include "afx/cmdtarget.h"
#include "afx/cstring.h"
#include "afx/geometry.h"
#include "afx/user.h"
#include "win/window.h"

class CDC;
class CFont;
class CMenu;
class CFrameWnd;
class CScrollBar;

using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
using LPCREATESTRUCT = CREATESTRUCT*;
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Reflected notifications travel with this added to their message.
#define WM_REFLECT_BASE 0xBC00

// How CalcWindowRect adjusts.
#define adjustBorder 0
#define adjustOutside 1

BOOL AfxHookCreation(HWND hWnd, WNDPROC classProc);

class AFX_EXT_CLASS CWnd : public CCmdTarget {
public:
    CWnd();
    // Destroys the window if it still exists.
    ~CWnd() override;

    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                  int x, int y, int nWidth, int nHeight, HWND hWndParent, UINT_PTR nID,
                  LPVOID lpParam = nullptr);
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();
    virtual BOOL DestroyWindow();

    // The CWnd bound to a window, or nullptr.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // The bound CWnd, or a temporary one that lives as long as the window
    // (nullptr for NULL).
    static CWnd* FromHandle(HWND hWnd);
    // The window a modal box belongs above: the first non-child window from
    // pParent (or the main window) up; without pParent, the popup of it that is
    // active. With pWndTop, the owner's top-level window is disabled for the
    // box and stored there when it was enabled and is not the owner itself;
    // otherwise NULL is stored. The caller enables it again afterwards.
    static CWnd* GetSafeOwner(CWnd* pParent = nullptr, HWND* pWndTop = nullptr);
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  BOOL bDeep = TRUE, BOOL bOnlyPerm = FALSE);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow();
    // TRUE when the message was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // A notification of the parent that reflects to this control.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Offers the message being handled to the CWnd of hWndChild (reflection).
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
    // After the window is gone; the base does nothing.
    virtual void PostNcDestroy();
    virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = adjustBorder);
    // The default processing of the message being handled.
    LRESULT Default();

    // State.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CFrameWnd* GetParentFrame() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetWindow(UINT nCmd) const;
    BOOL IsChild(const CWnd* pWnd) const;
    CWnd* ChildWindowFromPoint(POINT point) const;

    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;

    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    // Centres the window on its owner (a top-level window) or parent (a child),
    // or on the screen when there is none, keeping it on the screen.
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void BringWindowToTop();

    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, void* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);

    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL SetForegroundWindow();
    static CWnd* GetForegroundWindow();
    CWnd* SetActiveWindow();
    CWnd* SetCapture();

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    void DrawMenuBar();
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Enables or disables every child control by the update handlers of
    // pTarget; with bDisableIfNoHndler a control no handler covers is disabled.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    HWND m_hWnd = nullptr;
    HWND m_hWndOwner = nullptr;

    // The window procedure of every window bound to a CWnd.
    static LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The framework's window class ("AfxWnd"), registered on first use.
    static LPCTSTR AfxWndClassName();

protected:
    // Default handlers of the ON_WM_* entries: each does the default processing.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnEnable(BOOL bEnable);

    WNDPROC m_pfnSuper = nullptr;

    friend BOOL AfxHookCreation(HWND hWnd, WNDPROC classProc);
    DECLARE_MESSAGE_MAP()
};

// A scroll bar control (only as the argument of OnHScroll / OnVScroll).
class AFX_EXT_CLASS CScrollBar : public CWnd {};

// The next CWnd made by CreateEx or a dialog is bound to the first window that
// is created with that class and parent (CreateEx sets it; framework code that
// creates windows by other means does the same).
void AfxHookWindowCreate(CWnd* pWnd, LPCTSTR lpszClassName, HWND hWndParent);
void AfxUnhookWindowCreate();
// Called by every window procedure of the framework at its first message: binds
// the hooked CWnd, subclasses the window for it and returns TRUE; the caller
// then hands the message to CWnd::AfxWndProc.
BOOL AfxHookCreation(HWND hWnd, WNDPROC classProc);

// Registers a window class of the framework (its procedure may be
// DefWindowProc); FALSE when it cannot be registered, TRUE when it exists.
BOOL AfxRegisterClass(WNDCLASSEX* lpWndClass);
// A class name for the given class style, cursor, background and icon.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                            HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
