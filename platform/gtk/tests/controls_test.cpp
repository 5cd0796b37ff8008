// The framework's standard controls on the GTK backend: what the user changes
// in a native control reaches the framework, and what the framework sets shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"
#include "png_size.h"
#include "test_windows.h"
#include "xvfb_session.h"

namespace kuvgtk::testing {
namespace {

// The numbers run on from 101, so each control has its own id within the frame, up to 107 for the
// progress bar.
enum : int { kEditId = 101, kComboId, kTrackId, kTabId, kButtonId, kStaticId, kProgressId };

// Builds one frame with seven child controls and fills them by messages. Tests then change either
// the GTK widget, reached through Native, or the framework's window, and check that the other side
// followed. Notifications that reach the frame are read from Inbox, which is shared by all the
// tests.
class gtk_controls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDisplay());
        // The record outlives a single test, so what the previous one received is wiped before the
        // new frame can get messages.
        Inbox() = Received{};
        frame_ = MakeFrame("Framework controls", RECT{40, 40, 40 + 420, 40 + 220},
                           GetSysColor(COLOR_BTNFACE));
        ASSERT_NE(frame_, nullptr);
        edit_ = Child(WC_EDIT, "sip:bob@127.0.0.1", ES_AUTOHSCROLL | WS_TABSTOP,
                      RECT{10, 10, 210, 36}, kEditId);
        combo_ = Child(WC_COMBOBOX, "", CBS_DROPDOWNLIST, RECT{10, 46, 210, 76}, kComboId);
        track_ = Child(TRACKBAR_CLASS, "", 0, RECT{10, 86, 210, 116}, kTrackId);
        progress_ = Child(PROGRESS_CLASS, "", 0, RECT{10, 124, 210, 140}, kProgressId);
        tab_ = Child(WC_TABCONTROL, "", 0, RECT{220, 10, 410, 200}, kTabId);
        button_ = Child(WC_BUTTON, "Call", BS_PUSHBUTTON, RECT{10, 150, 100, 180}, kButtonId);
        static_ = Child(WC_STATIC, "Volume and line", SS_LEFT, RECT{110, 156, 215, 176}, kStaticId);
        // Items are appended in this order, so index 0 is "Headset" and index 2 is "Line in".
        for (const char* item : {"Headset", "Speakers", "Line in"}) {
            SendMessage(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        SendMessage(combo_, CB_SETCURSEL, 0, 0);
        // The low word is the minimum and the high word the maximum: the slider runs from 0 to 20.
        SendMessage(track_, TBM_SETRANGE, TRUE, MAKELPARAM(0, 20));
        SendMessage(track_, TBM_SETPOS, TRUE, 5);
        // The progress bar takes its position in the first parameter, whereas the trackbar above
        // takes it in the second.
        SendMessage(progress_, PBM_SETPOS, 40, 0);
        int index = 0;
        for (const char* title : {"Calls", "Contacts"}) {
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPSTR>(title);
            // The first parameter is the place to insert at: "Calls" goes to 0 and "Contacts" to
            // 1.
            SendMessage(tab_, TCM_INSERTITEM, index++, reinterpret_cast<LPARAM>(&item));
        }
        SendMessage(tab_, TCM_SETCURSEL, 0, 0);
        ShowWindow(frame_, SW_SHOW);
        ProcessPendingEvents();
        // Filling and showing the controls may itself have caused notifications. They are dropped
        // after the pending events have run, so that Notified answers only for what the test does.
        Inbox().notifications.clear();
    }
    void TearDown() override {
        if (frame_ != nullptr) DestroyWindow(frame_);
        // Dispatches what is still queued, so that no message of this test is left for the next
        // one.
        Drain();
    }

    // Takes edges but creates by size: RECT{10, 46, 210, 76} becomes a child 200 wide and 30 high
    // at (10, 46) in the frame.
    HWND Child(const char* cls, const char* text, DWORD style, const RECT& r, int id) {
        HWND hwnd =
            CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, frame_, id, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr) << cls;
        return hwnd;
    }

    // Null both for a handle the backend does not know and for a window that has no native
    // control.
    static GtkWidget* Native(HWND hwnd) {
        detail::NativeWindow* window = detail::Lookup(hwnd);
        return window != nullptr ? window->control : nullptr;
    }

    static void Drain() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }

    // Looks at the code alone, not at the control that sent it, and does not remove it; clear the
    // list to ask about a later step.
    static bool Notified(UINT code) {
        const auto& n = Inbox().notifications;
        return std::find(n.begin(), n.end(), code) != n.end();
    }

    HWND frame_ = nullptr;
    HWND edit_ = nullptr;
    HWND combo_ = nullptr;
    HWND track_ = nullptr;
    HWND progress_ = nullptr;
    HWND tab_ = nullptr;
    HWND button_ = nullptr;
    HWND static_ = nullptr;
};

