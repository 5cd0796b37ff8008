// CKuvStatusBar: the bar at the bottom of the main frame (dialog 104, bar id
// 32782): the MANNER (32901) and auto-reject (32902) toggles when their
// settings allow them, the Return button (1033, shown by the document while a
// held call waits), the presence list (32780, with "usepresence") and the
// status text (1004).
//
// The frame creates it after the tool bar and fails when it fails:
//
//     if (!m_wndStatusBar.Create(this)) return -1;
//
// On STATUS it calls m_wndStatusBar.UpdateStatus(); on CMDUPDATE it sends
// WM_INITIALUPDATE to the bar and runs m_wndStatusBar.OnUpdateCmdUI(this, TRUE).
#pragma once

#include "dialog_bar.h"
#include "icon_button.h"
#include "status_text.h"

class CKuvStatusBar : public CKuvDialogBar {
public:
    CKuvStatusBar();

    // Template 104, bar id 32782, aligned at the bottom with a top border and
    // a gripper; 26 pixels high.
    BOOL Create(CWnd* pParentWnd);
    void LayoutControls(const CRect& rect) override;
    // Runs the update of id 1004 on the status text with the application's
    // main window as the target (disabled when nothing handles it).
    void UpdateStatus();

    CKuvStatusText m_stcStatus;   // 1004
    CComboBox m_cmbPresence;      // 32780
    CStatic m_stcIcon1;           // 1006, always hidden
    CStatic m_stcIcon2;           // 1007, always hidden
    CKuvIconButton m_btnReturn;   // 1033
    CKuvPressButton m_btnManner;  // 32901
    CKuvPressButton m_btnReject;  // 32902

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
