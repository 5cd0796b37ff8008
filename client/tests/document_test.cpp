// The document on the headless backend with the scripted SIP control: the
// routing order (open dialog, state controller, document), the state display
// for every state, and the update rules of the command ids as one table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "afx/wndmacros.h"
#include "resource.h"
#include "session_fixture.h"
#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_ui_notify.h"

using client_test::Cmd;
using client_test::Exec;
using client_test::Session;

namespace {

// ---- Routing --------------------------------------------------------------------

// An open dialog that claims the notification codes and commands it is told to
// and writes down what it was asked.
class CClaimingDialog : public CDialog {
public:
    // Notification codes and command ids share this one set, both as int, so a test claims either
    // kind with the same list.
    std::set<int> claims;
    // Filled in the order of asking, and with a code that is not claimed as well, so a refusal
    // leaves a trace too.
    std::vector<int> asked;

protected:
    // FALSE lets the record travel on to the next target of the route, TRUE ends the route here.
    // The code is written down before the claim is looked up.
    afx_msg BOOL OnRecord(UINT, NMHDR* header, LRESULT*) {
        const int code = static_cast<int>(header->code);
        asked.push_back(code);
        return claims.count(code) != 0;
    }
    afx_msg BOOL OnClickCommand(UINT id) {
        asked.push_back(static_cast<int>(id));
        return claims.count(static_cast<int>(id)) != 0;
    }
    DECLARE_MESSAGE_MAP()
};

// The EX forms are needed because their handlers return whether routing stops; plain ON_NOTIFY and
// ON_COMMAND entries would claim whatever they match. Both notification entries use
// IDC_SIP_CONTROL, so the controller's record reaches the dialog under the same id as the
// control's own.
BEGIN_MESSAGE_MAP(CClaimingDialog, CDialog)
ON_NOTIFY_EX(KUV_REGISTERNOTIFY, IDC_SIP_CONTROL, OnRecord)
ON_NOTIFY_EX(KUVUI_CODE_REGISTERD, IDC_SIP_CONTROL, OnRecord)
ON_COMMAND_EX(ID_CLICK, OnClickCommand)
END_MESSAGE_MAP()

struct RouteCase {
    const char* name;
    // When false, the dialog object still exists but the document is not told of it, so
    // dialogAsked has to be empty.
    bool dialogOpen;
    std::set<int> dialogClaims;
    std::vector<int> dialogAsked;
    // It stays 1 when the dialog takes the control's record, because the controller then does not
    // learn of the registration.
    int stateAfter;          // the controller saw the control's record: 2
    bool documentShowsView;  // the document saw the controller's record
};

class RoutingOrder : public ::testing::TestWithParam<RouteCase> {};

// One registration notice from the control sets off two records: the control's own, which moves
// the controller from state 1 to 2, and then the controller's, on which the document posts the
// switch to the view. Each row stops the chain at a different point and checks how far it got.
TEST_P(RoutingOrder, TheFirstClaimantEndsIt) {
    const RouteCase& c = GetParam();
    Session session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.StartController());
    CKuvClientDoc& doc = session.Doc();
    ASSERT_TRUE(doc.Register());
    // Runs what registering has posted before the dialog is set and the hold begins, so that none
    // of it counts as a result of the notice below.
    session.Pump();
    CClaimingDialog dialog;
    dialog.claims = c.dialogClaims;
    if (c.dialogOpen) doc.SetOpenDialog(&dialog);
    session.HoldAll();
    session.Script().NotifyRegister(1);
    const std::vector<std::string> posted = session.Pump();
    EXPECT_EQ(dialog.asked, c.dialogAsked);
    EXPECT_EQ(doc.GetCallState(), c.stateAfter);
    // Searches for the one entry instead of comparing the whole list, so other posted commands do
    // not matter to this test.
    const bool viewShown =
        std::find(posted.begin(), posted.end(), Exec(ID_SWITCH_VIEW)) != posted.end();
    EXPECT_EQ(viewShown, c.documentShowsView);
    // The document keeps a bare pointer, and the dialog is destroyed before the session because it
    // was declared later. Without this reset the document would be left pointing at a dead object.
    if (c.dialogOpen) doc.SetOpenDialog(nullptr);
    session.HoldAll(false);
}

