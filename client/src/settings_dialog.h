// CKuvSettingsDialog (dialog 138, "Setting"): four tab pages, Login, Call,
// Notification and Action, shown as their templates lay them out. Nothing is
// read into the pages or saved from them; OK and CANCEL (and Escape) only end
// the dialog, with IDOK or IDCANCEL.
//
// SETTINGS runs it with the main window as parent, ignoring the result:
//
//     CKuvSettingsDialog dialog(this, AfxGetMainWnd());
//     SetOpenDialog(&dialog);
//     dialog.DoModal();
//     SetOpenDialog(nullptr);
#pragma once

#include "client_dialog.h"

// The pages: plain framework dialogs from their templates, children of the
// tab control. A page leaves Enter and Escape to the settings dialog:
// handled by the page itself, they would end the page (hide it) instead of
// acting on the dialog. Tab moves between the page's controls.
class CKuvSettingsPage : public CDialog {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;
};
class CKuvLoginPage : public CKuvSettingsPage {};
class CKuvCallPage : public CKuvSettingsPage {};
class CKuvNotificationPage : public CKuvSettingsPage {};
class CKuvActionPage : public CKuvSettingsPage {};

class CKuvSettingsDialog : public CKuvClientDialog {
public:
    static constexpr int kPageCount = 4;

    CKuvSettingsDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd);

    // Shows the page of that index (0 to 3); any other index does nothing.
    void ShowPage(int nIndex);
    CDialog* Page(int nIndex) const;

    CTabCtrl m_tab;
    CKuvLoginPage m_pageLogin;
    CKuvCallPage m_pageCall;
    CKuvNotificationPage m_pageNotification;
    CKuvActionPage m_pageAction;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnSelChange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnCancelButton();

    CDialog* m_pPages[kPageCount] = {};

    DECLARE_MESSAGE_MAP()
};
