// CKuvClientDialog: the base of the client's modal dialogs. Each dialog has a
// template without title bar and draws its own caption band (icon and title)
// at the top, which drags the window; its size and the places of its controls
// are cells of a grid under the band (a cell is 5 pixels, the band 22); font
// and colours come from the document; it comes up topmost and in the
// foreground; Enter and Escape do not end it (OnOK and OnCancel do nothing);
// commands reach only its own message maps. "KUV_DLGCLOSE" ends it with
// IDCANCEL.
//
// A document action runs a dialog on its stack:
//
//     CKuvExitDialog dialog(this, AfxGetMainWnd());
//     SetOpenDialog(&dialog);
//     const INT_PTR result = dialog.DoModal();
//     SetOpenDialog(nullptr);
//
// A derived dialog sets its title, icon and grid size in OnInitDialog, after
// the base's, attaches its controls in DoDataExchange and places them in
// LayoutControls with MoveControl.
#pragma once

#include "afx/afx.h"
#include "ui-base/dialog_base.h"

class CKuvClientDoc;

class CKuvClientDialog : public CKuvDialogBase {
public:
    CKuvClientDialog(UINT nIDTemplate, CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);
    ~CKuvClientDialog() override;

    int GetHeaderHeight() const { return m_nIconSize + 6; }
    int GetGridUnit() const { return (m_nIconSize + 6) / 4; }

    // The dialog's own message maps (its class and its bases), nothing else.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Loads the caption icon (low 16 bits of the id) at 16 x 16 and keeps it,
    // releasing the one held before.
    void SetIcon(UINT nIconId);
    // Client area of u*w by H + u*h pixels, then centred.
    void SetGridSize(int w, int h);
    // Moves the control to the grid rectangle and repaints it; nothing while
    // the control has no window.
    void MoveControl(CWnd* pControl, int x, int y, int w, int h);
    void GetGridRect(CRect& rect, int x, int y, int w, int h) const;
    // The grid rectangle grown by 2 pixels on every side, with erasing.
    void InvalidateGrid(int x, int y, int w, int h);
    void FillBackground(CDC* pDC, COLORREF colour);
    // The band with the icon and the title in the bold dialog font.
    void DrawCaption(CDC* pDC, COLORREF colour);
    // The text in the grid rectangle grown by 2 pixels, transparent.
    void DrawGridText(CDC* pDC, LPCTSTR text, int x, int y, int w, int h, UINT format, BOOL bBold);
    // The first column of a control w cells wide centred in hWnd's client
    // area; -1 without a window, for w <= 0 or an unreadable rectangle.
    int GetCentreColumn(HWND hWnd, int w) const;

    // Places the controls in the area under the caption band; the base does nothing.
    virtual void LayoutControls(const CRect& area);

    CKuvClientDoc* m_pDoc;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The document's fonts; nullptr when the document has none.
    CFont* DialogFont() const;
    CFont* BoldFont() const;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);

    int m_nIconSize = 16;
    HICON m_hIcon = nullptr;

    DECLARE_MESSAGE_MAP()
};
