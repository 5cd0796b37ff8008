// Views: CView (a child of the frame showing its document) and CFormView (a
// view made from a dialog template).
#pragma once

#include "afx/dc.h"
#include "afx/dialog.h"
#include "afx/doc.h"
#include "afx/wnd.h"

// Ties a child window to a document: CView adds to CWnd a document pointer, virtual hooks for
// first display, updates and drawing, and command routing that reaches the document. CFormView
// overrides creation, first update and drawing, so code holding a CView pointer drives either kind
// through the same virtual calls.
class AFX_EXT_CLASS CView : public CWnd {
public:
    CView();
    ~CView() override;

    // Null until m_pDocument is set; a derived view casts the result to its own document type.
    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint);
    virtual void OnDraw(CDC* pDC);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The view's own map, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);

    CCreateContext* m_pCreateContext = nullptr;

    DECLARE_MESSAGE_MAP()
};

class AFX_EXT_CLASS CFormView : public CView {
public:
    explicit CFormView(UINT nIDTemplate);
    explicit CFormView(LPCTSTR lpszTemplateName);

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    virtual void DoDataExchange(CDataExchange* pDX);
    // Not virtual: a form customises the exchange by overriding DoDataExchange.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    std::string m_templateName;
};
