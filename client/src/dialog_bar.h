// CKuvDialogBar: the base of the main frame's two bars. A framework dialog bar
// of fixed height without borders that lays out its controls itself and takes
// no idle-time command-UI update: its owner refreshes it on demand, by sending
// WM_INITIALUPDATE (font, hook and layout again) and by running
// OnUpdateCmdUI(frame, TRUE).
#pragma once

#include "afx/afx.h"

class CKuvClientDoc;

class CKuvDialogBar : public CDialogBar {
public:
    // The dialog bar from the template (low 16 bits of nIDTemplate), with the
    // style OR-ed with CBRS_SIZE_DYNAMIC, CBRS_HIDE_INPLACE, CBRS_TOOLTIPS and
    // CBRS_FLYBY; on success the default height is 18 pixels and the bar has
    // no border bits. The creation's result.
    BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);

    // An initialisation hook run after the font is set; the base does nothing.
    virtual void OnInitBar();
    // Places the controls in the given client rectangle; the base does nothing.
    virtual void LayoutControls(const CRect& rect);

protected:
    // Attaches the controls (not saving); the base does nothing.
    virtual void DoDataExchange(CDataExchange* pDX);
    // The parent frame's active document, or nullptr.
    CKuvClientDoc* Document() const;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    // WM_INITDIALOG and WM_INITIALUPDATE: data exchange, the document's dialog
    // font, the hook and the layout; 0.
    afx_msg LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
