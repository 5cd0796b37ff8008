// The client's only view: a form on the empty dialog 101 that hosts the
// browser, which shows the client's pages. Links to command URLs are not
// followed but delivered to this client's main window.
#pragma once

#include "afx/afx.h"
#include "ui-base/browser_wnd.h"

class CKuvClientDoc;

class CKuvClientBrowser : public CKuvBrowserWnd {
public:
    CKuvClientDoc* m_pDoc = nullptr;

    // A command URL ("kuv://kuv.cmd/..."): not followed; it runs only while
    // the top page is trusted (the document says which are).
    static bool IsCommandUrl(const char* url);

protected:
    BOOL OnBeforeNavigate2(const char* url, char* buffer, UINT bufferSize) override;
    void OnDocumentComplete(const char* url, char* buffer, UINT bufferSize) override;
};

class CKuvClientView : public CFormView {
    DECLARE_DYNCREATE(CKuvClientView)
public:
    CKuvClientView();
    ~CKuvClientView() override;

    // Stores the URL and has the browser show it.
    BOOL Navigate(LPCTSTR url);
    void OnInitialUpdate() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CString m_strURL;
    CKuvClientBrowser m_browser;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnHideWindow();
    afx_msg void OnShowBrowser();

    DECLARE_MESSAGE_MAP()

private:
    void CreateFonts();
};
