// CKuvToolBar: the bar at the top of the main frame (dialog 102, bar id
// 32781) with the page buttons: "Contact" (32773) and "Recent" (32774), the
// voice page (32775, shown when a multi page is configured) and the dial page
// (32776, shown with "usedial"); minimise (32778) and exit (57665) are always
// hidden. Its buttons send their command to the frame on the mouse press.
//
// The frame creates it first in its creation handler and fails when it fails:
//
//     if (!m_wndToolBar.Create(this)) return -1;
//
// and refreshes it on CMDUPDATE: m_wndToolBar.SendMessage(WM_INITIALUPDATE);
// m_wndToolBar.OnUpdateCmdUI(this, TRUE).
#pragma once

#include "dialog_bar.h"
#include "icon_button.h"

class CKuvToolBar : public CKuvDialogBar {
public:
    CKuvToolBar();

    // Template 102, bar id 32781, aligned at the top with a bottom border;
    // 26 pixels high.
    BOOL Create(CWnd* pParentWnd);
    void LayoutControls(const CRect& rect) override;

    CKuvPressButton m_btnAddress;  // 32773
    CKuvPressButton m_btnHistory;  // 32774
    CKuvPressButton m_btnVoice;    // 32775
    CKuvPressButton m_btnDial;     // 32776
    CKuvIconButton m_btnMinimize;  // 32778
    CKuvIconButton m_btnExit;      // 57665

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
