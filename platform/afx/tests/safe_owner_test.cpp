// The owner of a modal box and the top-level window it disables.
#include <gtest/gtest.h>

#include "test_app.h"

using namespace afx_test;

namespace {

// Gives the frame a child and an owned popup, the two kinds of window for which the owner and its
// top-level window are worked out differently.
class afx_SafeOwner : public ::testing::Test {
protected:
    void SetUp() override {
        frame = StartApp();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(child.CreateEx(0, nullptr, "child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                   frame->m_hWnd, 0));
        ASSERT_TRUE(popup.CreateEx(0, nullptr, "popup", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                   frame->m_hWnd, 0));
    }
    void TearDown() override {
        // The popup and child go before the frame, while their CWnd members are still bound to
        // live windows.
        popup.DestroyWindow();
        child.DestroyWindow();
        CloseApp();
    }
    CTestFrame* frame = nullptr;
    CWnd child;
    CWnd popup;
};

TEST_F(afx_SafeOwner, FindsTheOwnerAndDisablesItsTopLevelWindow) {
    struct Case {
        const char* label;
        CWnd* parent;
        bool popupActive;
        HWND owner;
        HWND top;  // disabled and handed back
    };
    // The top-level window is handed back only where it differs from the owner. A child resolves
    // to the frame, which is both, so nothing is disabled; the popup is its own owner, so the
    // frame behind it is.
    const Case cases[] = {
        {"main window", nullptr, false, frame->m_hWnd, nullptr},
        {"child of the main window", &child, false, frame->m_hWnd, nullptr},
        {"active popup of the main window", nullptr, true, popup.m_hWnd, frame->m_hWnd},
        {"popup given", &popup, false, popup.m_hWnd, frame->m_hWnd},
    };
    for (const Case& c : cases) {
        SetActiveWindow(c.popupActive ? popup.m_hWnd : frame->m_hWnd);
        // A value that is neither null nor a real window, so a null afterwards must have been
        // written by the call.
        HWND top = reinterpret_cast<HWND>(1);
        CWnd* owner = CWnd::GetSafeOwner(c.parent, &top);
        ASSERT_NE(owner, nullptr) << c.label;
        EXPECT_EQ(owner->m_hWnd, c.owner) << c.label;
        EXPECT_EQ(top, c.top) << c.label;
        EXPECT_EQ(frame->IsWindowEnabled(), c.top == nullptr) << c.label;
        // Undoes the disabling so that the second call starts from an enabled frame.
        frame->EnableWindow(TRUE);
        // Without a place for the top-level window, nothing is disabled.
        EXPECT_EQ(CWnd::GetSafeOwner(c.parent)->m_hWnd, c.owner) << c.label;
        EXPECT_TRUE(frame->IsWindowEnabled()) << c.label;
    }
}

TEST_F(afx_SafeOwner, LeavesADisabledTopLevelWindowAlone) {
    frame->EnableWindow(FALSE);
    HWND top = reinterpret_cast<HWND>(1);
    EXPECT_EQ(CWnd::GetSafeOwner(&popup, &top)->m_hWnd, popup.m_hWnd);
    // Null tells the caller that there is nothing to enable again. Handing back the frame would
    // let this box enable a window that somebody else had disabled.
    EXPECT_EQ(top, nullptr);
    frame->EnableWindow(TRUE);
}

}  // namespace
