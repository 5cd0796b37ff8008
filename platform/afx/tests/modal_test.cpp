// Modal dialogs on the headless backend: nested loops that keep dispatching,
// EndDialog taking effect when control returns to each loop, the owner
// disabled meanwhile, and the main window's close deferred until the loops end.
#include <gtest/gtest.h>

#include <memory>

#include "test_app.h"
#include "win/clock.h"

using namespace afx_test;

namespace {

// Private messages of the outer dialog, numbered apart from WM_COUNTED, which is WM_APP + 50.
constexpr UINT WM_OPEN_INNER = WM_APP + 1;
constexpr UINT WM_END_SELF = WM_APP + 2;

// Carries switches into the dialogs and observations out of them. The fields ending in Inside are
// snapshots taken just before the inner dialog ends, so they show what had been dispatched while
// both loops were still running.
struct Script {
    std::vector<std::string> order;
    bool ownerDisabledInside = false;
    int notificationsInside = 0;
    int ticksInside = 0;
    bool closeDuringInner = false;
    std::shared_ptr<win::VirtualClock> clock;
};
// Points at the fixture's own script from SetUp to TearDown; the dialogs use it without a null
// test, so they can run only in between.
Script* g_script = nullptr;

class CInnerDialog : public CDialog {
public:
    CInnerDialog(CWnd* parent) : CDialog(200u, parent) {}

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Ends on its own timer, which comes after everything posted and after
        // the frame's earlier timer.
        SetTimer(5, 10);
        // Virtual time makes the timer due without waiting. Counted from the start of the frame's
        // timer, that one is first due at 10 and this one at 20, so the frame's tick comes first.
        g_script->clock->Advance(10);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR) {
        // A timer repeats until it is killed, and this one is meant to end the dialog once.
        KillTimer(5);
        OnEndSelf(0, 0);
    }
    afx_msg LRESULT OnEndSelf(WPARAM, LPARAM) {
        CWnd* main = AfxGetMainWnd();
        // The snapshots come before EndDialog, while the inner loop still holds the main window
        // disabled.
        g_script->ownerDisabledInside = !main->IsWindowEnabled();
        g_script->notificationsInside = TheLog().notifications;
        g_script->ticksInside = static_cast<CTestFrame*>(main)->timerTicks;
        EndDialog(20);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CInnerDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class COuterDialog : public CDialog {
public:
    COuterDialog() : CDialog(200u, nullptr) {}

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Posted rather than called, so that the inner dialog opens from the outer dialog's
        // running loop and not during its initialization.
        PostMessage(WM_OPEN_INNER);
        return TRUE;
    }
    // Queues its messages before starting the inner loop, which therefore has to dispatch them.
    // The outer dialog's own end is among them, so it is asked to end while this handler is still
    // on the stack.
    afx_msg LRESULT OnOpenInner(WPARAM, LPARAM) {
        CWnd* main = AfxGetMainWnd();
        // Arrives while the inner loop runs: notifications, a timer tick, the end
        // of this (outer) dialog and, optionally, a close of the main window.
        main->PostMessage(WM_COUNTED);
        main->PostMessage(WM_COUNTED);
        main->SetTimer(7, 10);
        g_script->clock->Advance(10);
        PostMessage(WM_END_SELF);
        if (g_script->closeDuringInner) main->PostMessage(WM_CLOSE);
        // Queued behind the end request, so the expected count of 3 shows that the inner loop went
        // on dispatching after the outer dialog had ended.
        main->PostMessage(WM_COUNTED);
        CInnerDialog inner(this);
        const INT_PTR result = inner.DoModal();
        main->KillTimer(7);
        g_script->order.push_back("inner returned " + std::to_string(result));
        return 0;
    }
    afx_msg LRESULT OnEndSelf(WPARAM, LPARAM) {
        // Sets the result 10, but the outer DoModal cannot return before the inner loop has
        // finished and OnOpenInner has unwound. Hence "outer ended" is logged before "inner
        // returned 20".
        EndDialog(10);
        g_script->order.push_back("outer ended");
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COuterDialog, CDialog)
ON_MESSAGE(WM_OPEN_INNER, OnOpenInner)
ON_MESSAGE(WM_END_SELF, OnEndSelf)
END_MESSAGE_MAP()

class afx_Modal : public ::testing::Test {
protected:
    void SetUp() override {
        script.clock = std::make_shared<win::VirtualClock>();
        // In place before the application starts, so that its timers run on virtual time from the
        // beginning.
        win::SetClock(script.clock);
        g_script = &script;
        frame = StartApp();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        // Closing still dispatches queued messages, so the script and the clock are kept until it
        // is done.
        CloseApp();
        g_script = nullptr;
        win::SetClock(nullptr);
    }
    Script script;
    CTestFrame* frame = nullptr;
};

}  // namespace

TEST_F(afx_Modal, NestedLoopsReturnInOrderWhileEverythingKeepsArriving) {
    COuterDialog outer;
    const INT_PTR result = outer.DoModal();
    script.order.push_back("outer returned " + std::to_string(result));
    EXPECT_EQ(script.order,
              (std::vector<std::string>{"outer ended", "inner returned 20", "outer returned 10"}));
    EXPECT_TRUE(script.ownerDisabledInside);
    EXPECT_EQ(script.notificationsInside, 3) << "posted notifications ran inside the inner loop";
    EXPECT_EQ(script.ticksInside, 1) << "the frame's timer ticked inside the inner loop";
    EXPECT_TRUE(frame->IsWindowEnabled()) << "the owner is enabled again";
    EXPECT_EQ(outer.m_hWnd, nullptr) << "the dialog window is gone";
}

TEST_F(afx_Modal, CloseOfTheMainWindowWaitsForTheOutermostLoop) {
    script.closeDuringInner = true;
    COuterDialog outer;
    // The result is still the 10 from the outer dialog's own EndDialog, so the pending close did
    // not cancel the dialog.
    EXPECT_EQ(outer.DoModal(), 10);
    ASSERT_NE(AfxGetMainWnd(), nullptr) << "the close waited";
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    // Lets the deferred close through. Pump puts WM_QUIT back when it meets it, which is why the
    // filtered PeekMessage below can still find it.
    Pump();
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "and came once the loops ended";
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(afx_Modal, EscapeAndTheCloseBoxCancelAndEnterConfirms) {
    struct Case {
        UINT message;
        WPARAM key;
        INT_PTR expected;
    };
    for (const Case& c : {Case{WM_KEYDOWN, VK_ESCAPE, IDCANCEL}, Case{WM_KEYDOWN, VK_RETURN, IDOK},
                          Case{WM_CLOSE, 0, IDCANCEL}}) {
        class CKeyed : public CDialog {
        public:
            CKeyed(const Case& c) : CDialog(200u), case_(c) {}
            BOOL OnInitDialog() override {
                CDialog::OnInitDialog();
                // Posted during initialization to be picked up by the modal loop. The keys go to
                // the dialog window itself and must be turned into IDOK or IDCANCEL on the way.
                PostMessage(case_.message, case_.key);
                return TRUE;
            }
            Case case_;
        } dialog(c);
        EXPECT_EQ(dialog.DoModal(), c.expected) << c.message << " " << c.key;
    }
}

TEST_F(afx_Modal, AMissingTemplateGivesMinusOneAndLeavesTheOwnerEnabled) {
    CDialog dialog(999u);
    // No dialog has the id 999. The failure must also undo any disabling of the owner, or the
    // frame would stay dead to input.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(frame->IsWindowEnabled());
}
