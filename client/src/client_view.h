// The client's only view: a form on the empty dialog 101 that hosts the
// browser, which shows the client's pages.
#pragma once

#include "afx/afx.h"
#include "ui-base/browser_wnd.h"

class CKuvClientDoc;

class CKuvClientBrowser : public CKuvBrowserWnd {
public:
    CKuvClientDoc* m_pDoc = nullptr;
};

class CKuvClientView : public CFormView {
    DECLARE_DYNCREATE(CKuvClientView)
public:
    CKuvClientView();
    ~CKuvClientView() override;

    // Stores the URL and has the browser show it.
    BOOL Navigate(LPCTSTR url);
    void OnInitialUpdate() override;

    CString m_strURL;
    CKuvClientBrowser m_browser;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);

    DECLARE_MESSAGE_MAP()
};
