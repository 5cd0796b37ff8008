// The application the tests of the bars and dialogs run: the client's
// document in a frame that carries the tool bar and the status bar over a
// plain form view. The view makes the document's two fonts as the client's
// view does; the frame records every command that reaches it and gives the
// status text an update handler.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "client_doc.h"
#include "status_bar.h"
#include "testing/client_fixture.h"
#include "tool_bar.h"

// Rectangles print as (left, top, right, bottom) in failures.
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os) {
    PrintTo(static_cast<const RECT&>(r), os);
}

namespace screens_test {

struct Log {
    std::vector<UINT> commands;  // WM_COMMAND ids (lParam 0) that reached the frame
    std::string statusText = "Waiting";
    bool statusHandled = true;  // the frame has an update handler for 1004
};
Log& TheLog();

class CScreensFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CScreensFrame)
public:
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    CKuvToolBar toolBar;
    CKuvStatusBar statusBar;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    DECLARE_MESSAGE_MAP()
};

class CScreensView : public CFormView {
    DECLARE_DYNCREATE(CScreensView)
public:
    CScreensView();
    void OnInitialUpdate() override;
};

class CScreensApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

// Starts the application in per-user folders of its own; the frame, sized to
// 240 x 320 and shown, exists after it.
CScreensFrame* StartApp();
void CloseApp();
CKuvClientDoc* Doc();
// Dispatches everything in the queue now.
void Pump();

// A fixture that starts and closes the application around each test.
class ScreensFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Sends WM_INITIALUPDATE to both bars, as the frame does on CMDUPDATE.
    void RefreshBars();

    kuv_test::ClientEnvironment env_{""};
    CScreensFrame* frame_ = nullptr;
    CKuvClientDoc* doc_ = nullptr;
};

}  // namespace screens_test
