// Application, frame, document and view on the headless backend: building
// them, the routing of commands and notifications, gating of posted
// commands, PreTranslateMessage and the close sequence.
#include <gtest/gtest.h>

#include <algorithm>

#include "afx/backend.h"
#include "test_app.h"

using namespace afx_test;

namespace {

// Gives a child window's rectangle in its parent's client coordinates, the system the frame lays
// its bars and view out in; other windows keep screen coordinates. GetParent also answers for an
// owned popup, so the WS_CHILD test is what keeps a popup's rectangle unshifted.
RECT RectOf(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    if (HWND p = GetParent(hwnd); p != nullptr && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
        // The parent's client corner in screen terms is the shift to take off: with that corner at
        // (100, 100), a child at screen top 126 comes out at top 26.
        POINT origin{0, 0};
        ClientToScreen(p, &origin);
        OffsetRect(&r, -origin.x, -origin.y);
    }
    return r;
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << a.left << "," << a.top << "," << a.right << "," << a.bottom << ") != ("
           << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
}

}  // namespace

TEST(afx_App, BuildsDocumentFrameAndViewWithTheViewBetweenTheBars) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CTestView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<CTestDoc*>(frame->GetActiveDocument()), nullptr);
    EXPECT_EQ(view->GetDocument(), frame->GetActiveDocument());
    // The view counts its own calls, so a second initial update during creation would show here as
    // 2.
    EXPECT_EQ(view->initialUpdates, 1);
    EXPECT_TRUE(frame->IsWindowVisible());
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title, "Untitled - Test App") << "the document title is added to the frame title";

    // The expected rectangles assume that the frame's client area equals its outer size. Of 320
    // pixels in height the bars take 26 each, the tool bar 0 to 26 and the status bar 294 to 320,
    // which leaves 26 to 294 for the view.
    ASSERT_TRUE(frame->SetWindowPos(nullptr, 0, 0, 240, 320, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_TRUE(SameRect(RectOf(frame->toolBar.m_hWnd), RECT{0, 0, 240, 26}));
    EXPECT_TRUE(SameRect(RectOf(frame->statusBar.m_hWnd), RECT{0, 294, 240, 320}));
    EXPECT_TRUE(SameRect(RectOf(view->m_hWnd), RECT{0, 26, 240, 294}));
    CloseApp();
}

// One routing run: the targets told to claim the probe, the targets expected to be asked up to and
// including the first claimant, and the result SendMessage must give.
struct RouteCase {
    const char* name;
    std::set<std::string> claimers;
    std::vector<std::string> asked;
    LRESULT handled;
};

class afx_Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(afx_Routing, GoesInOrderAndTheFirstClaimantEndsIt) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    // Set after StartApp, which replaces the whole log and would wipe the claimers.
    TheLog().claimers = GetParam().claimers;
    // Sent rather than posted, so the routing has finished when the call returns and the log can
    // be read without a pump.
    const LRESULT result = frame->SendMessage(WM_COMMAND, kProbe, 0);
    EXPECT_EQ(TheLog().asked, GetParam().asked);
    EXPECT_EQ(result, GetParam().handled);
    CloseApp();
}

