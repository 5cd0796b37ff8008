// How an icon button draws itself in each state, on the headless recording
// surface: the face colour, where and how the text and the icon go, the
// focus rectangles, and when BM_SETCHECK repaints.
#include "icon_button.h"

#include <gtest/gtest.h>

#include <memory>

#include "afx/headless.h"
#include "resource.h"
#include "screens_app.h"

namespace screens_test {
namespace {

// The index is the look: 0 for normal, 1 for pressed or checked, 2 for focused. The six colours
// here and in kText all differ, so a wrong index or a mix-up of face and text shows in the
// comparison.
constexpr COLORREF kBackground[3] = {0x111111, 0x222222, 0x333333};
constexpr COLORREF kText[3] = {0x444444, 0x555555, 0x666666};
// A disabled button's text is drawn in these two system colours and not in one from kText.
const COLORREF kEtchLight = GetSysColor(COLOR_HIGHLIGHTTEXT);
const COLORREF kEtchDark = GetSysColor(COLOR_BTNSHADOW);

// The three kinds share the drawing, but a focused Press button shows no focus rectangles, while
// Icon and Click do.
enum class Kind { Icon, Press, Click };

// The colour and left edge of one piece of drawn text. The vertical position is not compared.
struct TextAt {
    COLORREF colour;
    int x;
    bool operator==(const TextAt&) const = default;
};

// The defaults describe a normal button with text and icon, so a row names only what differs.
// Designated initializers must follow the order of the members, so a new member's place matters to
// the rows below.
struct DrawCase {
    const char* name;
    Kind kind = Kind::Icon;
    const char* text = "Go";
    bool icon = true;
    // When set, the text is centred on the whole face as if there were no icon: "Go" starts at 19
    // instead of 24, while the icon stays at 6.
    bool textBesideIconOff = false;
    // Disabled overrides the checked colours but not the checked position: a button that is both
    // keeps face colour 0, yet its text and icon move 2 pixels right.
    bool disabled = false;
    // Checked and pressed look the same: colours of index 1, and contents shifted by 2, so the
    // icon goes from 6 to 8 and the text from 24 to 26.
    bool checked = false;
    bool pressed = false;
    bool focused = false;
    // Expected:
    COLORREF face = kBackground[0];
    // The order is the drawing order. Etched text is two entries, the light copy first at x + 1
    // and the dark one over it at x, such as 25 and then 24.
    std::vector<TextAt> texts = {};
    int iconX = -1;  // -1: no icon drawn
    int iconBlend = 0;
    // Each rectangle is four dotted lines, so two rectangles count as 8.
    int focusLines = 0;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class screens_IconButtonDrawing : public ScreensFixture,
                                  public ::testing::WithParamInterface<DrawCase> {};

// The button is 50 x 22; its face (less the 2-pixel frame) starts at x = 2,
// or x = 4 when drawn pushed in.
TEST_P(screens_IconButtonDrawing, DrawsTheState) {
    const DrawCase& c = GetParam();
    std::unique_ptr<CKuvIconButton> button;
    switch (c.kind) {
        case Kind::Icon:
            button = std::make_unique<CKuvIconButton>();
            break;
        case Kind::Press:
            button = std::make_unique<CKuvPressButton>();
            break;
        case Kind::Click:
            button = std::make_unique<CKuvClickButton>();
            break;
    }
    // Without an icon the member keeps the value the button was constructed with.
    if (c.icon) button->m_nIconId = IDI_EXIT;
    button->m_bTextBesideIconOff = c.textBesideIconOff;
    // The rectangle is 200 - 150 = 50 wide and 24 - 2 = 22 high. Everything after this needs the
    // window, so a failure stops the test.
    ASSERT_TRUE(button->Create(c.text, WS_CHILD | WS_VISIBLE, CRect(150, 2, 200, 24),
                               &frame_->toolBar, 4000));
    button->SetColours(kBackground, kText);
    button->SetFont(&doc_->m_fontNormal);
    // The states are set by the messages and calls a running program would use. Focus comes before
    // disabling, because a disabled window cannot take the focus.
    if (c.checked) button->SendMessage(BM_SETCHECK, 1);
    if (c.pressed) button->SendMessage(BM_SETSTATE, 1);
    if (c.focused) ::SetFocus(button->m_hWnd);
    if (c.disabled) button->EnableWindow(FALSE);
    Pump();

    const std::vector<afx::DrawOp> ops = afx::HeadlessPaint(button->m_hWnd);
    bool faceFilled = false;
    std::vector<TextAt> texts = {};
    int iconX = -1;
    int iconBlend = 0;
    int focusLines = 0;
    for (const afx::DrawOp& op : ops) {
        // This is the 50 x 22 button less 2 pixels on each side. Fills of other rectangles are
        // ignored, and if the face is filled more than once the last fill decides.
        if (op.kind == afx::DrawOp::Fill && op.rect.left == 2 && op.rect.top == 2 &&
            op.rect.right == 48 && op.rect.bottom == 20)
            faceFilled = op.colour == c.face;
        if (op.kind == afx::DrawOp::Text) texts.push_back({op.colour, op.rect.left});
        // If there is no image operation, iconX stays -1, the value a case without an icon
        // expects.
        if (op.kind == afx::DrawOp::Image) {
            iconX = op.rect.left;
            iconBlend = op.blendPercent;
        }
        // Only dotted lines belong to a focus rectangle. Solid ones are not counted.
        if (op.kind == afx::DrawOp::Line && op.dotted) ++focusLines;
    }
    EXPECT_TRUE(faceFilled) << "the face is not filled with " << std::hex << c.face;
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(iconX, c.iconX);
    EXPECT_EQ(iconBlend, c.iconBlend);
    EXPECT_EQ(focusLines, c.focusLines);
}

// "Go" is 12 pixels wide on the headless surface: centred on the face it
// starts at 2 + (46 - 12) / 2 = 19.
INSTANTIATE_TEST_SUITE_P(
    States, screens_IconButtonDrawing,
    ::testing::Values(DrawCase{.name = "Normal", .texts = {{kText[0], 24}}, .iconX = 6},
                      DrawCase{.name = "Pressed",
                               .pressed = true,
                               .face = kBackground[1],
                               .texts = {{kText[1], 26}},
                               .iconX = 8},
                      DrawCase{.name = "Checked",
                               .checked = true,
                               .face = kBackground[1],
                               .texts = {{kText[1], 26}},
                               .iconX = 8},
                      DrawCase{.name = "FocusedWithTwoFocusRectangles",
                               .focused = true,
                               .face = kBackground[2],
                               .texts = {{kText[2], 24}},
                               .iconX = 6,
                               .focusLines = 8},
                      DrawCase{.name = "FocusedClickButtonToo",
                               .kind = Kind::Click,
                               .focused = true,
                               .face = kBackground[2],
                               .texts = {{kText[2], 24}},
                               .iconX = 6,
                               .focusLines = 8},
                      DrawCase{.name = "FocusedPressButtonWithoutFocusRectangles",
                               .kind = Kind::Press,
                               .focused = true,
                               .face = kBackground[2],
                               .texts = {{kText[2], 24}},
                               .iconX = 6},
                      DrawCase{.name = "DisabledEtchedAndBlended",
                               .disabled = true,
                               .texts = {{kEtchLight, 25}, {kEtchDark, 24}},
                               .iconX = 6,
                               .iconBlend = 25},
                      DrawCase{.name = "DisabledCheckedPushedIn",
                               .disabled = true,
                               .checked = true,
                               .texts = {{kEtchLight, 27}, {kEtchDark, 26}},
                               .iconX = 8,
                               .iconBlend = 25},
                      DrawCase{.name = "TextOnlyCentred", .icon = false, .texts = {{kText[0], 19}}},
                      DrawCase{.name = "IconOnlyCentred", .text = "", .iconX = 17},
                      DrawCase{.name = "TextCentredOverTheIcon",
                               .textBesideIconOff = true,
                               .texts = {{kText[0], 19}},
                               .iconX = 6}),
    [](const auto& info) { return std::string(info.param.name); });

// A repaint is recognised by the window's update region: it is emptied before each message and
// looked at straight after, with no painting in between.
TEST_F(ScreensFixture, SetCheckRepaintsOnlyOnAChange) {
    CKuvIconButton button;
    ASSERT_TRUE(
        button.Create("Go", WS_CHILD | WS_VISIBLE, CRect(150, 2, 200, 24), &frame_->toolBar, 4000));
    struct Step {
        WPARAM check;
        bool repaints;
    };
    // Each step starts from the state the last one left. 0 on a new button changes nothing, 1
    // checks it, 5 is also non-zero and so no change, and 0 clears it again. A button that
    // compared the raw values would repaint at 5.
    for (const Step step : {Step{0, false}, Step{1, true}, Step{5, false}, Step{0, true}}) {
        ::ValidateRect(button.m_hWnd, nullptr);
        EXPECT_EQ(button.SendMessage(BM_SETCHECK, step.check), 0);
        RECT update{};
        // GetUpdateRect returns non-zero when something is waiting to be painted. FALSE keeps it
        // from erasing the background, so the query changes nothing.
        EXPECT_EQ(::GetUpdateRect(button.m_hWnd, &update, FALSE) != FALSE, step.repaints)
            << "BM_SETCHECK " << step.check;
        EXPECT_EQ(button.IsChecked(), step.check != 0);
    }
}

}  // namespace
}  // namespace screens_test
