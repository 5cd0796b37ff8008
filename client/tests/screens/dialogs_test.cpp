// The client dialogs on the headless backend: the base's grid, caption band
// and routing, the confirmations' answers, the settings dialog's pages.
#include <gtest/gtest.h>

#include <functional>

#include "afx/backend.h"
#include "afx/headless.h"
#include "client_dialog.h"
#include "confirm_dialog.h"
#include "resource.h"
#include "run_modal.h"
#include "screens_app.h"
#include "settings_dialog.h"
#include "ui-base/messages.h"

namespace screens_test {
namespace {

// A client rectangle starts at (0, 0), so its right and bottom can be compared directly with an
// expected width and height.
CRect ClientRectOf(HWND hwnd) {
    CRect rect;
    ::GetClientRect(hwnd, &rect);
    return rect;
}

// The control's screen rectangle is turned into the parent's client coordinates one corner at a
// time. Each cast treats two neighbouring members of the rectangle, left and top or right and
// bottom, as one POINT.
CRect PlaceIn(HWND parent, int id) {
    HWND control = ::GetDlgItem(parent, id);
    CRect rect;
    // A missing control skips the conversion and returns the default rectangle, so the caller's
    // comparison with a real place reports it.
    if (control == nullptr) return rect;
    ::GetWindowRect(control, &rect);
    ::ScreenToClient(parent, reinterpret_cast<POINT*>(&rect.left));
    ::ScreenToClient(parent, reinterpret_cast<POINT*>(&rect.right));
    return rect;
}

// A client dialog on the confirmation template with the base's behaviour only.
class CPlainDialog : public CKuvClientDialog {
public:
    // The template supplies the window and nothing here sets a grid size, so a test that measures
    // pixels calls SetGridSize itself.
    explicit CPlainDialog(CKuvClientDoc* pDoc) : CKuvClientDialog(IDD_CONFIRM_EXIT, pDoc) {}
};

TEST_F(ScreensFixture, GridCellsAreFivePixelsUnderATwentyTwoPixelBand) {
    CPlainDialog dialog(doc_);
    EXPECT_EQ(dialog.GetHeaderHeight(), 22);
    EXPECT_EQ(dialog.GetGridUnit(), 5);
    CRect rect;
    // The rectangle is asked for before the dialog has a window, so the cell arithmetic must not
    // depend on one.
    dialog.GetGridRect(rect, 10, 8, 18, 5);
    // Column 10 and row 8 give left 10 * 5 = 50 and top 22 + 8 * 5 = 62. 18 columns and 5 rows
    // more give right 28 * 5 = 140 and bottom 22 + 13 * 5 = 87.
    EXPECT_EQ(rect, CRect(50, 62, 140, 87));
    // The checks inside the step would pass silently if the step were not run, so the flag proves
    // that it was.
    bool ran = false;
    RunModal(
        dialog, {[&](HWND hwnd) {
            dialog.SetGridSize(38, 21);
            // 38 columns make 38 * 5 = 190 pixels. 21 rows and the band make 22 + 21 * 5 = 127.
            EXPECT_EQ(ClientRectOf(hwnd), CRect(0, 0, 190, 127));
            struct Centre {
                HWND window;
                int width;
                int column;
            };
            // On a window 38 columns wide, a width of 18 starts at (38 - 18) / 2 = 10, and the
            // full width of 38 starts at 0. A zero or negative width, or a null window, has no
            // centre column and answers -1.
            for (const Centre& c : {Centre{hwnd, 18, 10}, Centre{hwnd, 0, -1}, Centre{hwnd, -3, -1},
                                    Centre{nullptr, 18, -1}, Centre{hwnd, 38, 0}}) {
                EXPECT_EQ(dialog.GetCentreColumn(c.window, c.width), c.column)
                    << "width " << c.width;
            }
            ran = true;
        }});
    EXPECT_TRUE(ran);
}

TEST_F(ScreensFixture, BandDragsTheDialogAndTheRestIsClientArea) {
    CPlainDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 dialog.SetGridSize(38, 21);
                 struct Hit {
                     POINT client;
                     LRESULT answer;
                 };
                 // The points sit on both sides of the edge between band and body. Row 21 is the
                 // last of the 22 band rows and row 22 the first below it, while x = 189 and y =
                 // 126 are the last pixels of the 190 x 127 client area.
                 for (const Hit& hit : {Hit{{0, 0}, HTCAPTION}, Hit{{189, 21}, HTCAPTION},
                                        Hit{{100, 22}, HTCLIENT}, Hit{{5, 126}, HTCLIENT}}) {
                     // WM_NCHITTEST carries screen coordinates, so the client point is converted
                     // before it is packed into the message.
                     POINT screen = hit.client;
                     ::ClientToScreen(hwnd, &screen);
                     EXPECT_EQ(::SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)),
                               hit.answer)
                         << hit.client.x << "," << hit.client.y;
                 }
             }});
}

