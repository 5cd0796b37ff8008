// The client's main frame: the one top-level window, of the window class
// "KUV_MAIN_WINDOW" by which other programs find it. It receives the command
// URLs they deliver (WM_COPYDATA), the records of the SIP control and the
// state controller (WM_NOTIFY, routed and released under the notification
// lock), "WM_KUV_CMDEXEC" and the tray icon's clicks; it runs the keep-alive,
// start-up and remote-press timers and turns close and minimise into the
// client's own commands.
#pragma once

#include <memory>

#include "afx/afx.h"
#include "status_bar.h"
#include "tool_bar.h"
#include "tray_icon.h"
#include "win/sync.h"

// The framework frame the client's frame derives from; nothing of its own.
class CTOLBMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTOLBMainFrame)
};

class CKuvClientFrame : public CTOLBMainFrame {
    DECLARE_DYNCREATE(CKuvClientFrame)
public:
    CKuvClientFrame();
    ~CKuvClientFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Records of ids 1000 and 1: routed, then released and deleted, on every path.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The remote-press window: a second press within it is a double press.
    static constexpr UINT kRemotePressMs = 500;
    static constexpr UINT kStartupTimerMs = 31000;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    // Runs the delivered text as a command URL; always TRUE.
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnDirectUrl();
    afx_msg void OnMinimize();
    afx_msg void OnStatus();
    afx_msg void UpdateBars();
    afx_msg void OnRemotePush();
    afx_msg void OnKeepAlive();
    afx_msg void OnKeepAliveOff();
    afx_msg void OnStartTimer();
    afx_msg void OnStopTimer();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnCmdExec(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Shows the window without activating it and brings it to the top.
    void BringForward();

    CKuvToolBar m_wndToolBar;
    CKuvStatusBar m_wndStatusBar;
    CRITICAL_SECTION m_notifyLock;
    ULONGLONG m_lastPressTime = 0;
    std::unique_ptr<CKuvTrayIcon> m_pTrayIcon;
};
