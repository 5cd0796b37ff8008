// Windows, native controls, drawing and input of the GTK backend on a virtual display.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>

#include "afx/wnd.h"
#include "gtk_internal.h"
#include "kuvgtk/gtk_backend.h"
#include "png_size.h"
#include "test_windows.h"
#include "xvfb_session.h"

namespace kuvgtk::testing {
namespace {

// Red, green and blue differ within each fill, so a picture with swapped channels would fail the
// exact pixel checks.
constexpr COLORREF kFrameFill = RGB(236, 233, 216);
constexpr COLORREF kPaneFill = RGB(40, 90, 200);

class gtk_window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDisplay());
        // Counts start from zero in each test. Only the messages are cleared, as the tests here
        // read nothing else from Inbox.
        Inbox().messages.clear();
    }
};

// Takes messages through the window core's loop until none is left.
void DrainQueue() {
    // Messages posted by a handler during the loop are taken as well, since it asks again after
    // each dispatch.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// Builds the whole window while the frame is hidden, shows it, and then judges a screenshot: exact
// pixels where the framework paints, and colour counts where text or a control should be.
TEST_F(gtk_window, FrameWithNativeControlsShowsThemAll) {
    HWND frame = MakeFrame("Backend controls", RECT{30, 30, 30 + 460, 30 + 300}, kFrameFill);
    ASSERT_NE(frame, nullptr);
    HWND pane = MakePane(frame, "Owner-drawn pane", RECT{10, 10, 220, 60}, kPaneFill);
    ShowWindow(pane, SW_SHOWNA);

    afx::ControlState edit;
    edit.text = "sip:alice@127.0.0.1";
    HWND entry = MakeControl(frame, afx::NativeKind::Edit, RECT{10, 70, 250, 100}, 0, edit);
    afx::ControlState memo;
    memo.text = "first line\nsecond line";
    // Needed besides ES_MULTILINE: the style goes to the driver at creation, this flag with the
    // later UpdateControl call.
    memo.multiLine = true;
    HWND text =
        MakeControl(frame, afx::NativeKind::Edit, RECT{260, 10, 450, 100}, ES_MULTILINE, memo);
    afx::ControlState combo;
    combo.items = {"Headset", "Speakers", "Line in"};
    // Counted from zero, so this selects "Speakers".
    combo.selection = 1;
    HWND list = MakeControl(frame, afx::NativeKind::ComboList, RECT{10, 110, 250, 140}, 0, combo);
    afx::ControlState slider;
    slider.rangeMin = 0;
    slider.rangeMax = 10;
    slider.position = 7;
    HWND track = MakeControl(frame, afx::NativeKind::Trackbar, RECT{10, 150, 250, 180}, 0, slider);
    afx::ControlState bar;
    bar.position = 60;
    HWND progress = MakeControl(frame, afx::NativeKind::Progress, RECT{10, 190, 250, 210}, 0, bar);
    afx::ControlState tabs;
    tabs.items = {"Calls", "Contacts", "Settings"};
    tabs.selection = 0;
    HWND tab = MakeControl(frame, afx::NativeKind::Tab, RECT{260, 110, 450, 290}, 0, tabs);
    for (HWND control : {entry, text, list, track, progress, tab}) ASSERT_NE(control, nullptr);

    ShowWindow(frame, SW_SHOW);
    UpdateWindow(frame);
    // UpdateWindow covers the framework's painting; the native controls draw when GTK's own loop
    // gets to them, so it runs for a while before the picture is taken.
    RunFor(300);
    const std::string shot = ScreenshotDir() + "/gtk_controls.png";
    ASSERT_TRUE(SaveWindowPng(frame, shot));
    EXPECT_EQ(gtk_test::PngSize(shot).cx, 460) << "the picture has the window's size";
    EXPECT_EQ(gtk_test::PngSize(shot).cy, 300);

    // The framework painted the frame and the pane; the controls drew themselves.
    EXPECT_EQ(PixelAt(shot, 455, 295), kFrameFill);
    // The point lies near the pane's lower right corner, since the pane covers x 10 to 219 and y
    // 10 to 59, and so stays clear of the text at its top left. The frame's point (455, 295)
    // likewise lies beyond the last control, which ends at 450 by 290.
    EXPECT_EQ(PixelAt(shot, 215, 55), kPaneFill);
    EXPECT_GT(Inbox().Count(WM_PAINT), 0);
    // A flat fill gives one colour, and smoothed text edges add many more. A control that drew
    // nothing would leave just the frame's fill, so even the lower limits for the trackbar and
    // progress bar would catch it.
    EXPECT_GT(DistinctColours(shot, RECT{10, 10, 220, 60}), 8) << "pane text drawn";
    EXPECT_GT(DistinctColours(shot, RECT{10, 70, 250, 100}), 8) << "entry";
    EXPECT_GT(DistinctColours(shot, RECT{260, 10, 450, 100}), 8) << "text view";
    EXPECT_GT(DistinctColours(shot, RECT{10, 110, 250, 140}), 8) << "combo";
    EXPECT_GT(DistinctColours(shot, RECT{10, 150, 250, 180}), 3) << "trackbar";
    EXPECT_GT(DistinctColours(shot, RECT{10, 190, 250, 210}), 2) << "progress";
    EXPECT_GT(DistinctColours(shot, RECT{260, 110, 450, 290}), 8) << "tabs";

    // The controls go before the frame, because their native halves were made through the driver
    // by hand and are released only by DestroyControl.
    for (HWND control : {entry, text, list, track, progress, tab}) DestroyControl(control);
    DestroyWindow(frame);
    DrainQueue();
}

TEST_F(gtk_window, TextMetricsComeFromPango) {
    afx::FontDesc font;
    font.face = "DejaVu Sans";
    font.pixelHeight = 13;
    const afx::FontMetrics m = GtkUserDriver().GetFontMetrics(font);
    EXPECT_GE(m.height, 13);
    EXPECT_EQ(m.ascent + m.descent, m.height);
    EXPECT_GT(m.ascent, m.descent);
    EXPECT_GT(m.aveCharWidth, 3);
    EXPECT_GE(m.maxCharWidth, m.aveCharWidth);
    const int wide = GtkUserDriver().MeasureText(font, "WWWW");
    const int narrow = GtkUserDriver().MeasureText(font, "iiii");
    // In a fixed-width font both strings would be equally wide, so this also shows that a
    // proportional font was really used.
    EXPECT_GT(wide, 2 * narrow);
    EXPECT_EQ(GtkUserDriver().MeasureText(font, ""), 0);
    // Bytes that are no UTF-8 are measured as Windows-1252, not dropped.
    EXPECT_GT(GtkUserDriver().MeasureText(font, "caf\xe9"),
              GtkUserDriver().MeasureText(font, "caf"));

    // The framework measures with the installed backend.
    LOGFONT lf{};
    // The same face and height as the description above, so the extent measured through the device
    // context must equal wide exactly.
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT hfont = CreateFontIndirect(&lf);
    HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, hfont);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32(hdc, "WWWW", 4, &size));
    EXPECT_EQ(size.cx, wide);
    // The context goes first, so the font is no longer selected anywhere when it is deleted.
    DeleteDC(hdc);
    DeleteObject(hfont);
}

