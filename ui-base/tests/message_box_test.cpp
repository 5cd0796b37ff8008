// The dialog base and the message box on the headless backend: layout figures
// on the fixed text metrics, buttons, icon, time-out on the virtual clock and
// the shared close message.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "afx/headless.h"
#include "modal_step.h"
#include "ui-base/dialog_base.h"
#include "win/clock.h"

namespace {

// What Read takes from an open box, with all rectangles in the box's client coordinates. The
// buttons stand in the order of the id list in Read, which is not taken from their places on the
// screen.
struct Layout {
    CRect client;
    CRect message;
    CRect icon;
    bool iconVisible = false;
    std::vector<std::pair<int, CRect>> buttons;  // visible buttons
    CString messageText;
};

// Has to run while the box is open, so the tests call it from a step. The controls are found by
// their dialog ids, 6001 for the message and -1 for the icon.
Layout Read(HWND box) {
    Layout layout;
    GetClientRect(box, &layout.client);
    auto local = [&](HWND child) {
        CRect r;
        GetWindowRect(child, &r);
        POINT origin{0, 0};
        ClientToScreen(box, &origin);
        // GetWindowRect gives screen coordinates, so the client origin on the screen is taken off:
        // a left edge at 130 with the origin at 124 gives 6.
        r.OffsetRect(-origin.x, -origin.y);
        return r;
    };
    HWND message = GetDlgItem(box, 6001);
    layout.message = local(message);
    char text[256] = {};
    GetWindowText(message, text, sizeof text);
    layout.messageText = text;
    HWND icon = GetDlgItem(box, -1);
    layout.icon = local(icon);
    // The style bit tells about the icon control alone, while IsWindowVisible would also depend on
    // its parents.
    layout.iconVisible = (GetWindowLongPtr(icon, GWL_STYLE) & WS_VISIBLE) != 0;
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if ((GetWindowLongPtr(button, GWL_STYLE) & WS_VISIBLE) != 0) {
            EXPECT_TRUE(IsWindowEnabled(button)) << id;
            layout.buttons.push_back({id, local(button)});
        }
    }
    return layout;
}

class uibase_MessageBox : public ::testing::Test {
protected:
    // The virtual clock moves only when a test advances it, so a time-out cannot fire because the
    // machine is slow.
    void SetUp() override {
        clock = std::make_shared<win::VirtualClock>();
        win::SetClock(clock);
        afx::ResetHeadlessState();
        ASSERT_TRUE(stepper.Make());
        LOGFONT lf{};
        lf.lfHeight = -10;  // 5 pixels a character, 10 a line
        font.CreateFontIndirect(&lf);
    }
    void TearDown() override { win::SetClock(nullptr); }

    // Shows a box and reads its layout; then ends it with `end`.
    int ShowAndRead(const char* text, UINT type, Layout* layout, UINT end = IDCANCEL) {
        // Set before Show, which does not return until the box has ended. The step therefore runs
        // inside the modal loop, and its references to locals of this call stay valid.
        stepper.step = [&, end](HWND box) {
            *layout = Read(box);
            ::PostMessage(box, WM_COMMAND, MAKEWPARAM(end, BN_CLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(box, static_cast<int>(end))));
        };
        // Posted before the box exists; it waits in the queue until the modal loop dispatches it
        // to the stepper, which then runs the step.
        stepper.PostMessage(WM_APP + 1);
        CKuvMessageBox box(nullptr, type);
        box.SetTextFont(&font);
        return box.Show(text);
    }

    std::shared_ptr<win::VirtualClock> clock;
    CStepper stepper;
    CFont font;
};

// The template's buttons are 36 by 14 dialog units; the box font (Times New
// Roman, 9 points, 12 pixels) has 6 by 12 base units headless: 54 by 21 pixels.
constexpr int kBW = 54;
// A dialog unit is a quarter of the base width and an eighth of the base height: 36 * 6 / 4 = 54
// and 14 * 12 / 8 = 21.
constexpr int kBH = 21;

}  // namespace

TEST_F(uibase_MessageBox, WithoutIconOneOkCentredAndTheTextAtSixSix) {
    Layout layout;
    // 20 characters: 100 pixels on one line (the two appended blanks end the line).
    EXPECT_EQ(ShowAndRead("xxxxxxxxxxxxxxxxxxxx", MB_OK, &layout, IDOK), IDOK);
    EXPECT_FALSE(layout.iconVisible);
    EXPECT_EQ(layout.message, CRect(6, 6, 106, 16));
    EXPECT_EQ(layout.client.Width(), 112) << "W + 12, whatever the buttons need";
    // The text of 10 with 6 above and 6 below, then the button of 21 and 6 under it, 49 in all.
    EXPECT_EQ(layout.client.Height(), 10 + 12 + kBH + 6);
    ASSERT_EQ(layout.buttons.size(), 1u);
    EXPECT_EQ(layout.buttons[0].first, IDOK);
    // Centred on 56, half the client width: 56 - 27 = 29 to 83.
    EXPECT_EQ(layout.buttons[0].second, CRect(56 - kBW / 2, layout.client.Height() - 6 - kBH,
                                              56 - kBW / 2 + kBW, layout.client.Height() - 6));
    EXPECT_STREQ(layout.messageText, "xxxxxxxxxxxxxxxxxxxx  ");
}