// Claimers that come later in the order prove that the walk stops. In "Document" the tool bar,
// view and dialog decline, the document claims, and "app" is missing from the expected list
// although it would have claimed too. "Nobody" walks the full order and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Order, afx_Routing,
    ::testing::Values(
        RouteCase{"ToolBar", {"toolbar", "view", "app"}, {"toolbar"}, 1},
        RouteCase{"View", {"view", "document", "frame"}, {"toolbar", "view"}, 1},
        RouteCase{"OpenDialog", {"dialog", "document"}, {"toolbar", "view", "dialog"}, 1},
        RouteCase{"Document", {"document", "app"}, {"toolbar", "view", "dialog", "document"}, 1},
        RouteCase{"Frame", {"frame", "app"}, {"toolbar", "view", "dialog", "document", "frame"}, 1},
        RouteCase{
            "Application", {"app"}, {"toolbar", "view", "dialog", "document", "frame", "app"}, 1},
        RouteCase{"Nobody", {}, {"toolbar", "view", "dialog", "document", "frame", "app"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(afx_Gating, APostedCommandRunsOnlyWhileItsUpdateHandlerEnablesIt) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    // The document's update handler passes gateOpen to Enable, so the flag must be set before Pump
    // lets the command through.
    TheLog().gateOpen = false;
    frame->PostMessage(WM_COMMAND, kGated, 0);
    Pump();
    EXPECT_EQ(TheLog().gatedRuns, 0) << "dropped while disabled";
    TheLog().gateOpen = true;
    frame->PostMessage(WM_COMMAND, kGated, 0);
    Pump();
    EXPECT_EQ(TheLog().gatedRuns, 1);
    // A control's notification is no command and is not gated.
    TheLog().gateOpen = false;
    // BN_CLICKED is 0, so wParam is the same as for the plain command; only the window handle in
    // lParam marks this as a control's notification. That is why it runs with the gate closed and
    // brings the count to 2.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kGated, BN_CLICKED),
                       reinterpret_cast<LPARAM>(frame->toolBar.m_hWnd));
    EXPECT_EQ(TheLog().gatedRuns, 2);
    CloseApp();
}

TEST(afx_Gating, UpdateDialogControlsDisablesControlsWithoutHandlerOnlyWhenAsked) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    // The command id of this button has no entry in the message maps of the test classes, so
    // updating it finds no handler to enable it.
    HWND button = ::GetDlgItem(frame->toolBar.m_hWnd, 32773);
    ASSERT_NE(button, nullptr);
    frame->toolBar.UpdateDialogControls(frame, FALSE);
    EXPECT_TRUE(IsWindowEnabled(button));
    // The second argument asks for controls without a handler to be disabled; the FALSE call
    // before it had to leave the button alone.
    frame->toolBar.UpdateDialogControls(frame, TRUE);
    EXPECT_FALSE(IsWindowEnabled(button));
    CloseApp();
}

TEST(afx_Notify, ARecordPostedToTheFrameReachesTheDocument) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    // The code is negative but NMHDR stores it unsigned, hence the cast. The record can live on
    // the stack because SendMessage returns only after it was handled.
    NMHDR header{nullptr, kNotifyId, static_cast<UINT>(-1002)};
    const LRESULT result =
        frame->SendMessage(WM_NOTIFY, kNotifyId, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(TheLog().notifications, 1);
    // The 1 is what the document's OnNotifyRecord writes through its result pointer, carried back
    // as the result of the message.
    EXPECT_EQ(result, 1);
    CloseApp();
}

namespace {

// Stands in for a control that wants one key: it logs the key of what it is shown and swallows
// Escape alone, so the other keys go on to its parents.
class CKeyWatcher : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        TheLog().asked.push_back("button " + std::to_string(pMsg->wParam));
        return pMsg->wParam == VK_ESCAPE;
    }
};

}  // namespace

TEST(afx_PreTranslate, WalksFromTheTargetUpToTheMainWindow) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    CKeyWatcher watcher;
    // Binds the watcher to the button's existing window, which makes it the first stop on the walk
    // from the message's target.
    ASSERT_TRUE(watcher.SubclassDlgItem(32773, &frame->toolBar));
    MSG msg{watcher.m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_FALSE(AfxPreTranslateMessage(&msg));
    msg.wParam = VK_ESCAPE;
    EXPECT_TRUE(AfxPreTranslateMessage(&msg)) << "the button swallows Escape";
    // VK_RETURN is 13 and VK_ESCAPE is 27. Both reach the button first; Return then finds no taker
    // up to the main window.
    EXPECT_EQ(TheLog().asked, (std::vector<std::string>{"button 13", "button 27"}));
    // The watcher is a local object, so it lets go of the button before CloseApp destroys the
    // window under it.
    watcher.UnsubclassWindow();
    CloseApp();
}