// In the third row the dialog lets KUV_REGISTERNOTIFY pass, so the state becomes 2, and then
// claims KUVUI_CODE_REGISTERD, so no view switch is posted. In the fourth it claims the first
// record, and the second is not even sent: one code asked, state still 1.
INSTANTIATE_TEST_SUITE_P(
    Notifications, RoutingOrder,
    ::testing::Values(RouteCase{"NoDialogControllerThenDocument", false, {}, {}, 2, true},
                      RouteCase{"DialogAskedFirstClaimingNothing",
                                true,
                                {},
                                {KUV_REGISTERNOTIFY, KUVUI_CODE_REGISTERD},
                                2,
                                true},
                      RouteCase{"DialogTakesTheControllersRecord",
                                true,
                                {KUVUI_CODE_REGISTERD},
                                {KUV_REGISTERNOTIFY, KUVUI_CODE_REGISTERD},
                                2,
                                false},
                      RouteCase{"DialogTakesTheControlsRecord",
                                true,
                                {KUV_REGISTERNOTIFY},
                                {KUV_REGISTERNOTIFY},
                                1,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingOrder, ACommandGoesToTheOpenDialogBeforeTheDocument) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    doc.m_nUseBlockMode = 1;
    CClaimingDialog dialog;
    dialog.claims = {ID_CLICK};
    doc.SetOpenDialog(&dialog);
    // Calls the document's entry point directly with CN_COMMAND, so the result can be read at
    // once, without pumping.
    doc.OnCmdMsg(ID_CLICK, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(dialog.asked, (std::vector<int>{ID_CLICK}));
    EXPECT_EQ(doc.m_nAutoReject, 0) << "the dialog claimed it";
    dialog.claims.clear();
    // With no claims left the dialog is still asked first, but answers FALSE, and the same command
    // now reaches the document's own handler, which turns 0 into 1.
    doc.OnCmdMsg(ID_CLICK, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(doc.m_nAutoReject, 1) << "the document toggles it";
    doc.SetOpenDialog(nullptr);
    session.Pump();
}

// ---- State display ----------------------------------------------------------------

struct StateCase {
    int state;
    const char* text;
};

TEST(StateDisplay, EveryStateShowsItsTextAndOnlyTheWaitingStateUpdatesTheBars) {
    // States 0 and 14 lie outside the known range 1 to 13 and give an empty text. State 13 gives a
    // single blank, which is a different result and must not be trimmed away.
    const StateCase cases[] = {
        {1, "Initializing"},
        {2, "Waiting"},
        {3, "Calling"},
        {4, "Receiving"},
        {5, "Connected"},
        {6, "Waiting with holding"},
        {7, "Holding"},
        {8, "Holded"},
        {9, "Operating"},
        {10, "Calling with holding"},
        {11, "Connected with holding"},
        {12, "Operating"},
        {13, " "},
        {0, ""},
        {14, ""},
    };
    Session session;
    ASSERT_TRUE(session.ok());
    session.HoldAll();
    for (const StateCase& c : cases) {
        session.Doc().SetCallState(c.state);
        EXPECT_EQ(session.Doc().GetCallState(), c.state);
        EXPECT_EQ(session.Doc().m_strStatusText.str(), c.text) << c.state;
        // The status text's update handler gives the bar the same text.
        struct TextUI : CCmdUI {
            std::string text;
            BOOL enabled = FALSE;
            void Enable(BOOL on) override { enabled = on; }
            void SetText(LPCTSTR t) override { text = t; }
        } ui;
        ui.m_nID = IDC_STATUS_TEXT;
        // FALSE means the item is not disabled for want of a handler. As enabled starts out FALSE,
        // finding it TRUE proves that a handler ran and called Enable.
        ui.DoUpdate(&session.Frame(), FALSE);
        EXPECT_EQ(ui.text, c.text);
        EXPECT_TRUE(ui.enabled);
        // Emptied on every turn of the loop, so a command posted for one state cannot be taken for
        // one of the next.
        const std::vector<std::string> posted = session.Pump();
        EXPECT_EQ(posted, c.state == 2 ? std::vector<std::string>{Cmd(ID_CMDUPDATE)}
                                       : std::vector<std::string>{})
            << c.state;
    }
    session.HoldAll(false);
}

TEST(StateDisplay, AStateChangeRecordSetsTheTextAndPostsTheScreenOfTheState) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    session.HoldAll();
    // The offered call takes the whole route through the controller to state 4, unlike the test
    // above, which sets the state by hand. That is why a screen command is posted here and the
    // caller is stored as call target.
    session.Script().OfferCall("sip:bob@h", "Bob");
    const std::vector<std::string> posted = session.PumpCommands();
    EXPECT_EQ(session.Doc().m_strStatusText.str(), "Receiving");
    EXPECT_EQ(posted, (std::vector<std::string>{Cmd(ID_RECEIVE)}));
    CString uri, name;
    session.Doc().GetCallTarget(uri, name);
    EXPECT_EQ(uri.str(), "sip:bob@h");
    EXPECT_EQ(name.str(), "Bob");
    session.HoldAll(false);
}

// ---- Update rules -----------------------------------------------------------------

struct Conditions {
    bool loggedOn = true;
    int state = 2;
    bool dialog = false;
    // The command id that brings up the page, 0 for none yet, as at startup.
    int view = ID_SWITCH_VIEW;
    int autoReject = 0;
    int blockMode = 1;
    int voicePage = 0;
    // Looked at only when loggedOn is false, since logging on needs the controller.
    bool noController = false;
};

struct RuleCase {
    const char* name;
    UINT id;
    Conditions when;
    int enabled;  // 1 enabled, 0 disabled, -1 no decision (routing goes on)
    int checked;  // -1 not set
};

// Both values start at -1, which neither Enable nor SetCheck is expected to store, so "not
// touched" can be told from "disabled" and "unchecked".
struct RecordingUI : CCmdUI {
    int enabled = -1;
    int checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
    void SetText(LPCTSTR) override {}
};

// Enabling and checking are separate answers: AutoRejectCalling expects 0 and 0, a disabled item
// that still has its mark set, while ExitWaiting leaves the mark alone. In state 5 ID_LOGOFF is
// disabled but ID_LOGOFF_REQUEST stays enabled; an open dialog disables the request too.
// ClickOtherState expects no decision at all, where ClickWaitingAutoRejectOff expects a clear no.
const RuleCase kRules[] = {
    {"PresenceLoggedOn", ID_PRESENCE, {}, 1, -1},
    {"PresenceLoggedOff", ID_PRESENCE, {.loggedOn = false, .view = ID_SWITCH_LOGON}, 0, -1},
    {"PresenceDialog", ID_PRESENCE, {.dialog = true}, 0, -1},
    {"ExitWaiting", ID_APP_EXIT, {}, 1, -1},
    {"ExitDuringACall", ID_APP_EXIT, {.state = 5}, 0, -1},
    {"ExitDialog", ID_APP_EXIT, {.dialog = true}, 0, -1},
    {"ExitLoggedOffLogonPage",
     ID_APP_EXIT,
     {.loggedOn = false, .state = 13, .view = ID_SWITCH_LOGON},
     1,
     -1},
    {"ExitStartupFailedNoController",
     ID_APP_EXIT,
     {.loggedOn = false, .state = 0, .view = 0, .noController = true},
     1,
     -1},
    {"ExitStartupFailedStateNotStarted",
     ID_APP_EXIT,
     {.loggedOn = false, .state = 13, .view = 0},
     1,
     -1},
    {"MinimizeStartupPage", ID_MINIMIZE, {.loggedOn = false, .state = 13, .view = 0}, 0, -1},
    {"MinimizeWaiting", ID_MINIMIZE, {}, 1, -1},
    {"AutoRejectWaitingChecked", ID_MODE_AUTOREJECT, {.autoReject = 1}, 1, 1},
    {"AutoRejectCalling", ID_MODE_AUTOREJECT, {.state = 3}, 0, 0},
    {"MannerLoggedOff", ID_MANNER, {.loggedOn = false, .view = ID_SWITCH_LOGON}, 0, 0},
    {"MannerWaiting", ID_MANNER, {}, 1, 0},
    {"ClickNoBlockMode", ID_CLICK, {.state = 5, .blockMode = 0}, 1, -1},
    {"ClickWaitingAutoRejectOn", ID_CLICK, {.autoReject = 1}, 1, -1},
    {"ClickWaitingAutoRejectOff", ID_CLICK, {}, 0, -1},
    {"ClickOtherState", ID_CLICK, {.state = 4}, -1, -1},
    {"DblClickWaitingAutoRejectOff", ID_DBLCLICK, {}, 1, -1},
    {"DblClickWaitingAutoRejectOn", ID_DBLCLICK, {.autoReject = 1}, 0, -1},
    {"SwitchLogonLoggedOff", ID_SWITCH_LOGON, {.loggedOn = false, .view = ID_SWITCH_LOGON}, 1, -1},
    {"SwitchLogonLoggedOn", ID_SWITCH_LOGON, {}, 0, -1},
    {"SwitchViewOnTheView", ID_SWITCH_VIEW, {}, 0, -1},
    {"SwitchViewFromTheAddressBook", ID_SWITCH_VIEW, {.view = ID_SWITCH_ADDRESS}, 1, -1},
    {"AddressWaitingMarked", ID_SWITCH_ADDRESS, {.view = ID_SWITCH_ADDRESS}, 1, 1},
    {"HistoryHolding", ID_SWITCH_HISTORY, {.state = 7}, 1, 0},
    {"DialConnected", ID_SWITCH_DIAL, {.state = 5}, 0, 0},
    {"AddressLoggedOff", ID_SWITCH_ADDRESS, {.loggedOn = false, .view = ID_SWITCH_LOGON}, 0, 0},
    {"VoiceWithoutVoicePage", ID_SWITCH_VOICE, {}, 0, 0},
    {"VoiceWithVoicePage", ID_SWITCH_VOICE, {.voicePage = 1}, 1, 0},
    {"VoiceHolding", ID_SWITCH_VOICE, {.state = 7, .voicePage = 1}, 0, 0},
    {"SettingsWaiting", ID_SHOW_SETTINGS, {}, 1, -1},
    {"LogoffDuringACall", ID_LOGOFF, {.state = 5}, 0, -1},
    {"ExitCommandLoggedOff", ID_EXIT, {.loggedOn = false, .view = ID_SWITCH_LOGON}, 0, -1},
    {"LogoffRequestDuringACall", ID_LOGOFF_REQUEST, {.state = 5}, 1, -1},
    {"LogoffRequestDialog", ID_LOGOFF_REQUEST, {.dialog = true}, 0, -1},
};

class UpdateRules : public ::testing::TestWithParam<RuleCase> {};

// A dialog whose window exists: the rules' "no dialog" looks at the window.
class CWindowedDialog : public CDialog {
public:
    // The popup is created without WS_VISIBLE, so it has a window handle but does not show. The
    // caller has to destroy the window before the object goes.
    bool Make(CWnd* parent) {
        return CreateEx(0, AfxRegisterWndClass(0), "dialog", WS_POPUP, 0, 0, 10, 10,
                        parent->GetSafeHwnd(), 0) != FALSE;
    }
};

TEST_P(UpdateRules, EnableAndCheckFollowTheRule) {
    const RuleCase& c = GetParam();
    Session session;
    ASSERT_TRUE(session.ok());
    CKuvClientDoc& doc = session.Doc();
    // Three starting points: logged on, controller running but logged off, and no controller at
    // all.
    if (c.when.loggedOn) {
        ASSERT_TRUE(session.LogOn());
    } else if (!c.when.noController) {
        ASSERT_TRUE(session.StartController());
    }
    session.HoldAll();
    if (c.when.view != 0) {
        // The hold is lifted for the switch, because a held command would be noted and not run,
        // and the page would stay as it was.
        session.HoldAll(false);
        session.Frame().SendMessage(WM_COMMAND, c.when.view, 0);
        session.HoldAll();
    }
    session.Pump();
    // Set last, since logging on brings a state of its own (2) and would overwrite the row's. The
    // page switch above also runs before the row's state could forbid it.
    doc.SetCallState(c.when.state);
    doc.m_nAutoReject = c.when.autoReject;
    doc.m_nUseBlockMode = c.when.blockMode;
    doc.m_bVoicePage = c.when.voicePage;
    CWindowedDialog dialog;
    if (c.when.dialog) {
        ASSERT_TRUE(dialog.Make(&session.Frame()));
        doc.SetOpenDialog(&dialog);
    }
    // Guards the setup: if the page was not reached, the rule would be judged under the wrong
    // conditions.
    ASSERT_EQ(doc.GetCurrentViewCommand(), c.when.view);
    RecordingUI ui;
    ui.m_nID = c.id;
    const BOOL decided = doc.OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    // A FALSE return counts as -1 whatever the recorder holds, so "no decision" is read from the
    // routing result. The mark is compared in either case.
    EXPECT_EQ(decided ? ui.enabled : -1, c.enabled);
    EXPECT_EQ(ui.checked, c.checked);
    if (c.when.dialog) {
        // First the pointer, then the window: the document must not hold a dialog whose window is
        // being torn down.
        doc.SetOpenDialog(nullptr);
        dialog.DestroyWindow();
    }
    session.Pump();
    session.HoldAll(false);
}

// The row names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Commands, UpdateRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
