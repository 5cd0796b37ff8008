// The frame's tool bar and status bar on the headless backend: where their
// controls go for each combination of settings, and the commands their
// buttons send.
#include <gtest/gtest.h>

#include "afx/backend.h"
#include "resource.h"
#include "screens_app.h"

namespace screens_test {
namespace {

// A control's rectangle in its bar's client coordinates; empty when hidden.
CRect PlaceOf(const CWnd& bar, int id) {
    CWnd* control = bar.GetDlgItem(id);
    if (control == nullptr || !control->IsWindowVisible()) return CRect();
    CRect rect;
    control->GetWindowRect(&rect);
    bar.ScreenToClient(&rect);
    return rect;
}

struct ToolBarCase {
    const char* name;
    int voicePage;
    int useDial;
    CRect voice;
    CRect dial;
};

class screens_ToolBarLayout : public ScreensFixture,
                              public ::testing::WithParamInterface<ToolBarCase> {};

TEST_P(screens_ToolBarLayout, PlacesThePageButtons) {
    const ToolBarCase& c = GetParam();
    doc_->m_bVoicePage = c.voicePage;
    doc_->m_nUseDial = c.useDial;
    RefreshBars();
    const CKuvToolBar& bar = frame_->toolBar;
    CRect client;
    bar.GetClientRect(&client);
    ASSERT_EQ(client.Height(), 26);
    EXPECT_EQ(PlaceOf(bar, ID_SWITCH_ADDRESS), CRect(2, 2, 67, 24));
    EXPECT_EQ(PlaceOf(bar, ID_SWITCH_HISTORY), CRect(69, 2, 134, 24));
    EXPECT_EQ(PlaceOf(bar, ID_SWITCH_VOICE), c.voice);
    EXPECT_EQ(PlaceOf(bar, ID_SWITCH_DIAL), c.dial);
    EXPECT_EQ(PlaceOf(bar, ID_MINIMIZE), CRect());
    EXPECT_EQ(PlaceOf(bar, ID_APP_EXIT), CRect());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, screens_ToolBarLayout,
    ::testing::Values(ToolBarCase{"OnlyTheTwoWideButtons", 0, 0, CRect(), CRect()},
                      ToolBarCase{"VoicePage", 1, 0, CRect(136, 2, 162, 24), CRect()},
                      ToolBarCase{"Dial", 0, 1, CRect(), CRect(136, 2, 162, 24)},
                      ToolBarCase{"VoicePageAndDial", 1, 1, CRect(136, 2, 162, 24),
                                  CRect(164, 2, 190, 24)}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusBarCase {
    const char* name;
    int manner;
    int block;
    int presence;
    bool returnShown;
    CRect mannerButton;
    CRect rejectButton;
    CRect presenceList;
    CRect statusText;
};

class screens_StatusBarLayout : public ScreensFixture,
                                public ::testing::WithParamInterface<StatusBarCase> {};

TEST_P(screens_StatusBarLayout, PlacesTogglesListAndText) {
    const StatusBarCase& c = GetParam();
    doc_->m_nUseMannerMode = c.manner;
    doc_->m_nUseBlockMode = c.block;
    doc_->m_nUsePresence = c.presence;
    CKuvStatusBar& bar = frame_->statusBar;
    // The document shows and hides the toggles and Return; here they are all
    // shown (Return only when the case says so) before the layout runs.
    bar.m_btnManner.ShowWindow(SW_SHOWNA);
    bar.m_btnReject.ShowWindow(SW_SHOWNA);
    bar.m_btnReturn.ShowWindow(c.returnShown ? SW_SHOWNA : SW_HIDE);
    RefreshBars();
    CRect client;
    bar.GetClientRect(&client);
    ASSERT_EQ(client, CRect(0, 0, 240, 26));
    EXPECT_EQ(PlaceOf(bar, ID_MANNER), c.mannerButton);
    EXPECT_EQ(PlaceOf(bar, ID_MODE_AUTOREJECT), c.rejectButton);
    EXPECT_EQ(PlaceOf(bar, ID_PRESENCE), c.presenceList);
    EXPECT_EQ(PlaceOf(bar, IDC_STATUS_TEXT), c.statusText);
    EXPECT_EQ(PlaceOf(bar, IDC_RETURN), c.returnShown ? CRect(2, 4, 48, 26) : CRect());
    EXPECT_EQ(PlaceOf(bar, IDC_STATUS_ICON_1), CRect());
    EXPECT_EQ(PlaceOf(bar, IDC_STATUS_ICON_2), CRect());
}

const CRect kFirstToggle(2, 4, 24, 26);
const CRect kSecondToggle(26, 4, 48, 26);

INSTANTIATE_TEST_SUITE_P(
    Settings, screens_StatusBarLayout,
    ::testing::Values(StatusBarCase{"TextFillsTheBar", 0, 0, 0, false, CRect(), CRect(), CRect(),
                                    CRect(2, 4, 240, 26)},
                      StatusBarCase{"PresenceTakesTheLeftHalf", 0, 0, 1, false, CRect(), CRect(),
                                    CRect(2, 3, 121, 240), CRect(123, 4, 240, 26)},
                      StatusBarCase{"BothToggles", 1, 1, 0, false, kFirstToggle, kSecondToggle,
                                    CRect(), CRect(50, 4, 240, 26)},
                      StatusBarCase{"RejectToggleTakesTheFirstCell", 0, 1, 0, false, CRect(),
                                    kFirstToggle, CRect(), CRect(26, 4, 240, 26)},
                      StatusBarCase{"ReturnCoversTheToggles", 1, 1, 1, true, kFirstToggle,
                                    kSecondToggle, CRect(50, 3, 145, 240), CRect(147, 4, 240, 26)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreensFixture, StatusTextTakesItsTextFromTheUpdateHandler) {
    TheLog().statusText = "Connected";
    frame_->statusBar.UpdateStatus();
    CString text;
    frame_->statusBar.m_stcStatus.GetWindowText(text);
    EXPECT_EQ(text.str(), "Connected");
    EXPECT_TRUE(frame_->statusBar.m_stcStatus.IsWindowEnabled());
    // Without a handler the text stays and the field is disabled.
    TheLog().statusHandled = false;
    frame_->statusBar.UpdateStatus();
    frame_->statusBar.m_stcStatus.GetWindowText(text);
    EXPECT_EQ(text.str(), "Connected");
    EXPECT_FALSE(frame_->statusBar.m_stcStatus.IsWindowEnabled());
}

TEST_F(ScreensFixture, BarsTakeNoIdleTimeUpdate) {
    // Nothing handles Return (1033) here, so an update disables it.
    CWnd& button = frame_->statusBar.m_btnReturn;
    ASSERT_TRUE(button.IsWindowEnabled());
    frame_->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    EXPECT_TRUE(button.IsWindowEnabled());
    frame_->statusBar.OnUpdateCmdUI(frame_, TRUE);
    EXPECT_FALSE(button.IsWindowEnabled());
}

// How a button is worked: mouse press, mouse release, space bar (down and up).
enum class Input { Press, Release, Space };

struct ButtonCase {
    const char* name;
    bool clickButton;  // CKuvClickButton, else CKuvPressButton
    Input input;
    bool sends;
};

class screens_ButtonCommand : public ScreensFixture,
                              public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(screens_ButtonCommand, SendsItsCommandOnlyAsGiven) {
    const ButtonCase& c = GetParam();
    constexpr UINT kId = ID_SWITCH_DIAL + 100;
    CKuvPressButton press;
    CKuvClickButton click;
    CKuvPressButton& button = c.clickButton ? click : press;
    ASSERT_TRUE(
        button.Create("Go", WS_CHILD | WS_VISIBLE, CRect(150, 2, 200, 24), &frame_->toolBar, kId));
    Pump();
    const HWND hwnd = button.m_hWnd;
    const POINT inside{10, 10};
    switch (c.input) {
        case Input::Press:
            afx::backend::MouseInput(hwnd, WM_LBUTTONDOWN, inside, MK_LBUTTON);
            Pump();
            // The press is the button's own: no capture, no pushed look.
            EXPECT_EQ(GetCapture(), nullptr);
            EXPECT_EQ(button.GetState() & BST_PUSHED, 0u);
            break;
        case Input::Release:
            afx::backend::MouseInput(hwnd, WM_LBUTTONUP, inside, 0);
            Pump();
            break;
        case Input::Space:
            ::SetFocus(hwnd);
            afx::backend::KeyInput(hwnd, afx::backend::KeyStroke{.vk = VK_SPACE});
            afx::backend::KeyInput(hwnd, afx::backend::KeyStroke{.vk = VK_SPACE, .up = true});
            Pump();
            break;
    }
    const std::vector<UINT> expected = c.sends ? std::vector<UINT>{kId} : std::vector<UINT>{};
    EXPECT_EQ(TheLog().commands, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, screens_ButtonCommand,
    ::testing::Values(ButtonCase{"PressSendsOnTheMousePress", false, Input::Press, true},
                      ButtonCase{"PressIgnoresTheRelease", false, Input::Release, false},
                      ButtonCase{"PressIgnoresTheSpaceBar", false, Input::Space, false},
                      ButtonCase{"ClickSendsOnTheMousePress", true, Input::Press, true},
                      ButtonCase{"ClickIgnoresTheRelease", true, Input::Release, false},
                      ButtonCase{"ClickSendsOnTheSpaceBar", true, Input::Space, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreensFixture, PageButtonOfTheToolBarReachesTheFrame) {
    afx::backend::MouseInput(frame_->toolBar.m_btnHistory.m_hWnd, WM_LBUTTONDOWN, POINT{5, 5},
                             MK_LBUTTON);
    Pump();
    EXPECT_EQ(TheLog().commands, std::vector<UINT>{ID_SWITCH_HISTORY});
}

}  // namespace
}  // namespace screens_test
