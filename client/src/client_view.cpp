#include "client_view.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CKuvClientView, CFormView)

BEGIN_MESSAGE_MAP(CKuvClientView, CFormView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CKuvClientView::CKuvClientView() : CFormView(IDD_KUVCLIENT_FORM) {}

CKuvClientView::~CKuvClientView() = default;

BOOL CKuvClientView::Navigate(LPCTSTR url) {
    m_strURL = url;
    return m_browser.Navigate(url);
}

void CKuvClientView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    if (m_browser.IsWindow()) return;
    CRect rect;
    GetClientRect(&rect);
    if (m_browser.Create(this, rect))
        m_browser.m_pDoc = dynamic_cast<CKuvClientDoc*>(GetDocument());
}

void CKuvClientView::OnSize(UINT nType, int cx, int cy) {
    CFormView::OnSize(nType, cx, cy);
    if (m_browser.IsWindow()) {
        CRect rect;
        GetClientRect(&rect);
        m_browser.MoveWindow(&rect, FALSE);
    }
}