TEST_F(ScreensFixture, PressOnTheBandStartsAMoveDrag) {
    CPlainDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 dialog.SetGridSize(38, 21);
                 // Clearing the recorded state here keeps anything that opening and sizing the
                 // dialog recorded out of the counts below.
                 afx::ResetHeadlessState();
                 // y = 30 lies below the 22-pixel band, so this press must leave moveDrags empty.
                 // The press at y = 10 further down is inside the band and must add exactly one
                 // entry, for this dialog.
                 afx::backend::MouseInput(hwnd, WM_LBUTTONDOWN, POINT{60, 30}, MK_LBUTTON);
                 Pump();
                 EXPECT_TRUE(afx::HeadlessState().moveDrags.empty());
                 afx::backend::MouseInput(hwnd, WM_LBUTTONDOWN, POINT{60, 10}, MK_LBUTTON);
                 Pump();
                 EXPECT_EQ(afx::HeadlessState().moveDrags, std::vector<HWND>{hwnd});
             }});
}

TEST_F(ScreensFixture, DialogComesUpTopmostWithoutDoubleClicks) {
    CPlainDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 EXPECT_NE(::GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
                 // Without CS_DBLCLKS a quick second press arrives as another WM_LBUTTONDOWN
                 // instead of WM_LBUTTONDBLCLK, so fast clicking counts as separate presses.
                 EXPECT_EQ(::GetClassLongPtr(hwnd, GCL_STYLE) & CS_DBLCLKS, 0u);
                 EXPECT_EQ(::GetForegroundWindow(), hwnd);
                 // Comparing the handles shows that the dialog uses the document's own font
                 // object, not an equal copy.
                 EXPECT_EQ(CWnd::FromHandle(hwnd)->GetFont()->m_hObject,
                           doc_->m_fontNormal.m_hObject);
             }});
}

TEST_F(ScreensFixture, CommandsTheDialogDoesNotClaimGoNowhere) {
    CPlainDialog dialog(doc_);
    RunModal(dialog, {[&](HWND hwnd) {
                 // The command is tried by both routes: directly through OnCmdMsg, which must
                 // report it as unhandled, and then as WM_COMMAND, which must not pass it on to
                 // where it would be logged.
                 EXPECT_FALSE(dialog.OnCmdMsg(ID_SWITCH_HISTORY, CN_COMMAND, nullptr, nullptr));
                 ::SendMessage(hwnd, WM_COMMAND, ID_SWITCH_HISTORY, 0);
                 EXPECT_TRUE(TheLog().commands.empty());
             }});
}

// How a confirmation is answered.
enum class Answer { Yes, No, SoftYes, SoftNo1, SoftNo2, Enter, Escape, Close };

// One way of answering one of the two confirmations, with the modal result it must give.
struct ConfirmCase {
    const char* name;
    bool logoff;
    Answer answer;
    INT_PTR result;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const ConfirmCase& c, std::ostream* os) {
    *os << c.name;
}