// A key from the desktop is posted to the focus window, where the loop's
// pre-translation sees it; TranslateMessage then gives the headless desktop's
// character as the next message.
TEST(afx_PreTranslate, ADesktopKeyReachesTheFocusThenGivesItsCharacter) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    HWND focus = ::GetDlgItem(frame->toolBar.m_hWnd, 32773);
    ASSERT_NE(focus, nullptr);
    ::SetFocus(focus);
    struct Case {
        UINT vk;
        bool shift;
        bool control;
        WPARAM character;  // 0: none
    };
    // Shift selects the capital, Return gives its own code 13 as a character, and the arrow key
    // and Control+A are expected to give no WM_CHAR.
    const Case cases[] = {
        {'A', false, false, 'a'},   {'A', true, false, 'A'},
        {'7', false, false, '7'},   {VK_RETURN, false, false, VK_RETURN},
        {VK_LEFT, false, false, 0}, {'A', false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        afx::backend::KeyStroke stroke;
        stroke.vk = c.vk;
        stroke.scanCode = 30;
        stroke.shift = c.shift;
        stroke.control = c.control;
        // The stroke is handed in on the frame, yet the message has to arrive at the button,
        // because keys go to the focus window.
        afx::backend::KeyInput(frame->m_hWnd, stroke);
        MSG msg{};
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, focus);
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(msg.wParam, c.vk);
        // Bits 16 to 23 of lParam carry the scan code of a key message.
        EXPECT_EQ((msg.lParam >> 16) & 0xFF, 30) << "the scan code";
        // TRUE is expected for VK_LEFT as well: the result says that a key message was seen, not
        // that a character came of it.
        EXPECT_TRUE(TranslateMessage(&msg));
        MSG next{};
        // Takes the character out of the queue too; left there, it would be read as the key
        // message of the next case.
        const bool more = PeekMessage(&next, nullptr, 0, 0, PM_REMOVE) != FALSE;
        EXPECT_EQ(more && next.message == WM_CHAR, c.character != 0);
        if (c.character != 0) {
            EXPECT_EQ(next.wParam, c.character);
        }
    }
    CloseApp();
}

TEST(afx_Close, ClosingTheMainWindowClosesTheDocumentAndEndsTheLoop) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    // Posted, so that the close is handled inside Run and the loop is what ends the application.
    // No CloseApp follows, since Run has already gone through ExitInstance.
    frame->PostMessage(WM_CLOSE);
    const int code = App().Run();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(App().exited);
    EXPECT_EQ(App().m_pMainWnd, nullptr);
    const auto& events = TheLog().events;
    // Gives the position of an event, or the size of the list when it is missing. In the strict
    // chain below a missing event fails against its successor; a missing last one is caught by the
    // check on back().
    auto at = [&](const char* what) {
        return std::find(events.begin(), events.end(), what) - events.begin();
    };
    ASSERT_LT(at("frame destroyed"), static_cast<long>(events.size()));
    EXPECT_LT(at("frame destroyed"), at("view deleted"));
    EXPECT_LT(at("view deleted"), at("frame deleted"));
    EXPECT_LT(at("frame deleted"), at("document deleted"));
    EXPECT_LT(at("document deleted"), at("exit instance"));
    EXPECT_EQ(events.back(), "exit instance");
}

TEST(afx_Idle, TheBarsUpdateWhenTheQueueRunsEmpty) {
    CTestFrame* frame = StartApp();
    ASSERT_NE(frame, nullptr);
    // The bar is a member of the frame, so the reference is good only until CloseApp.
    CTestBar& bar = frame->toolBar;
    EXPECT_EQ(bar.idleUpdates, 0);
    // Called directly because Pump does no idle processing; the bar's OnUpdateCmdUI override does
    // nothing but count.
    App().OnIdle(0);
    EXPECT_EQ(bar.idleUpdates, 1);
    CloseApp();
}