TEST_F(gtk_controls, StandardControlsAreNativeOrPainted) {
    for (HWND native : {edit_, combo_, track_, progress_, tab_}) {
        ASSERT_NE(Native(native), nullptr);
    }
    EXPECT_TRUE(GTK_IS_ENTRY(Native(edit_)));
    EXPECT_TRUE(GTK_IS_COMBO_BOX(Native(combo_)));
    EXPECT_TRUE(GTK_IS_SCALE(Native(track_)));
    EXPECT_TRUE(GTK_IS_PROGRESS_BAR(Native(progress_)));
    EXPECT_TRUE(GTK_IS_NOTEBOOK(Native(tab_)));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Native(edit_))), "sip:bob@127.0.0.1");
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(Native(combo_))), 0);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(Native(track_))), 5.0);
    EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(Native(tab_))), 2);
    RunFor(200);
    const std::string shot = ScreenshotDir() + "/gtk_framework_controls.png";
    ASSERT_TRUE(SaveWindowPng(frame_, shot));
    const SIZE picture = gtk_test::PngSize(shot);
    EXPECT_EQ(picture.cx, 420) << "the picture has the window's size";
    EXPECT_EQ(picture.cy, 220);
    RECT button{};
    GetWindowRect(button_, &button);
    // GetWindowRect answers in screen coordinates. Passing null as the source means the screen,
    // and the count of 2 converts the rectangle's two corners, so it can be compared with the
    // picture of the frame.
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_TRUE(button.left >= 0 && button.top >= 0 && button.right <= picture.cx &&
                button.bottom <= picture.cy)
        << "the button lies inside the picture";
    // These rectangles repeat the ones in SetUp and must move with them. A plain fill would give
    // one or two colours; drawn text adds the shades of its edges.
    EXPECT_GT(DistinctColours(shot, RECT{10, 150, 100, 180}), 4) << "the painted button";
    EXPECT_GT(DistinctColours(shot, RECT{110, 156, 215, 176}), 4) << "the painted static text";
}

TEST_F(gtk_controls, TypingInTheEntryReachesTheFramework) {
    // Changing the widget's text raises the same change signal as typing does, so this takes the
    // path from GTK to the framework.
    gtk_entry_set_text(GTK_ENTRY(Native(edit_)), "sip:carol@127.0.0.1");
    char text[64] = {};
    GetWindowText(edit_, text, sizeof text);
    EXPECT_STREQ(text, "sip:carol@127.0.0.1");
    EXPECT_TRUE(Notified(EN_CHANGE));

    // The caret and selection the user makes reach the framework.
    gtk_editable_select_region(GTK_EDITABLE(Native(edit_)), 4, 9);
    DWORD start = 0;
    DWORD end = 0;
    SendMessage(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 9u);

    // And back: what the framework sets shows in the entry.
    SetWindowText(edit_, "sip:dave@127.0.0.1");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Native(edit_))), "sip:dave@127.0.0.1");
}

TEST_F(gtk_controls, ChoosingInTheComboAndSliderReachesTheFramework) {
    // Acts on the widget as the user would; the framework must report the new index and notify its
    // owner.
    gtk_combo_box_set_active(GTK_COMBO_BOX(Native(combo_)), 2);
    EXPECT_EQ(SendMessage(combo_, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Notified(CBN_SELCHANGE));

    gtk_range_set_value(GTK_RANGE(Native(track_)), 12.0);
    EXPECT_EQ(SendMessage(track_, TBM_GETPOS, 0, 0), 12);
    EXPECT_GT(Inbox().Count(WM_HSCROLL), 0);

    // The other direction: a selection set by message must show in the widget.
    SendMessage(combo_, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(Native(combo_))), 1);
}

TEST_F(gtk_controls, TabChangeCanBeRefused) {
    GtkNotebook* notebook = GTK_NOTEBOOK(Native(tab_));
    // Makes the frame answer the question asked before a tab change with a refusal.
    Inbox().refuseTabChange = TRUE;
    gtk_notebook_set_current_page(notebook, 1);
    // Runs the queued messages before looking at the result. The accepted change further down is
    // checked without this step.
    Drain();
    EXPECT_EQ(SendMessage(tab_, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(gtk_notebook_get_current_page(notebook), 0) << "the strip went back";
    // The frame was asked about the change, but as it refused, the notice of a completed change
    // must not follow.
    EXPECT_TRUE(Notified(TCN_SELCHANGING));
    EXPECT_FALSE(Notified(TCN_SELCHANGE));

    Inbox().refuseTabChange = FALSE;
    // Without this, codes from the refused attempt would still be in the list when the accepted
    // one is checked.
    Inbox().notifications.clear();
    gtk_notebook_set_current_page(notebook, 1);
    EXPECT_EQ(SendMessage(tab_, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(gtk_notebook_get_current_page(notebook), 1);
    EXPECT_TRUE(Notified(TCN_SELCHANGE));
}

TEST_F(gtk_controls, DisabledOwnerDisablesItsControls) {
    EnableWindow(frame_, FALSE);
    EXPECT_FALSE(gtk_widget_is_sensitive(Native(edit_)));
    // Switched off while the owner is off too, so nothing changes on the screen yet. Enabling the
    // owner then brings back the combo, but not the edit.
    EnableWindow(edit_, FALSE);
    EnableWindow(frame_, TRUE);
    EXPECT_FALSE(gtk_widget_is_sensitive(Native(edit_))) << "its own state is kept";
    EXPECT_TRUE(gtk_widget_is_sensitive(Native(combo_)));
}

}  // namespace
}  // namespace kuvgtk::testing