class screens_Confirmation : public ScreensFixture,
                             public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(screens_Confirmation, AnswersAsAsked) {
    const ConfirmCase& c = GetParam();
    // Both dialogs are built for every case, but only the chosen one is run. The logoff dialog
    // derives from the exit dialog, so one reference serves for either.
    CKuvExitDialog exitDialog(doc_, frame_);
    CKuvLogoffDialog logoffDialog(doc_, frame_);
    CKuvExitDialog& dialog = c.logoff ? logoffDialog : exitDialog;
    const int yesId = c.logoff ? IDC_LOGOFF_YES : IDC_EXIT_YES;
    // It starts as false and is set by the second step, so an answer that ends the dialog reads as
    // closed whether or not that step gets to run.
    bool stillOpen = false;
    const INT_PTR result = RunModal(
        dialog,
        {[&](HWND hwnd) {
             // 38 x 21 cells; No above Yes.
             EXPECT_EQ(ClientRectOf(hwnd), CRect(0, 0, 190, 127));
             // These are cell (10, 8) and, for Yes, cell (10, 14), both 18 x 5. Yes therefore
             // starts at 22 + 14 * 5 = 92, one 5-pixel row below the bottom of No at 87.
             EXPECT_EQ(PlaceIn(hwnd, IDC_BUTTON_CLOSE), CRect(50, 62, 140, 87));
             EXPECT_EQ(PlaceIn(hwnd, yesId), CRect(50, 92, 140, 117));
             CString title;
             dialog.GetWindowText(title);
             EXPECT_EQ(title.str(), c.logoff ? "Confirm logoff" : "Confirm exit");
             EXPECT_EQ(dialog.m_strQuestion.str(), c.logoff ? "Do you logoff?" : "Do you exit?");
             // The focus is put on No so that each case starts from the same control. In the Enter
             // case the key thus lands on a button that would answer the question if clicked.
             HWND focus = ::GetDlgItem(hwnd, IDC_BUTTON_CLOSE);
             ::SetFocus(focus);
             // Buttons are clicked, soft keys arrive as plain WM_COMMAND numbers, and keys go in
             // as input and are then pumped. 32930 must answer Yes, while 32924 and 32928 must
             // both answer No.
             switch (c.answer) {
                 case Answer::Yes:
                     ::SendMessage(::GetDlgItem(hwnd, yesId), BM_CLICK, 0, 0);
                     break;
                 case Answer::No:
                     ::SendMessage(focus, BM_CLICK, 0, 0);
                     break;
                 case Answer::SoftYes:
                     ::SendMessage(hwnd, WM_COMMAND, 32930, 0);
                     break;
                 case Answer::SoftNo1:
                     ::SendMessage(hwnd, WM_COMMAND, 32924, 0);
                     break;
                 case Answer::SoftNo2:
                     ::SendMessage(hwnd, WM_COMMAND, 32928, 0);
                     break;
                 // A Win32 dialog normally turns Enter and Escape into IDOK and IDCANCEL. Here
                 // neither key may end the dialog.
                 case Answer::Enter:
                     afx::backend::KeyInput(focus, afx::backend::KeyStroke{.vk = VK_RETURN});
                     Pump();
                     break;
                 case Answer::Escape:
                     afx::backend::KeyInput(focus, afx::backend::KeyStroke{.vk = VK_ESCAPE});
                     Pump();
                     break;
                 // This message ends the question from outside, without a button, and must count
                 // as a No.
                 case Answer::Close:
                     ::SendMessage(hwnd, WM_KUV_DLGCLOSE, 0, 0);
                     break;
             }
         },
         [&](HWND) { stillOpen = dialog.ContinueModal() != FALSE; }});
    EXPECT_EQ(result, c.result);
    // The result alone cannot tell a No from a dialog that was still open, since both give
    // IDCANCEL. This check separates them.
    EXPECT_EQ(stillOpen, c.answer == Answer::Enter || c.answer == Answer::Escape);
}

