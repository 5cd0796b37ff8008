// The session actions on the headless backend with the scripted SIP control:
// start-up and the automatic logon, logon, a refused registration, logoff,
// exit, the application's exit after a failed start-up, and the queue of
// message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_executor.h"
#include "resource.h"
#include "session_fixture.h"

using client_test::Cmd;
using client_test::Exec;
using client_test::Session;

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Matches the start of an entry, so "RegisterUser" finds the call whatever its arguments are.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Logs on the way a page does, through command text. The text carries only the id and the
// password, so a test that cares about the SIP address sets it in the document beforehand.
void RunRegist(Session& session, const char* id, const char* password) {
    CKuvCommandExecutor executor(&session.Frame());
    const std::string text = std::string("[KUV]\r\ncmd=Regist\r\nid=") + id +
                             "\r\npasswd=" + password + "\r\nauto=0\r\n";
    executor.ExecuteText(text.c_str(), nullptr, nullptr);
}

TEST(SessionFlow, RegistFromThePageRegistersAndShowsTheWaitingLine) {
    Session session;
    ASSERT_TRUE(session.StartController());
    CKuvClientDoc& doc = session.Doc();
    doc.m_strUri = "sip:alice@127.0.0.1";
    doc.m_strSipUserId = "alice";
    // Empties the log of what starting the controller has written, so that the check below sees
    // the calls of this log-on alone.
    session.Script().TakeLog();
    RunRegist(session, "alice", "secret");
    session.Pump();
    const std::vector<std::string> log = session.Script().TakeLog();
    EXPECT_TRUE(Has(log, "RegisterUser(alice,secret,sip:alice@127.0.0.1,alice)"))
        << "Init with uri, the id as name, the password as SIP password";
    EXPECT_EQ(doc.m_strStatusText.str(), "Initializing");
    // Until the control confirms, the status stays at "Initializing"; this notice, once pumped,
    // moves the document on to state 2 and the waiting page.
    session.Script().NotifyRegister(1);
    session.Pump();
    EXPECT_EQ(doc.GetCallState(), 2);
    EXPECT_EQ(doc.m_strStatusText.str(), "Waiting");
    EXPECT_EQ(doc.GetCurrentViewCommand(), ID_SWITCH_VIEW);
    EXPECT_EQ(doc.GetPageUrl().str(), doc.m_strWaitPage.str());
    EXPECT_TRUE(doc.IsReady());
}

TEST(SessionFlow, ARefusedRegistrationShowsItsBoxAndTheLogonPageOnce) {
    Session session;
    ASSERT_TRUE(session.StartController());
    CKuvClientDoc& doc = session.Doc();
    doc.m_strUri = "sip:alice@127.0.0.1";
    RunRegist(session, "alice", "wrong");
    session.Pump();
    // The number in the box is asked from the control when the refusal is handled, so it has to be
    // set before the notice is pumped.
    session.Script().SetResult(kuv_scripted::Op::GetErrorNo, 0x1234);
    session.Script().TakeLog();
    session.Script().NotifyRegister(5);
    session.Pump();
    // Type 64 is MB_ICONASTERISK, and the error number is written as eight hexadecimal digits.
    EXPECT_EQ(session.App().boxes,
              (std::vector<std::string>{"64:Failed to register the user\r\n[0x00001234]"}));
    EXPECT_EQ(doc.GetCurrentViewCommand(), ID_SWITCH_LOGON);
    EXPECT_EQ(doc.GetPageUrl().str(), doc.m_strLogonPage.str());
    EXPECT_FALSE(doc.IsReady());
    // The log was emptied after the first attempt, so a count of 0 means that the refusal itself
    // caused no new registration.
    EXPECT_EQ(Count(session.Script().TakeLog(), "RegisterUser"), 0) << "no second try by itself";
}

// No error number is scripted here, so the box shows zeros. A refused registration is reported
// even then, unlike ReportError, which stays silent at zero in the last test.
TEST(SessionFlow, ARegistrarsRefusalWithoutErrorNumberStillShowsTheBoxAndNoRestart) {
    Session session;
    ASSERT_TRUE(session.StartController());
    session.Doc().m_strUri = "sip:alice@127.0.0.1";
    RunRegist(session, "alice", "wrong");
    session.Pump();
    // Holding the commands keeps the message box from running, so its text is still pending and
    // can be read. The "exec" entries run all the same.
    session.HoldAll();
    session.Script().NotifyRegister(5);
    const std::vector<std::string> posted = session.Pump();
    EXPECT_EQ(session.Doc().GetPendingBoxText().str(),
              "Failed to register the user\r\n[0x00000000]");
    EXPECT_FALSE(Has(posted, Exec(ID_RESTART)));
    EXPECT_TRUE(Has(posted, Exec(ID_SWITCH_LOGON)));
    session.HoldAll(false);
}

