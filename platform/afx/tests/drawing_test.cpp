// Drawing on the headless backend's fixed metrics (a character is half the
// pixel height wide): DrawText layout, frames, owner-drawn buttons and image
// lists, recorded on a surface.
#include <gtest/gtest.h>

#include <functional>

#include "afx/afx.h"
#include "afx/headless.h"

namespace {

// A window whose painting runs a given function.
class CCanvas : public CWnd {
public:
    // Runs inside OnPaint with the paint DC. The tests' lambdas capture locals by reference, so
    // the window must not be painted after those locals are gone.
    std::function<void(CDC&)> paint;
    BOOL Make() { return CreateEx(0, nullptr, "canvas", WS_POPUP, 0, 0, 200, 100, nullptr, 0); }

protected:
    afx_msg void OnPaint() {
        // The CPaintDC is built even when no function is set, because its BeginPaint and EndPaint
        // validate the window; otherwise WM_PAINT would stay pending.
        CPaintDC dc(this);
        if (paint) paint(dc);
    }
    // Returning TRUE without calling the base class reports the background as erased, so no
    // default fill joins the recorded operations.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

// The two handlers are not virtual, so they are reached only through these entries.
BEGIN_MESSAGE_MAP(CCanvas, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CFont& TenPixelFont() {
    // Created on the first call and shared by later ones; the handle check keeps it from being
    // created twice.
    static CFont font;
    if (font.m_hObject == nullptr) {
        LOGFONT lf{};
        // A negative height asks for the character height instead of the cell height. Ten pixels
        // make each character 5 wide on this backend, the unit behind the widths in the layout
        // table.
        lf.lfHeight = -10;
        font.CreateFontIndirect(&lf);
    }
    return font;
}

struct LayoutCase {
    const char* name;
    const char* text;
    RECT rect;
    UINT format;
    RECT calc;  // the rectangle DT_CALCRECT gives back
    // The expected pieces of text in drawing order, each with its top left corner.
    std::vector<std::pair<std::string, POINT>> drawn;
};

class afx_DrawText : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(afx_DrawText, MeasuresAndDrawsWithTheFormat) {
    const LayoutCase& c = GetParam();
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    memory.SelectObject(&TenPixelFont());
    // DT_CALCRECT writes its result into the rectangle, so it works on a copy and leaves the case
    // unchanged.
    RECT calc = c.rect;
    // With DT_CALCRECT nothing is drawn and the return value is the height of the text. The -1
    // says that the text ends at its null character.
    const int height = memory.DrawText(c.text, -1, &calc, c.format | DT_CALCRECT);
    EXPECT_EQ(calc.right, c.calc.right);
    EXPECT_EQ(calc.bottom, c.calc.bottom);
    EXPECT_EQ(height, c.calc.bottom - c.calc.top);

    CCanvas canvas;
    ASSERT_TRUE(canvas.Make());
    // The lambda only runs when HeadlessPaint paints the canvas below. It selects the font again
    // because the selection made above belongs to the memory DC.
    canvas.paint = [&](CDC& dc) {
        dc.SelectObject(&TenPixelFont());
        dc.SetBkMode(TRANSPARENT);
        RECT r = c.rect;
        dc.DrawText(c.text, -1, &r, c.format);
    };
    afx::RecordingSurface surface;
    std::vector<std::pair<std::string, POINT>> drawn;
    for (const afx::DrawOp& op : afx::HeadlessPaint(canvas.m_hWnd)) {
        if (op.kind == afx::DrawOp::Text)
            drawn.push_back({op.text, POINT{op.rect.left, op.rect.top}});
    }
    // Both lists are indexed together below, so a different count has to end the test here.
    ASSERT_EQ(drawn.size(), c.drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].first, c.drawn[i].first);
        EXPECT_EQ(drawn[i].second.x, c.drawn[i].second.x) << drawn[i].first;
        EXPECT_EQ(drawn[i].second.y, c.drawn[i].second.y) << drawn[i].first;
    }
}

// With 5 pixels a character, "hello world" needs 55 and breaks at the space in a width of 30,
// giving two lines, 25 wide and 20 high. "abcdefghij" has no space and is cut after 30 / 5 = 6
// characters. Centred text starts at (100 - 10) / 2 = 45 and (30 - 10) / 2 = 10, though its
// measured rectangle still begins at 0. In the edit-control case the third line would end at 30,
// below the bottom of 25: it is measured but not drawn.
INSTANTIATE_TEST_SUITE_P(
    Formats, afx_DrawText,
    ::testing::Values(
        LayoutCase{"SingleLine",
                   "hello world",
                   {0, 0, 200, 50},
                   DT_SINGLELINE,
                   {0, 0, 55, 10},
                   {{"hello world", {0, 0}}}},
        LayoutCase{"WordBreak",
                   "hello world",
                   {0, 0, 30, 50},
                   DT_WORDBREAK,
                   {0, 0, 25, 20},
                   {{"hello", {0, 0}}, {"world", {0, 10}}}},
        // A word wider than the rectangle is measured whole and drawn broken.
        LayoutCase{"LongWord",
                   "abcdefghij",
                   {0, 0, 30, 50},
                   DT_WORDBREAK,
                   {0, 0, 50, 10},
                   {{"abcdef", {0, 0}}, {"ghij", {0, 10}}}},
        LayoutCase{"LineBreaks",
                   "ab\r\ncd\nef",
                   {0, 0, 100, 50},
                   DT_LEFT,
                   {0, 0, 10, 30},
                   {{"ab", {0, 0}}, {"cd", {0, 10}}, {"ef", {0, 20}}}},
        LayoutCase{
            "Prefix", "a&b&&c", {0, 0, 100, 50}, DT_SINGLELINE, {0, 0, 20, 10}, {{"ab&c", {0, 0}}}},
        LayoutCase{"NoPrefix",
                   "a&b",
                   {0, 0, 100, 50},
                   DT_SINGLELINE | DT_NOPREFIX,
                   {0, 0, 15, 10},
                   {{"a&b", {0, 0}}}},
        LayoutCase{"Centred",
                   "ab",
                   {0, 0, 100, 30},
                   DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                   {0, 0, 10, 10},
                   {{"ab", {45, 10}}}},
        LayoutCase{"Right",
                   "ab",
                   {0, 0, 100, 30},
                   DT_SINGLELINE | DT_RIGHT,
                   {0, 0, 10, 10},
                   {{"ab", {90, 0}}}},
        // An edit-control format leaves out a last line that would be cut.
        LayoutCase{"EditControlCutsPartialLine",
                   "aaa bbb ccc",
                   {0, 0, 15, 25},
                   DT_WORDBREAK | DT_EDITCONTROL,
                   {0, 0, 15, 30},
                   {{"aaa", {0, 0}}, {"bbb", {0, 10}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(afx_Draw, PushedAndRaisedFramesShadeOppositeCorners) {
    CCanvas canvas;
    ASSERT_TRUE(canvas.Make());
    // Captured by reference, so changing it between two paints changes the frame without setting a
    // new paint function.
    UINT state = DFCS_BUTTONPUSH;
    canvas.paint = [&](CDC& dc) {
        RECT r{0, 0, 20, 20};
        dc.DrawFrameControl(&r, DFC_BUTTON, state);
    };
    // Each call paints the canvas afresh and returns the colour of the first fill covering just
    // the top pixel row. If there is none, the result is CLR_NONE, wrapped in COLORREF so that
    // both returns have the same type.
    auto topEdge = [&] {
        for (const afx::DrawOp& op : afx::HeadlessPaint(canvas.m_hWnd)) {
            if (op.kind == afx::DrawOp::Fill && op.rect.top == 0 && op.rect.bottom == 1) {
                return op.colour;
            }
        }
        return COLORREF{CLR_NONE};
    };
    // A raised button is light along the top; a pushed one has its dark shadow there.
    EXPECT_EQ(topEdge(), GetSysColor(COLOR_BTNHIGHLIGHT));
    state = DFCS_BUTTONPUSH | DFCS_PUSHED;
    EXPECT_EQ(topEdge(), GetSysColor(COLOR_3DDKSHADOW));
}

TEST(afx_Draw, AnImageListDrawsItsIconNormalOrBlended) {
    CImageList list;
    ASSERT_TRUE(list.Create(16, 16, ILC_MASK | ILC_COLORDDB, 0, 1));
    HICON icon =
        static_cast<HICON>(static_cast<void*>(LoadImage(nullptr, "SQUARE", IMAGE_ICON, 16, 16, 0)));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(list.Add(icon), 0);
    // The icon is gone before anything is painted, so the list must draw from its own copy of the
    // image.
    DestroyIcon(icon);
    CCanvas canvas;
    ASSERT_TRUE(canvas.Make());
    canvas.paint = [&](CDC& dc) {
        list.Draw(&dc, 0, CPoint(4, 5), ILD_TRANSPARENT);
        // CLR_NONE leaves the background undrawn, and RGB(1, 2, 3) is the colour blended into the
        // icon at 25 percent. The odd values make it easy to recognise in the recorded operation.
        list.DrawEx(&dc, 0, CPoint(30, 5), CSize(16, 16), CLR_NONE, RGB(1, 2, 3), ILD_BLEND25);
    };
    std::vector<afx::DrawOp> images;
    for (const afx::DrawOp& op : afx::HeadlessPaint(canvas.m_hWnd)) {
        if (op.kind == afx::DrawOp::Image) images.push_back(op);
    }
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].rect.left, 4);
    EXPECT_EQ(images[0].rect.right - images[0].rect.left, 16);
    EXPECT_EQ(images[0].blendPercent, 0);
    EXPECT_EQ(images[1].blendPercent, 25);
    EXPECT_EQ(images[1].colour, RGB(1, 2, 3));
}

namespace {

// Draws nothing and only stores the state bits of each request, so the test can check them in
// order.
class COwnerDrawn : public CButton {
public:
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT item) override { states.push_back(item->itemState); }
};

class CHost : public CDialog {
public:
    CHost() : CDialog(200u) {}
    COwnerDrawn button;

protected:
    // DDX_Control attaches the button object to control 1006 during the first data exchange, which
    // CDialog runs while the dialog is initialised. This is why button.m_hWnd is set once Create
    // returns.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1006, button); }
};

}  // namespace

// Windows sends WM_DRAWITEM to the parent, so the dialog has to pass it back to the button before
// DrawItem runs. The focus, mouse and enable calls change the state, and each HeadlessPaint after
// them must add exactly one entry to states.
TEST(afx_Draw, AnOwnerDrawnButtonGetsItsStatesThroughReflectedDrawItem) {
    CHost host;
    ASSERT_TRUE(host.Create(200u));
    ASSERT_NE(host.button.m_hWnd, nullptr);
    afx::HeadlessPaint(host.button.m_hWnd);
    host.button.SetFocus();
    afx::HeadlessPaint(host.button.m_hWnd);
    host.button.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
    afx::HeadlessPaint(host.button.m_hWnd);
    host.button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    host.button.EnableWindow(FALSE);
    afx::HeadlessPaint(host.button.m_hWnd);
    // Four paints must leave four entries; a different count stops the test before the entries are
    // indexed.
    ASSERT_EQ(host.button.states.size(), 4u);
    EXPECT_EQ(host.button.states[0], 0u);
    EXPECT_EQ(host.button.states[1], static_cast<UINT>(ODS_FOCUS));
    EXPECT_EQ(host.button.states[2], static_cast<UINT>(ODS_FOCUS | ODS_SELECTED));
    // Only the disabled bit is checked here, which leaves open whether a disabled button still
    // reports the focus.
    EXPECT_NE(host.button.states[3] & ODS_DISABLED, 0u);
    // The window is destroyed while host and its button member still exist, so messages sent
    // during destruction reach live objects.
    host.DestroyWindow();
}
