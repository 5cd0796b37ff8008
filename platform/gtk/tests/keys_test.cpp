// Keys typed on the display: every key press goes through the message loop's
// pre-translation first; a native control gets only the keys nothing took.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "afx/afx.h"
#include "gtk_internal.h"
#include "run_until.h"
#include "xvfb_session.h"

namespace kuvgtk::testing {
namespace {

// A top-level window whose PreTranslateMessage takes the key-downs of some keys.
class CKeyFrame : public CWnd {
public:
    std::set<WPARAM> taken;
    std::vector<WPARAM> offered;          // key-downs it was offered
    std::vector<WPARAM> chars;            // characters that reached the loop
    std::function<void(WPARAM)> onTaken;  // runs for each key it takes

    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_CHAR) chars.push_back(pMsg->wParam);
        if (pMsg->message != WM_KEYDOWN) return FALSE;
        offered.push_back(pMsg->wParam);
        if (taken.count(pMsg->wParam) == 0) return FALSE;
        if (onTaken) onTaken(pMsg->wParam);
        return TRUE;
    }
};

class gtk_keys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDisplay());
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Keys", WS_POPUP | WS_CAPTION, 40, 40, 300, 120,
                                   nullptr, 0));
    }
    void TearDown() override {
        frame.DestroyWindow();
        gtk_test::RunFor(50);
    }

    HWND Child(const char* cls, const RECT& r) {
        return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, frame.m_hWnd, 0, nullptr,
                              nullptr);
    }

    // Shows the frame with the focus on control, types keys on the desktop
    // window and runs the loop until each was offered.
    void Type(HWND control, const std::vector<guint>& keyvals) {
        frame.ShowWindow(SW_SHOW);
        ::SetFocus(control);
        gtk_test::RunFor(200);
        detail::NativeWindow* native = detail::Lookup(frame.m_hWnd);
        ASSERT_NE(native, nullptr);
        GdkWindow* gdk = gtk_widget_get_window(native->top);
        ASSERT_NE(gdk, nullptr);
        for (guint keyval : keyvals) {
            const std::size_t before = frame.offered.size();
            ASSERT_TRUE(
                gdk_test_simulate_key(gdk, -1, -1, keyval, GdkModifierType(0), GDK_KEY_PRESS));
            ASSERT_TRUE(
                gdk_test_simulate_key(gdk, -1, -1, keyval, GdkModifierType(0), GDK_KEY_RELEASE));
            ASSERT_TRUE(gtk_test::RunUntil([&] { return frame.offered.size() > before; }, 3000))
                << "key " << keyval << " never reached the pre-translation";
        }
        gtk_test::RunFor(200);
    }

    CKeyFrame frame;
};

}  // namespace

TEST_F(gtk_keys, AnEditTypesOnlyTheKeysThePreTranslationLeaves) {
    struct Case {
        std::set<WPARAM> taken;
        std::string typed;  // what the edit shows
    };
    const Case cases[] = {
        {{}, "abc"},
        {{'B'}, "ac"},
        {{'A', 'B', 'C'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HWND edit = Child("EDIT", RECT{10, 10, 280, 40});
        ASSERT_NE(edit, nullptr);
        frame.taken = c.taken;
        frame.offered.clear();
        frame.chars.clear();
        Type(edit, {GDK_KEY_a, GDK_KEY_b, GDK_KEY_c});
        EXPECT_EQ(frame.offered, (std::vector<WPARAM>{'A', 'B', 'C'}));
        char text[64] = {};
        GetWindowText(edit, text, sizeof text);
        EXPECT_EQ(std::string(text), c.typed);
        // TranslateMessage made the characters of the keys that went on.
        std::string chars;
        for (WPARAM ch : frame.chars) chars += static_cast<char>(ch);
        EXPECT_EQ(chars, c.typed);
        DestroyWindow(edit);
    }
}

TEST_F(gtk_keys, ATrackbarMovesOnlyForArrowsThePreTranslationLeaves) {
    HWND track = Child(TRACKBAR_CLASS, RECT{10, 10, 280, 50});
    ASSERT_NE(track, nullptr);
    SendMessage(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessage(track, TBM_SETPOS, TRUE, 5);
    frame.taken = {VK_RIGHT};
    Type(track, {GDK_KEY_Right, GDK_KEY_Right, GDK_KEY_Left});
    EXPECT_EQ(frame.offered, (std::vector<WPARAM>{VK_RIGHT, VK_RIGHT, VK_LEFT}));
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 4) << "only the left arrow moved it";
}

}  // namespace kuvgtk::testing

namespace kuvgtk::testing {

// The DTMF pad's digits field: an edit that is never shown, with the focus.
TEST_F(gtk_keys, ADigitTypedOnTheDesktopReachesAHiddenEdit) {
    HWND hidden = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_TABSTOP, 10, 10, 100, 30,
                                 frame.m_hWnd, 0, nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    Type(hidden, {GDK_KEY_5, GDK_KEY_numbersign});
    char text[64] = {};
    GetWindowText(hidden, text, sizeof text);
    EXPECT_EQ(std::string(text), "5#");
    DestroyWindow(hidden);
}

// A key typed after text beyond ASCII goes where the caret is: the widget's
// caret (counted in characters) and the framework's (in bytes) agree.
TEST_F(gtk_keys, TypingAfterTextBeyondAsciiGoesToTheCaret) {
    HWND edit = Child("EDIT", RECT{10, 10, 280, 40});
    ASSERT_NE(edit, nullptr);
    SetWindowText(edit, "\xc3\xa9\xc3\xa9z");
    frame.ShowWindow(SW_SHOW);
    ::SetFocus(edit);  // the widget selects its text as it takes the focus
    gtk_test::RunFor(200);
    SendMessage(edit, EM_SETSEL, 0, 0);
    // The widget moves its caret to the end and one back, after the second é.
    Type(edit, {GDK_KEY_End, GDK_KEY_Left, GDK_KEY_a});
    char text[64] = {};
    GetWindowText(edit, text, sizeof text);
    EXPECT_EQ(std::string(text),
              "\xc3\xa9\xc3\xa9"
              "az");
    DestroyWindow(edit);
}

// The volume dialog's way: its pre-translation turns the right arrow into one
// step of the trackbar and takes the key; the trackbar moves exactly once.
TEST_F(gtk_keys, ATrackbarArrowTheDialogTurnsIntoAStepMovesItOnce) {
    HWND track = Child(TRACKBAR_CLASS, RECT{10, 10, 280, 50});
    ASSERT_NE(track, nullptr);
    SendMessage(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessage(track, TBM_SETPOS, TRUE, 5);
    frame.taken = {VK_RIGHT};
    frame.onTaken = [track](WPARAM) {
        SendMessage(track, TBM_SETPOS, TRUE, SendMessage(track, TBM_GETPOS, 0, 0) + 1);
    };
    Type(track, {GDK_KEY_Right});
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 6);
    Type(track, {GDK_KEY_Right, GDK_KEY_Left});
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 6) << "one step up, one native step down";
    frame.onTaken = nullptr;
}

}  // namespace kuvgtk::testing