TEST_F(uibase_MessageBox, QuestionIconWithYesAndNoTwelvePixelsApartAroundTheCentre) {
    Layout layout;
    EXPECT_EQ(ShowAndRead("xxxxxxxxxxxxxxxxxxxx", MB_YESNO | MB_ICONQUESTION, &layout, IDNO), IDNO);
    EXPECT_TRUE(layout.iconVisible);
    EXPECT_EQ(layout.client.Width(), 150) << "W + 50 with an icon";
    // The row is as high as the taller of text and icon plus 12, so 44. The icon then starts at
    // (44 - 32) / 2 = 6 and the text at (44 - 10) / 2 = 17.
    const int ch = std::max(10, 32) + 12;
    EXPECT_EQ(layout.icon, CRect(6, (ch - 32) / 2, 38, (ch - 32) / 2 + 32));
    // 6 + 32 + 6 = 44 is the left edge of the text. Its 100 pixels end at 144, and 6 more give the
    // client width of 150.
    EXPECT_EQ(layout.message, CRect(44, (ch - 10) / 2, 144, (ch - 10) / 2 + 10));
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[0].first, IDYES);
    EXPECT_EQ(layout.buttons[1].first, IDNO);
    // 75 is the centre of the 150 pixels, so Yes runs from 15 to 69 and No starts at 81.
    EXPECT_EQ(layout.buttons[0].second.right, 75 - 6);
    EXPECT_EQ(layout.buttons[1].second.left, 75 + 6);
    EXPECT_EQ(layout.buttons[1].second.left - layout.buttons[0].second.right, 12);
    EXPECT_EQ(afx::HeadlessState().beeps, (std::vector<UINT>{MB_ICONQUESTION}));
}

TEST_F(uibase_MessageBox, AShortTextNeverPutsAButtonOutsideTheBox) {
    struct Case {
        const char* text;
        UINT type;
        int width;  // the client width
    };
    // Two buttons need 6 + 54 + 12 + 54 + 6 = 132 pixels and one needs 66. "Quit?" with an icon
    // would need only 25 + 50 = 75, so the buttons decide the width. Thirty characters need 150 +
    // 12 = 162, and there the text decides.
    const Case cases[] = {
        {"Quit?", MB_YESNO, 2 * (kBW + 12)},
        {"Quit?", MB_YESNO | MB_ICONQUESTION, 2 * (kBW + 12)},
        {"Go?", MB_OKCANCEL, 2 * (kBW + 12)},
        {"", MB_OK, kBW + 12},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", MB_YESNO, 30 * 5 + 12},  // the text is wider
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Layout layout;
        // The result is not looked at: the box is ended with the default IDCANCEL, also for types
        // that show no Cancel button.
        ShowAndRead(c.text, c.type, &layout);
        EXPECT_EQ(layout.client.Width(), c.width);
        ASSERT_FALSE(layout.buttons.empty());
        for (const auto& [id, rect] : layout.buttons) {
            EXPECT_GE(rect.left, 6) << id;
            EXPECT_LE(rect.right, layout.client.Width() - 6) << id;
            EXPECT_EQ(rect.bottom, layout.client.Height() - 6) << id;
        }
        if (layout.buttons.size() == 2) {
            EXPECT_EQ(layout.buttons[1].second.left - layout.buttons[0].second.right, 12);
        }
    }
}

TEST_F(uibase_MessageBox, AWordWiderThanTheLimitIsCutToItAndTakesTheDrawnHeight) {
    Layout layout;
    // 50 characters, 250 pixels: 33 fit the 168-pixel limit, so two lines.
    const std::string word(50, 'w');
    ShowAndRead(word.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION, &layout);
    // The message takes the whole limit and not the 33 * 5 = 165 pixels of its longest line. The
    // other 17 characters make the second line, hence the height of 20.
    EXPECT_EQ(layout.message.Width(), 168);
    EXPECT_EQ(layout.message.Height(), 20);
    EXPECT_EQ(layout.client.Width(), 168 + 50);
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[0].first, IDOK);
    EXPECT_EQ(layout.buttons[1].first, IDCANCEL);
}

TEST_F(uibase_MessageBox, TheTextIsDrawnByTheBoxIntoTheMessageRectangle) {
    std::vector<afx::DrawOp> texts;
    stepper.step = [&](HWND box) {
        // Painted within the step, because the window is gone once Show returns.
        for (const afx::DrawOp& op : afx::HeadlessPaint(box)) {
            if (op.kind == afx::DrawOp::Text) texts.push_back(op);
        }
        ::PostMessage(box, WM_COMMAND, IDCANCEL, 0);
    };
    stepper.PostMessage(WM_APP + 1);
    CKuvMessageBox box(nullptr, MB_OK);
    box.SetTextFont(&font);
    box.Show("hello there");
    ASSERT_EQ(texts.size(), 1u);
    // The drawn text has no trailing blanks, unlike the text of the message control, which ends in
    // two.
    EXPECT_EQ(texts[0].text, "hello there");
    EXPECT_EQ(texts[0].rect.left, 6);
    EXPECT_EQ(texts[0].rect.top, 6);
    EXPECT_EQ(texts[0].font.pixelHeight, 10);
}

