// A CWnd on a window of the layer: its messages run through its message map.
#include "afx/wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The number is known only at run time, so the map uses ON_REGISTERED_MESSAGE with this variable
// instead of a constant.
const UINT g_testRegistered = RegisterWindowMessage("KUV_AFX_TEST_REGISTERED");

// Dispatches without pre-translation, so the gating seen in these tests comes from the window's
// own handling of the message.
void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
}

class CTestWnd : public CWnd {
public:
    std::vector<std::string> log;
    BOOL runEnabled = TRUE;
    // Keeps the pointer alone, to compare addresses; it is good only as long as the sender's
    // record.
    NMHDR* lastHeader = nullptr;
    bool ncDestroyed = false;

protected:
    afx_msg void OnRun() { log.push_back("run"); }
    afx_msg void OnUpdateRun(CCmdUI* ui) { ui->Enable(runEnabled); }
    afx_msg void OnCall(NMHDR* header, LRESULT* result) {
        lastHeader = header;
        log.push_back("call " + std::to_string(header->idFrom));
        *result = 5;
    }
    afx_msg LRESULT OnUser(WPARAM wParam, LPARAM lParam) {
        // The sum shows that both parameters arrived and that the result goes back to the sender.
        return static_cast<LRESULT>(wParam) + lParam;
    }
    afx_msg LRESULT OnRegistered(WPARAM, LPARAM) { return 77; }
    void PostNcDestroy() override { ncDestroyed = true; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestWnd, CWnd)
ON_COMMAND(32771, OnRun)
ON_UPDATE_COMMAND_UI(32771, OnUpdateRun)
ON_NOTIFY(-1002, 1000, OnCall)
ON_MESSAGE(WM_USER + 1, OnUser)
ON_REGISTERED_MESSAGE(g_testRegistered, OnRegistered)
END_MESSAGE_MAP()

class WndTest : public testing::Test {
protected:
    void SetUp() override {
        // A message-only window is enough here, since nothing is drawn or laid out.
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "test", 0, 0, 0, 0, 0, HWND_MESSAGE, 0));
        ASSERT_TRUE(IsWindow(wnd.m_hWnd));
    }
    CTestWnd wnd;
};

TEST_F(WndTest, IsBoundToItsWindow) {
    // The permanent lookup finds only objects bound to a handle, so it must give this very object.
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
}

TEST_F(WndTest, PostedCommandRunsOnlyWhileEnabled) {
    wnd.PostMessage(WM_COMMAND, 32771, 0);
    Pump();
    wnd.runEnabled = FALSE;
    wnd.PostMessage(WM_COMMAND, 32771, 0);
    Pump();
    EXPECT_EQ(wnd.log, std::vector<std::string>{"run"});
    // The command is still disabled here, and the sent one gives 0.
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 32771, 0), 0);
}

TEST_F(WndTest, PostedNotificationReachesTheHandlerWithItsHeader) {
    // Only the address travels in the message, so the record has to live until Pump has dispatched
    // it.
    NMHDR header{wnd.m_hWnd, 1000, static_cast<UINT>(-1002)};
    ASSERT_TRUE(wnd.PostMessage(WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&header)));
    EXPECT_TRUE(wnd.log.empty());  // never dispatched inline
    Pump();
    EXPECT_EQ(wnd.log, std::vector<std::string>{"call 1000"});
    EXPECT_EQ(wnd.lastHeader, &header);
    // The handler writes 5 through its result pointer. This second call also adds a log entry, so
    // the size below is 2, with nothing from the unclaimed code.
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&header)), 5);
    // A notification that nothing claims.
    NMHDR other{wnd.m_hWnd, 1000, static_cast<UINT>(-1009)};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&other)), 0);
    EXPECT_EQ(wnd.log.size(), 2u);
}

TEST_F(WndTest, WindowMessagesUseTheirEntriesOrTheDefault) {
    EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 2, 3), 5);
    EXPECT_EQ(wnd.SendMessage(g_testRegistered, 0, 0), 77);
    // No entry matches, so the default procedure answers with 0.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 2, 3), 0);
}

TEST_F(WndTest, DestroyingTheWindowUnbindsIt) {
    // Saved first because destroying the window clears m_hWnd, and the checks below need the old
    // handle.
    HWND hWnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.ncDestroyed);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

int g_plainProcCalls = 0;
// Answers one message that CTestWnd's map lacks, so a 9 proves that the call went on to this
// procedure.
LRESULT PlainProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 2) {
        ++g_plainProcCalls;
        return 9;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

TEST(Subclass, MapFirstThenThePreviousProcedure) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "KuvAfxTestPlain";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND hWnd =
        CreateWindowEx(0, "KuvAfxTestPlain", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    {
        CTestWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(hWnd));
        // Taken by the map, 1 + 1 = 2; the next message has no entry there and reaches PlainProc.
        EXPECT_EQ(SendMessage(hWnd, WM_USER + 1, 1, 1), 2);
        EXPECT_EQ(SendMessage(hWnd, WM_USER + 2, 0, 0), 9);
        EXPECT_EQ(g_plainProcCalls, 1);
        // Gives the window its old procedure back before the object leaves the scope, since the
        // window lives on.
        EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
    }
    // PlainProc does not know this message and passes it to DefWindowProc, hence 0 instead of the
    // map's 2.
    EXPECT_EQ(SendMessage(hWnd, WM_USER + 1, 1, 1), 0);  // back to the plain procedure
    DestroyWindow(hWnd);
}

}  // namespace