TEST_F(gtk_window, MouseOnPaneReachesItsProcedure) {
    HWND frame = MakeFrame("Mouse", RECT{50, 50, 350, 250}, kFrameFill);
    HWND pane = MakePane(frame, "Click me", RECT{20, 30, 220, 130}, kPaneFill);
    ShowWindow(pane, SW_SHOWNA);
    ShowWindow(frame, SW_SHOW);
    // The pane needs its GDK window before a click can be aimed at it.
    ProcessPendingEvents();
    detail::NativeWindow* native = detail::Lookup(pane);
    ASSERT_NE(native, nullptr);
    // The layout's bin window is the surface that holds the pane's content, so the click position
    // below counts from the pane's own corner, not the frame's.
    GdkWindow* gdk = gtk_layout_get_bin_window(GTK_LAYOUT(native->box));
    ASSERT_NE(gdk, nullptr);
    ASSERT_TRUE(gdk_test_simulate_button(gdk, 40, 25, 1, GdkModifierType(0), GDK_BUTTON_PRESS));
    ASSERT_TRUE(gdk_test_simulate_button(gdk, 40, 25, 1, GdkModifierType(0), GDK_BUTTON_RELEASE));
    // The simulated click comes back through the display server, so the test polls. The release
    // follows the press, so once WM_LBUTTONUP is there the press has been recorded too.
    const bool got = RunUntil(
        [&] {
            DrainQueue();
            return Inbox().Count(WM_LBUTTONUP) > 0;
        },
        2000);
    ASSERT_TRUE(got);
    bool sawDown = false;
    for (const MSG& m : Inbox().messages) {
        if (m.message == WM_LBUTTONDOWN) {
            sawDown = true;
            EXPECT_EQ(m.hwnd, pane);
            // The position is packed as x in the low word and y in the high word: 40 and 25 give
            // 25 * 65536 + 40.
            EXPECT_EQ(LOWORD(m.lParam), 40);
            EXPECT_EQ(HIWORD(m.lParam), 25);
            // A GDK press event's state describes the buttons before the press, so the button just
            // pressed has to be added for this flag to be set.
            EXPECT_NE(m.wParam & MK_LBUTTON, 0u);
        }
    }
    EXPECT_TRUE(sawDown);
    DestroyWindow(frame);
    DrainQueue();
}

TEST_F(gtk_window, DesktopCloseBecomesWmClose) {
    HWND frame = MakeFrame("Close me", RECT{60, 60, 260, 160}, kFrameFill);
    ShowWindow(frame, SW_SHOW);
    ProcessPendingEvents();
    detail::NativeWindow* native = detail::Lookup(frame);
    ASSERT_NE(native, nullptr);
    // Acts like the desktop's close button. PaintedProc has no case for WM_CLOSE, so the message
    // goes on to the default procedure, and the test waits until the window is really gone.
    gtk_window_close(GTK_WINDOW(native->top));
    ASSERT_TRUE(RunUntil(
        [&] {
            DrainQueue();
            return !IsWindow(frame);
        },
        5000));
    EXPECT_EQ(Inbox().Count(WM_CLOSE), 1);
    EXPECT_EQ(detail::Lookup(frame), nullptr) << "native window destroyed with it";
}