// The SIP control reports a registration lost once and registers again by itself: the
// status bar shows the line registering meanwhile, without a box or the logon page, and
// the waiting line afterwards, which acts with the log-on's credentials.
TEST(SessionFlow, ALostRegistrationShowsInitializingUntilTheLineIsRegisteredAgain) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    session.Script().SetResult(kuv_scripted::Op::GetErrorNo, 0x1234);
    session.Script().TakeLog();
    // This is the same notice as for a refused log-on. The difference lies in the state before it:
    // here the line was already registered, so the document waits for the control.
    session.Script().NotifyRegister(5);
    session.Pump();
    EXPECT_EQ(doc.m_strStatusText.str(), "Initializing");
    EXPECT_TRUE(session.App().boxes.empty());
    EXPECT_TRUE(doc.GetPendingBoxText().IsEmpty());
    EXPECT_EQ(doc.GetCurrentViewCommand(), ID_SWITCH_VIEW);
    EXPECT_TRUE(session.Script().TakeLog().empty()) << "the SIP control goes on by itself";
    session.Script().NotifyRegister(1);
    session.Pump();
    EXPECT_EQ(doc.m_strStatusText.str(), "Waiting");
    EXPECT_EQ(doc.GetCurrentViewCommand(), ID_SWITCH_VIEW);
    EXPECT_TRUE(doc.IsReady());
    // The line acts again: the log-off reaches the SIP control.
    CKuvCommandExecutor executor(&session.Frame());
    executor.ExecuteText("[KUV]\r\ncmd=Unregist\r\n", nullptr, nullptr);
    session.Pump();
    EXPECT_TRUE(Has(session.Script().TakeLog(), "DeleteUser"));
    EXPECT_TRUE(session.App().boxes.empty());
}

TEST(SessionFlow, LogoffUnregistersEmptiesThePasswordAndShowsTheLogonPage) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    // Both switches are set so that the sum of 0 below shows the log-off clearing them.
    doc.m_nAutoReject = doc.m_nManner = 1;
    session.Script().TakeLog();
    CKuvCommandExecutor executor(&session.Frame());
    executor.ExecuteText("[KUV]\r\ncmd=Unregist\r\n", nullptr, nullptr);
    session.Pump();
    EXPECT_TRUE(Has(session.Script().TakeLog(), "DeleteUser"));
    // DeleteUser is only the request; this notice is the control's answer that lets the log-off
    // finish.
    session.Script().NotifyUnregister(1);
    session.Pump();
    EXPECT_TRUE(doc.m_strPasswd.IsEmpty());
    EXPECT_EQ(doc.m_nAutoReject + doc.m_nManner, 0);
    EXPECT_EQ(doc.GetCurrentViewCommand(), ID_SWITCH_LOGON);
    EXPECT_FALSE(doc.IsReady());
}

TEST(SessionFlow, ExitInTheWaitingStateUnregistersAndClosesTheWindow) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    session.Script().TakeLog();
    // The system command is sent directly and does not pass through the queue, so the pump records
    // only what its handling posts.
    session.Frame().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    std::vector<std::string> posted = session.Pump();
    // The close button asks for the exit command; in state 2 the line
    // operates first and runs APPEXIT after.
    EXPECT_TRUE(Has(posted, Cmd(ID_APP_EXIT)));
    EXPECT_TRUE(Has(posted, Cmd(ID_APPEXIT)));
    // The session does not allow the close, so it is written down and not run. The window and
    // document therefore still exist for the checks that follow.
    EXPECT_TRUE(Has(posted, "close")) << "WM_CLOSE follows at once";
    EXPECT_TRUE(Has(session.Script().TakeLog(), "DeleteUser"));
    EXPECT_EQ(session.Doc().m_nExitAfterLogoff, 1);
}

// With a control library that cannot be loaded the start-up ends without a controller, yet the
// close button must still lead to WM_CLOSE. The complete list is compared, so the order of the
// steps counts too.
TEST(SessionFlow, AFailedStartUpStillExits) {
    Session session;
    ASSERT_TRUE(session.ok());
    session.Doc().m_strSipCtrlDll = "KuvNoSuchControl.dll";
    session.Frame().SendMessage(WM_COMMAND, ID_INITIALIZE, 0);
    session.Pump();
    EXPECT_FALSE(session.Doc().IsReady());
    EXPECT_TRUE(session.App().boxes.empty()) << "no error number, no box";
    session.Frame().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    const std::vector<std::string> posted = session.Pump();
    EXPECT_EQ(posted, (std::vector<std::string>{Cmd(ID_APP_EXIT), Exec(ID_APPEXIT), Cmd(ID_APPEXIT),
                                                Cmd(ID_CMDUPDATE), "close"}));
}

