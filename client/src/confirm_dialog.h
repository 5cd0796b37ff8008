// The two confirmation dialogs: CKuvExitDialog (dialog 165, "Do you exit?")
// before the application ends and CKuvLogoffDialog (dialog 166, "Do you
// logoff?") before the user is unregistered. Yes (or soft key 32930) ends the
// dialog with IDOK, No (or soft keys 32924, 32928) with IDCANCEL; both first
// end the controller's current user operation. Enter and Escape do nothing.
//
// APPEXIT and LOGOFF run them with the main window as parent and go on only on
// IDOK:
//
//     CKuvExitDialog dialog(this, AfxGetMainWnd());
//     SetOpenDialog(&dialog);
//     const INT_PTR result = dialog.DoModal();
//     SetOpenDialog(nullptr);
//     if (result != IDOK) return;
#pragma once

#include "client_dialog.h"
#include "icon_button.h"

class CKuvExitDialog : public CKuvClientDialog {
public:
    CKuvExitDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd);

    void LayoutControls(const CRect& area) override;

    CString m_strQuestion;
    CKuvIconButton m_btnNo;
    CKuvIconButton m_btnYes;

protected:
    // The values in which the family's dialogs differ.
    struct Kind {
        UINT templateId;
        UINT titleId;
        UINT questionId;
        int yesId;
    };
    CKuvExitDialog(const Kind& kind, CKuvClientDoc* pDoc, CWnd* pParentWnd);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnYes();
    afx_msg void OnNo();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    Kind m_kind;

    DECLARE_MESSAGE_MAP()
};

class CKuvLogoffDialog : public CKuvExitDialog {
public:
    CKuvLogoffDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd);

protected:
    DECLARE_MESSAGE_MAP()
};