TEST_F(gtk_window, StyleChangesAfterCreationReachTheDesktopWindow) {
    struct Case {
        const char* what;
        DWORD removeStyle, addStyle, removeEx, addEx;
        bool decorated, resizable, skipTaskbar;
    };
    // The rows build on each other, as all of them change the same window. "fixed frame" still
    // expects skipTaskbar because the tool window style from the row before remains, and the last
    // row undoes all the changes.
    const Case cases[] = {
        {"as made", 0, 0, 0, 0, true, true, false},
        {"tool window", 0, 0, 0, WS_EX_TOOLWINDOW, true, true, true},
        {"fixed frame", WS_THICKFRAME, 0, 0, 0, true, false, true},
        {"no caption", WS_CAPTION, 0, 0, 0, false, false, true},
        {"back again", 0, WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW, 0, true, true, false},
    };
    HWND frame = MakeFrame("Styles", RECT{40, 40, 240, 140}, kFrameFill);
    ASSERT_NE(frame, nullptr);
    detail::NativeWindow* native = detail::Lookup(frame);
    ASSERT_NE(native, nullptr);
    GtkWindow* top = GTK_WINDOW(native->top);
    // ModifyStyle and ModifyStyleEx are CWnd methods, so the handle is wrapped; the frame is still
    // destroyed through its handle.
    CWnd* wnd = CWnd::FromHandle(frame);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wnd->ModifyStyle(c.removeStyle, c.addStyle);
        wnd->ModifyStyleEx(c.removeEx, c.addEx);
        EXPECT_EQ(gtk_window_get_decorated(top) != FALSE, c.decorated);
        EXPECT_EQ(gtk_window_get_resizable(top) != FALSE, c.resizable);
        EXPECT_EQ(gtk_window_get_skip_taskbar_hint(top) != FALSE, c.skipTaskbar);
        EXPECT_EQ(gtk_window_get_type_hint(top),
                  c.skipTaskbar ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_NORMAL)
            << "not shown yet: the kind of window follows";
    }
    // Shown, a window that became fixed keeps exactly the framework's size.
    wnd->ModifyStyle(WS_THICKFRAME, 0);
    ShowWindow(frame, SW_SHOW);
    // Smaller than the 200 by 100 it was made with. GTK sizes a window that cannot be resized by
    // what its content requests, so the framework's size has to be imposed on it.
    ASSERT_TRUE(MoveWindow(frame, 40, 40, 150, 60, TRUE));
    // The display applies the new size some time after the call, so the GDK window is polled until
    // both dimensions match.
    ASSERT_TRUE(RunUntil(
        [&] {
            GdkWindow* gdk = gtk_widget_get_window(native->top);
            return gdk != nullptr && gdk_window_get_width(gdk) == 150 &&
                   gdk_window_get_height(gdk) == 60;
        },
        3000));
    DestroyWindow(frame);
    DrainQueue();
}

TEST_F(gtk_window, MoveAndInvalidateRepaint) {
    HWND frame = MakeFrame("Move", RECT{10, 10, 210, 110}, kFrameFill);
    ShowWindow(frame, SW_SHOW);
    ProcessPendingEvents();
    // Drops the paints of the first showing, so that the count below covers only what follows the
    // move.
    Inbox().messages.clear();
    ASSERT_TRUE(MoveWindow(frame, 100, 120, 300, 150, TRUE));
    // The procedure reads the colour while painting, so it must be stored before the repaint is
    // forced.
    SetWindowLongPtr(frame, GWLP_USERDATA, static_cast<LONG_PTR>(RGB(200, 30, 30)));
    InvalidateRect(frame, nullptr, TRUE);
    UpdateWindow(frame);
    // No message loop runs between UpdateWindow and this check, so the paint must have happened
    // inside the calls above.
    EXPECT_GT(Inbox().Count(WM_PAINT), 0) << "UpdateWindow paints now";
    RunFor(200);
    const std::string shot = ScreenshotDir() + "/gtk_moved.png";
    ASSERT_TRUE(SaveWindowPng(frame, shot));
    // This point is inside the new 300 by 150 but outside the old 200 by 100, so it proves that
    // the added area was painted, and in the new colour.
    EXPECT_EQ(PixelAt(shot, 295, 145), RGB(200, 30, 30));
    RECT rect{};
    // The framework's own record of the window must agree with the move as well, not just the
    // picture.
    GetWindowRect(frame, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 120);
    EXPECT_EQ(rect.right - rect.left, 300);
    DestroyWindow(frame);
    DrainQueue();
}

}  // namespace
}  // namespace kuvgtk::testing