// The name field becomes part of the test name, so it must be unique in the list and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, screens_Confirmation,
    ::testing::Values(ConfirmCase{"ExitYes", false, Answer::Yes, IDOK},
                      ConfirmCase{"ExitNo", false, Answer::No, IDCANCEL},
                      ConfirmCase{"ExitSoftKeyYes", false, Answer::SoftYes, IDOK},
                      ConfirmCase{"ExitSoftKeyNo", false, Answer::SoftNo1, IDCANCEL},
                      ConfirmCase{"ExitOtherSoftKeyNo", false, Answer::SoftNo2, IDCANCEL},
                      ConfirmCase{"ExitEnterStaysOpen", false, Answer::Enter, IDCANCEL},
                      ConfirmCase{"ExitEscapeStaysOpen", false, Answer::Escape, IDCANCEL},
                      ConfirmCase{"LogoffYes", true, Answer::Yes, IDOK},
                      ConfirmCase{"LogoffNo", true, Answer::No, IDCANCEL},
                      ConfirmCase{"LogoffSoftKeyYes", true, Answer::SoftYes, IDOK},
                      ConfirmCase{"LogoffSoftKeyNo", true, Answer::SoftNo2, IDCANCEL},
                      ConfirmCase{"LogoffEnterStaysOpen", true, Answer::Enter, IDCANCEL},
                      ConfirmCase{"LogoffClosedByTheDocument", true, Answer::Close, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

// The page windows that are visible, by index.
std::vector<int> ShownPages(const CKuvSettingsDialog& dialog) {
    // All visible pages are collected, not just the first, so a comparison with a one-element list
    // also proves that the other pages are hidden.
    std::vector<int> shown;
    for (int i = 0; i < CKuvSettingsDialog::kPageCount; ++i) {
        if (dialog.Page(i)->IsWindowVisible()) shown.push_back(i);
    }
    return shown;
}

TEST_F(ScreensFixture, SettingsShowsLoginFirstAndOnePageAtATime) {
    CKuvSettingsDialog dialog(doc_, frame_);
    // The steps run in order on the same open dialog. A tab click is the last action of its step
    // and its effect is checked at the start of the next.
    const INT_PTR result = RunModal(
        dialog, {[&](HWND hwnd) {
                     // A failed ASSERT leaves only this step's lambda. The later steps still run.
                     ASSERT_EQ(dialog.m_tab.GetItemCount(), 4);
                     const char* captions[] = {"Login", "Call", "Notification", "Action"};
                     for (int i = 0; i < 4; ++i) {
                         char text[32] = {};
                         TCITEM item{};
                         // TCM_GETITEM fills in only what the mask asks for, and it copies the
                         // caption into the caller's buffer, up to cchTextMax characters.
                         item.mask = TCIF_TEXT;
                         item.pszText = text;
                         item.cchTextMax = sizeof text;
                         ::SendMessage(dialog.m_tab.m_hWnd, TCM_GETITEM, i,
                                       reinterpret_cast<LPARAM>(&item));
                         EXPECT_STREQ(text, captions[i]);
                     }
                     CString title;
                     dialog.GetWindowText(title);
                     EXPECT_EQ(title.str(), "Setting");
                     EXPECT_EQ(ShownPages(dialog), std::vector<int>{0});
                     // Every page fills the tab's display area.
                     CRect area;
                     // Both sides of the comparison are in screen coordinates. AdjustRect with
                     // FALSE shrinks the tab's window rectangle to the area inside its borders and
                     // captions.
                     dialog.m_tab.GetWindowRect(&area);
                     dialog.m_tab.AdjustRect(FALSE, &area);
                     for (int i = 0; i < 4; ++i) {
                         CRect page;
                         dialog.Page(i)->GetWindowRect(&page);
                         EXPECT_EQ(page, area) << "page " << i;
                     }
                     // GetDlgItem looks only at direct children, so the controls are sought in
                     // their page and not in the dialog. One control from the first page and one
                     // from the last show that each index has its own template.
                     EXPECT_NE(::GetDlgItem(dialog.Page(0)->m_hWnd, IDC_LOGIN_NAME), nullptr);
                     EXPECT_NE(::GetDlgItem(dialog.Page(3)->m_hWnd, IDC_VERSION_INFO), nullptr);
                     (void)hwnd;
                     afx::backend::TabClicked(dialog.m_tab.m_hWnd, 2);
                 },
                 [&](HWND) {
                     EXPECT_EQ(ShownPages(dialog), std::vector<int>{2});
                     afx::backend::TabClicked(dialog.m_tab.m_hWnd, 3);
                 },
                 [&](HWND) {
                     EXPECT_EQ(ShownPages(dialog), std::vector<int>{3});
                     // 7 is beyond the last page index, 3. The current page must stay visible,
                     // neither hidden nor replaced.
                     dialog.ShowPage(7);  // nothing
                     EXPECT_EQ(ShownPages(dialog), std::vector<int>{3});
                     afx::backend::TabClicked(dialog.m_tab.m_hWnd, 0);
                 },
                 [&](HWND hwnd) {
                     EXPECT_EQ(ShownPages(dialog), std::vector<int>{0});
                     ::SendMessage(::GetDlgItem(hwnd, IDOK), BM_CLICK, 0, 0);
                 }});
    EXPECT_EQ(result, IDOK);
}

// In each row exactly one of key and button is set, and the other stays 0 and is skipped.
struct SettingsEndCase {
    const char* name;
    UINT key;    // a key to the dialog, or 0
    int button;  // a button to click, or 0
    INT_PTR result;
};

class screens_SettingsEnd : public ScreensFixture,
                            public ::testing::WithParamInterface<SettingsEndCase> {};

TEST_P(screens_SettingsEnd, EndsWithoutChangingASetting) {
    const SettingsEndCase& c = GetParam();
    // The values are copied before the dialog exists, so they can be compared with the document
    // after it has ended. Even OK must leave them alone when nothing was edited.
    const CString id = doc_->m_strId;
    const int useDial = doc_->m_nUseDial;
    const int autoLogon = doc_->m_nAuto;
    CKuvSettingsDialog dialog(doc_, frame_);
    const INT_PTR result =
        RunModal(dialog, {[&](HWND hwnd) {
                     if (c.button != 0) ::SendMessage(::GetDlgItem(hwnd, c.button), BM_CLICK, 0, 0);
                     // The key goes to the OK button in both key cases, so Escape must give
                     // IDCANCEL even there: the key decides, not the button that receives it.
                     if (c.key != 0)
                         afx::backend::KeyInput(::GetDlgItem(hwnd, IDOK),
                                                afx::backend::KeyStroke{.vk = c.key});
                 }});
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(doc_->m_strId, id);
    EXPECT_EQ(doc_->m_nUseDial, useDial);
    EXPECT_EQ(doc_->m_nAuto, autoLogon);
}

// Enter and Escape typed into a page's control act on the settings dialog, as
// they do on its own controls; the page stays.
TEST_F(ScreensFixture, SettingsKeysInAPageReachTheDialog) {
    struct KeyCase {
        UINT key;
        INT_PTR result;
    };
    for (const KeyCase k : {KeyCase{VK_RETURN, IDOK}, KeyCase{VK_ESCAPE, IDCANCEL}}) {
        // Each key ends its dialog, so every round needs a new one.
        CKuvSettingsDialog dialog(doc_, frame_);
        bool ended = false;
        const INT_PTR result =
            RunModal(dialog, {[&](HWND) {
                         // The page is a dialog of its own. If it handled the key itself, the
                         // default handlers would end the page, which hides it and leaves the
                         // outer dialog open.
                         CDialog* page = dialog.Page(0);
                         HWND name = ::GetDlgItem(page->m_hWnd, IDC_LOGIN_NAME);
                         ::SetFocus(name);
                         afx::backend::KeyInput(name, afx::backend::KeyStroke{.vk = k.key});
                         Pump();
                         // This is read inside the step, right after the key is pumped, so it
                         // shows that the key ended the dialog and not something later.
                         ended = !dialog.ContinueModal();
                         EXPECT_TRUE(page->IsWindowVisible());
                     }});
        EXPECT_TRUE(ended) << "key " << k.key;
        EXPECT_EQ(result, k.result) << "key " << k.key;
    }
}

TEST_F(ScreensFixture, SettingsTabMovesWithinThePage) {
    CKuvSettingsDialog dialog(doc_, frame_);
    RunModal(dialog, {[&](HWND) {
                 HWND page = dialog.Page(0)->m_hWnd;
                 ::SetFocus(::GetDlgItem(page, IDC_LOGIN_NAME));
                 afx::backend::KeyInput(::GetFocus(), afx::backend::KeyStroke{.vk = VK_TAB});
                 Pump();
                 // The focus moves to the next field of the same page, not to a control of the
                 // surrounding dialog.
                 EXPECT_EQ(::GetFocus(), ::GetDlgItem(page, IDC_LOGIN_PASSWORD));
             }});
}

// Enter must match OK and Escape must match Cancel.
INSTANTIATE_TEST_SUITE_P(Ways, screens_SettingsEnd,
                         ::testing::Values(SettingsEndCase{"Ok", 0, IDOK, IDOK},
                                           SettingsEndCase{"Cancel", 0, IDCANCEL, IDCANCEL},
                                           SettingsEndCase{"Escape", VK_ESCAPE, 0, IDCANCEL},
                                           SettingsEndCase{"Enter", VK_RETURN, 0, IDOK}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screens_test

namespace screens_test {
namespace {

TEST(screens_Resources, TemplatesOfTheBarsAndDialogsParse) {
    // Comparing with an empty list makes a failure print the errors themselves. The lookup below
    // is still needed, because a template that is absent need not show up as a parse error.
    EXPECT_EQ(afx::ResourceErrors(AfxGetInstanceHandle()), std::vector<std::string>{});
    for (int id : {IDD_TOOLBAR, IDD_STATUSBAR, IDD_CONFIRM_EXIT, IDD_CONFIRM_LOGOFF, IDD_SETTINGS,
                   IDD_PAGE_LOGIN, IDD_PAGE_CALL, IDD_PAGE_NOTIFICATION, IDD_PAGE_ACTION}) {
        EXPECT_NE(afx::FindDialogTemplate(nullptr, MAKEINTRESOURCE(id)), nullptr) << id;
    }
}

}  // namespace
}  // namespace screens_test
