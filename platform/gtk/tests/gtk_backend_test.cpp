// The GTK backend under a private Xvfb: pango metrics, windows on the display,
// painting through cairo and the native edit kept in step with the model.
#include <gtest/gtest.h>

#include "afx/afx.h"
#include "afx/backend.h"
#include "gtkdesktop/desktop.h"
#include "png_size.h"
#include "run_until.h"
#include "xvfb_display.h"

namespace {

// Initialised before main runs, so the desktop is set up before the first test creates a window or
// a font.
const bool g_display = gtk_test::UseXvfbDesktop();

// A window that counts its paints, so a test can wait for the first one before it takes a picture.
class CPainted : public CWnd {
public:
    int paints = 0;

protected:
    afx_msg void OnPaint() {
        // Must be constructed even if nothing were drawn: it marks the area as painted, and
        // without that the paint message would keep coming.
        CPaintDC dc(this);
        ++paints;
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0, 128, 0));
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText("painted", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPainted, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

TEST(afx_Gtk, TextIsMeasuredWithTheRealFont) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CFont font;
    // The size is in tenths of a point, so 90 is 9 points. At 96 dots per inch that is 9 * 96 / 72
    // = 12 pixels, the lower bound for the height below.
    ASSERT_TRUE(font.CreatePointFont(90, "Times New Roman"));
    dc.SelectObject(&font);
    const CSize narrow = dc.GetTextExtent("iiii", 4);
    const CSize wide = dc.GetTextExtent("WWWW", 4);
    EXPECT_GT(narrow.cx, 0);
    EXPECT_GT(wide.cx, narrow.cx) << "proportional, not the headless fixed width";
    TEXTMETRIC tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_GE(tm.tmHeight, 12);
    EXPECT_LE(tm.tmHeight, 18);
}

TEST(afx_Gtk, AWindowIsPaintedThroughTheDisplay) {
    CPainted wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "painted", WS_POPUP, 40, 40, 120, 60, nullptr, 0));
    wnd.ShowWindow(SW_SHOW);
    // Painting happens in the message loop, not in ShowWindow, so the loop runs until the count
    // rises.
    EXPECT_TRUE(gtk_test::RunUntil([&] { return wnd.paints > 0; }, 5000));
    const std::string png = std::string(KUV_SCREENSHOT_DIR) + "/gtk-window.png";
    EXPECT_TRUE(gtkdesktop::SnapshotWindow(wnd.m_hWnd, png));
    const SIZE picture = gtk_test::PngSize(png);
    EXPECT_EQ(picture.cx, 120) << "the picture has the window's size";
    EXPECT_EQ(picture.cy, 60);
    wnd.DestroyWindow();
}

TEST(afx_Gtk, TheNativeEditAndTheModelAgree) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 150, 25), &parent, 10));
    edit.SetWindowText("first");
    // An empty selection after the fifth character, the end of "first", makes ReplaceSel insert
    // there instead of overwriting.
    edit.SetSel(5, 5);
    edit.ReplaceSel(" second");
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(text, "first second");
    // Hands the model a new text from the backend's side; it replaces "first second" as a whole.
    afx::backend::EditChanged(edit.m_hWnd, "typed");
    edit.GetWindowText(text);
    EXPECT_STREQ(text, "typed");
    gtk_test::RunFor(100);
    parent.DestroyWindow();
}
