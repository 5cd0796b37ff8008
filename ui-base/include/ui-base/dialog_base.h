// CKuvDialogBase: the base of the client's modal dialogs ("KUV_DLGCLOSE" ends
// any of them with IDCANCEL), and CKuvMessageBox / KuvMessageBox, the message
// box that sizes itself to its text and cancels itself after a time-out.
#pragma once

#include "afx/afx.h"
#include "ui-base/messages.h"

class AFX_EXT_CLASS CKuvDialogBase : public CDialog {
public:
    CKuvDialogBase(UINT nIDTemplate, CWnd* pParentWnd);
    CKuvDialogBase(LPCTSTR lpszTemplateName, CWnd* pParentWnd);
    ~CKuvDialogBase() override;
    INT_PTR DoModal() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The framework's initialisation, then the main window is repainted at once.
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnDlgClose(WPARAM wParam, LPARAM lParam);
    // A power event: resuming after a suspend (7) closes the dialog.
    afx_msg LRESULT OnPower(WPARAM wParam, LPARAM lParam);
    // Modes 1 and 2 put the top edge at y = 8, any other centres it on its
    // owner; then it comes to the top, shown, in the foreground.
    void ShowDialog(int nMode);

    DECLARE_MESSAGE_MAP()
};

class AFX_EXT_CLASS CKuvMessageBox : public CKuvDialogBase {
public:
    static constexpr UINT kNoTimeout = 0xFFFFFFFFu;
    static constexpr UINT kTimerId = 1000;

    explicit CKuvMessageBox(const char* caption = nullptr, UINT type = 0, UINT timeout = 5000,
                            CWnd* pParent = nullptr);
    ~CKuvMessageBox() override;

    // Shows the text (with two blanks appended) modally: IDOK, IDCANCEL (also
    // Escape, the time-out and "KUV_DLGCLOSE"), IDYES, IDNO, or -1.
    int Show(const char* text);
    // The font of the text; nullptr: the dialog's own. Not owned.
    void SetTextFont(CFont* pFont) { m_pFont = pFont; }

    CString m_strText;
    CString m_strCaption;
    UINT m_nType;
    UINT m_nTimeout;
    CFont* m_pFont = nullptr;
    CStatic m_icon;
    CStatic m_message;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnYes();
    afx_msg void OnNo();
    afx_msg void OnPaint();

    DECLARE_MESSAGE_MAP()

private:
    HICON m_hIcon = nullptr;
};

// A CKuvMessageBox with that caption and type, a time-out of 5 seconds and no
// parent, showing text in font.
AFX_EXT_CLASS int KuvMessageBox(CFont* pFont, const char* text, const char* caption, UINT type);