TEST_F(uibase_MessageBox, KuvMessageBoxCancelsItselfAfterFiveSeconds) {
    bool openAt4999 = false;
    stepper.step = [&](HWND box) {
        // One millisecond short of the time-out. The messages are then dispatched here, so that a
        // timer that was already due would close the box before it is looked at.
        clock->Advance(4999);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        // Kept in a variable because the box no longer exists when the check runs after the call.
        openAt4999 = IsWindowVisible(box) != FALSE;
        clock->Advance(1);  // the time-out is now the only way out
    };
    stepper.PostMessage(WM_APP + 1);
    EXPECT_EQ(KuvMessageBox(&font, "gone soon", "Caption", MB_OK | MB_ICONINFORMATION), IDCANCEL);
    EXPECT_TRUE(openAt4999);
}

TEST_F(uibase_MessageBox, WithoutTimeOutItStaysUntilAButtonIsPressed) {
    bool openAfterTenSeconds = false;
    stepper.step = [&](HWND box) {
        // Twice the time after which KuvMessageBox gives up, so a time-out left on by mistake
        // would show.
        clock->Advance(10000);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        openAfterTenSeconds = IsWindowVisible(box) != FALSE;
        ::PostMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    };
    stepper.PostMessage(WM_APP + 1);
    CKuvMessageBox box("title", MB_OK, CKuvMessageBox::kNoTimeout);
    EXPECT_EQ(box.Show("stays"), IDOK);
    EXPECT_TRUE(openAfterTenSeconds);
}

TEST_F(uibase_MessageBox, TheCloseMessageEndsItWithCancel) {
    // Sent and not posted, so the box handles it before the step returns, with no button or
    // command involved.
    stepper.step = [&](HWND box) { ::SendMessage(box, WM_KUV_DLGCLOSE, 0, 0); };
    stepper.PostMessage(WM_APP + 1);
    CKuvMessageBox box(nullptr, MB_YESNO, CKuvMessageBox::kNoTimeout);
    EXPECT_EQ(box.Show("closed from outside"), IDCANCEL);
}

namespace {

// A dialog of the client kind: derived from the base, with a map of its own.
class CDerivedDialog : public CKuvDialogBase {
public:
    CDerivedDialog() : CKuvDialogBase("VOIPMESSAGEBOX", nullptr) {}
    int pings = 0;

protected:
    afx_msg LRESULT OnPing(WPARAM, LPARAM) {
        ++pings;
        // The map of this class has no entry for this message, so the dialog ends only if the
        // message is passed on to the map of the base.
        PostMessage(WM_KUV_DLGCLOSE);
        return 0;
    }
    BOOL OnInitDialog() override {
        CKuvDialogBase::OnInitDialog();
        // Posted, so that OnPing runs from the modal loop and not in the middle of the
        // initialisation.
        PostMessage(WM_APP + 7);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDerivedDialog, CKuvDialogBase)
ON_MESSAGE(WM_APP + 7, OnPing)
END_MESSAGE_MAP()

}  // namespace

TEST(uibase_DialogBase, TheCloseMessageEndsADerivedDialogWithCancel) {
    CDerivedDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One ping shows that the derived map was served too, and that the cancel came through OnPing.
    EXPECT_EQ(dialog.pings, 1);
}

// RegisterWindowMessage gives the same id for the same string, so equal values show that each
// constant was registered under its own name. An id of 0 would mean that the registration failed.
TEST(uibase_DialogBase, TheSharedMessagesAreRegisteredAtLoad) {
    EXPECT_NE(WM_KUV_DLGCLOSE, 0u);
    EXPECT_EQ(WM_KUV_DLGCLOSE, RegisterWindowMessage("KUV_DLGCLOSE"));
    EXPECT_EQ(WM_KUV_WAVE_PLAY_ONE, RegisterWindowMessage("KUV_WAVE_PLAY_ONE"));
    EXPECT_EQ(WM_KUV_WAVE_PLAY_END, RegisterWindowMessage("KUV_WAVE_PLAY_END"));
    EXPECT_EQ(WM_KUV_WAVE_REC_END, RegisterWindowMessage("KUV_WAVE_REC_END"));
    EXPECT_EQ(WM_KUV_WAVE_REC_PROGRESS, RegisterWindowMessage("KUV_WAVE_REC_PROGRESS"));
    EXPECT_TRUE(afx::ResourceErrors(afx::ResourceHandleOf("KuvUIBase")).empty());
}
