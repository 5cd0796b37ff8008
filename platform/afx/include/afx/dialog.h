// Dialogs from templates: CDialog (modal and modeless), data exchange.
//
// DoModal disables the owner (the parent's top-level window, else the main
// window), creates the dialog from its template, shows it and runs a nested
// message loop that keeps dispatching everything the thread receives (posted
// commands and notifications, timers, copy-data) until EndDialog. EndDialog
// takes effect when control returns to that dialog's loop, so loops nest to any
// depth and each returns in turn. The owner is enabled again before the dialog
// is destroyed. A WM_CLOSE of the main window while any modal loop runs is
// deferred until the outermost loop ends.
#pragma once

#include "afx/dc.h"
#include "afx/resource.h"
#include "afx/wnd.h"

class CDialog;

class AFX_EXT_CLASS CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds a control of the dialog to rControl (once; later calls do nothing).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class AFX_EXT_CLASS CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // The result given to EndDialog; -1 when the dialog could not be created.
    virtual INT_PTR DoModal();
    // A modeless dialog.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* pFont);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void PreInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void NextDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);

    // Runs the nested loop until EndDialog (or WM_QUIT, which is posted again).
    int RunModalLoop();
    BOOL ContinueModal() const { return m_bContinueModal; }
    void EndModalLoop(int nResult);
    BOOL IsModal() const { return m_bModal; }

    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg void OnOKCommand();
    afx_msg void OnCancelCommand();

    BOOL m_bContinueModal = FALSE;
    BOOL m_bModal = FALSE;
    std::string m_templateName;
    // A template made in code; when set it is used instead of a resource.
    const afx::DialogTemplate* m_pTemplate = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The nesting of modal loops on this thread (0: none runs).
int AfxModalDepth();
// Deferred WM_CLOSE of the main window: posted when the outermost loop ends.
void AfxDeferMainWindowClose();
BOOL AfxIsMainWindowCloseDeferred();

// Creates a dialog window from a template, bound to pWnd from its first
// message on. With bChild the dialog is a visible child of hWndParent placed at
// (0, 0) (form views and dialog bars); otherwise a popup owned by hWndParent.
// Sends WM_INITDIALOG. nullptr on failure.
HWND AfxCreateDialogWindow(CWnd* pWnd, const afx::DialogTemplate& tmpl, HWND hWndParent,
                           BOOL bChild, LPARAM initParam = 0);
// Dialog units of a template font in pixels (x, y).
CSize AfxDialogBaseUnits(HFONT hFont);
