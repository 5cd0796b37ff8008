// The application the framework tests run: one document template with a
// frame that offers commands to its tool bar first, a form view and a
// document that offers them to an "open dialog" target first. Every target
// logs the commands it is asked about and claims those it is told to.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "afx/afx.h"

namespace afx_test {

constexpr UINT kProbe = 32800;    // asked of every target (ON_COMMAND_EX)
constexpr UINT kGated = 32801;    // runs only while its update handler enables it
constexpr UINT kNotifyId = 1000;  // control id of WM_NOTIFY records

struct Log {
    std::vector<std::string> asked;
    std::set<std::string> claimers;
    bool gateOpen = true;
    int gatedRuns = 0;
    int notifications = 0;
    std::vector<std::string> events;
};
Log& TheLog();

class CProbeTarget : public CCmdTarget {
public:
    explicit CProbeTarget(std::string name) : name_(std::move(name)) {}

protected:
    afx_msg BOOL OnProbe(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    std::string name_;
};

class CTestBar : public CDialogBar {
public:
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override { ++idleUpdates; }
    int idleUpdates = 0;

protected:
    afx_msg BOOL OnProbe(UINT id);
    DECLARE_MESSAGE_MAP()
};

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    CTestDoc();
    ~CTestDoc() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    CProbeTarget dialog{"dialog"};

protected:
    afx_msg BOOL OnProbe(UINT id);
    afx_msg void OnGated();
    afx_msg void OnUpdateGated(CCmdUI* pCmdUI);
    afx_msg void OnNotifyRecord(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

class CTestView : public CFormView {
    DECLARE_DYNCREATE(CTestView)
public:
    CTestView();
    ~CTestView() override;
    void OnInitialUpdate() override;
    int initialUpdates = 0;

protected:
    afx_msg BOOL OnProbe(UINT id);
    DECLARE_MESSAGE_MAP()
};

class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
public:
    CTestFrame();
    ~CTestFrame() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    CTestBar toolBar;
    CTestBar statusBar;
    int timerTicks = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg BOOL OnProbe(UINT id);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnCounted(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
    bool exited = false;

protected:
    afx_msg BOOL OnProbe(UINT id);
    DECLARE_MESSAGE_MAP()
};

CTestApp& App();
// Starts the application (InitInstance) with a fresh log; the main frame exists after it.
CTestFrame* StartApp();
// Closes the documents (and with them the frame), as the close sequence does.
void CloseApp();
// Dispatches everything in the queue now (no idle processing).
void Pump();
constexpr UINT WM_COUNTED = WM_APP + 50;  // counted by the frame as a notification

}  // namespace afx_test