// One start-up situation and the commands that initialising must post for it.
struct StartCase {
    const char* name;
    int autoLogon;
    const char* id;
    bool flagD;
    std::vector<std::string> commands;
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, TheLoadedStartPageInitialisesAndLogsOnByItselfOrShowsTheLogonPage) {
    const StartCase& c = GetParam();
    Session session;
    ASSERT_TRUE(session.ok());
    CKuvClientDoc& doc = session.Doc();
    doc.m_strSipCtrlDll = client_test::kScriptedControl;
    doc.m_nAuto = c.autoLogon;
    doc.m_strId = c.id;
    session.App().m_bFlagD = c.flagD ? TRUE : FALSE;
    // Sent rather than posted, so the start page is already set when the next line reads it,
    // without a pump.
    session.Frame().SendMessage(WM_COMMAND, ID_STARTUP, 0);
    EXPECT_EQ(doc.GetPageUrl().str(), doc.m_strStartupPage.str());
    // With everything held, ID_INITIALIZE is only noted when the page has loaded. The test then
    // sends it itself and sees, apart from the rest, which command it posts next.
    session.HoldAll();
    char buffer[2048] = "";
    doc.OnDocumentComplete(doc.m_strStartupPage, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
    std::vector<std::string> commands = session.PumpCommands();
    ASSERT_EQ(commands.front(), Cmd(ID_INITIALIZE));
    session.Frame().SendMessage(WM_COMMAND, ID_INITIALIZE, 0);
    commands = session.PumpCommands();
    EXPECT_EQ(commands, c.commands);
    session.HoldAll(false);
    // The flag belongs to the application object that all sessions share.
    session.App().m_bFlagD = FALSE;
}

// The automatic log-on needs all three conditions: m_nAuto at 1, a saved id and the flag off. Each
// of the other rows breaks one of them and gets the logon page instead.
INSTANTIATE_TEST_SUITE_P(
    Automatic, StartUp,
    ::testing::Values(StartCase{"AutoWithSavedId", 1, "alice", false, {Cmd(ID_LOGON)}},
                      StartCase{"AutoWithFlagD", 1, "alice", true, {Cmd(ID_SWITCH_LOGON)}},
                      StartCase{"AutoWithoutId", 1, "", false, {Cmd(ID_SWITCH_LOGON)}},
                      StartCase{"NoAuto", 0, "alice", false, {Cmd(ID_SWITCH_LOGON)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBoxes, TwoRequestsShowTheSecondTextOnceAndNoEmptyBox) {
    Session session;
    ASSERT_TRUE(session.ok());
    // The switch of the view is counted but not carried out, so the test sees just the message
    // boxes at work.
    session.Hold(ID_SWITCH_VIEW);
    session.Doc().PostMessageBox("first", MB_ICONASTERISK);
    session.Doc().PostMessageBox("second", MB_ICONHAND);
    const std::vector<std::string> posted = session.PumpCommands();
    // Both requests post their command, but there is one pending text and the second request
    // replaces the first. The first command to run shows "second", and the other finds nothing
    // left to show.
    EXPECT_EQ(Count(posted, Cmd(ID_MESSAGEBOX)), 2);
    EXPECT_EQ(session.App().boxes, (std::vector<std::string>{"16:second"}));
    EXPECT_EQ(Count(posted, Cmd(ID_SWITCH_VIEW)), 1);
}

TEST(MessageBoxes, AnErrorNumberZeroShowsNothingAndDoesNotRestart) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    session.HoldAll();
    session.Script().SetResult(kuv_scripted::Op::GetErrorNo, 0);
    session.Doc().ReportError(IDS_ERR_SEND, MB_ICONASTERISK);
    // Nothing at all is posted at zero, neither the box nor the restart.
    EXPECT_TRUE(session.Pump().empty());
    session.Script().SetResult(kuv_scripted::Op::GetErrorNo, 4660);
    session.Doc().ReportError(IDS_ERR_SEND, MB_ICONASTERISK);
    // ID_RESTART appears twice because the "exec" entry still runs while commands are held, and it
    // posts the command that the same pump then records.
    EXPECT_EQ(session.Pump(),
              (std::vector<std::string>{Cmd(ID_MESSAGEBOX), Exec(ID_RESTART), Cmd(ID_RESTART)}));
    // 4660 is 0x1234. The text can still be read because the held command has not shown it.
    EXPECT_EQ(session.Doc().GetPendingBoxText().str(), "Failed to send\r\n[0x00001234]");
    session.HoldAll(false);
}

}  // namespace
