// The call screens on the headless backend with the scripted SIP control: the
// outgoing call's answers, the incoming call answered, rejected and missed,
// automatic rejection and answer, and the outgoing history entry.
#include "call_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dialog_steps.h"
#include "resource.h"
#include "session_fixture.h"
#include "sound/device.h"
#include "sound/mmsystem.h"
#include "talk_dialog.h"
#include "testing/mm_test_support.h"
#include "ui-base/messages.h"

using calls_test::Click;
using calls_test::Command;
using calls_test::RunSteps;
using calls_test::Settle;
using client_test::Session;

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A control whose window does not exist counts as hidden, so the check also works on buttons that
// a dialog never created.
bool Visible(CWnd& w) {
    return w.GetSafeHwnd() != nullptr && w.IsWindowVisible();
}

bool Enabled(CWnd& w) {
    return w.GetSafeHwnd() != nullptr && w.IsWindowEnabled();
}

template <class Dialog>
Dialog* Open(CKuvClientDoc& doc) {
    // The cast gives null both when no dialog is open and when the open one is of another type.
    // The tests use this to ask which screen is showing.
    return dynamic_cast<Dialog*>(doc.GetOpenDialog());
}

// A logged-on session whose calling dialog shows Message and Voice.
void LogOnWithMessages(calls_test::CallSession& session) {
    ASSERT_TRUE(session.LogOn());
    session.Doc().m_nUseIm = 1;
    session.Doc().m_bVoicePage = 1;
    // Drops what logging on wrote, so that the next TakeLog holds only what the test itself
    // caused.
    session.Script().TakeLog();
}

// The document's alert sounds as short distinct samples, played into a file of
// the session's own folder by its bound alert player.
struct AlertSounds {
    // The order matters: the sample files, their paths in the document and the play file are all
    // in place before BindAlerts, so the first alert already finds them. The sample vectors are
    // member initialisers and therefore filled before this body writes them out.
    explicit AlertSounds(calls_test::CallSession& session) : folder(session.HistoryRoot()) {
        kuv::sound::StreamFormat format;
        format.rate = 8000;
        auto make = [this, &format](const char* name, const std::vector<std::int16_t>& samples) {
            EXPECT_TRUE(kuv::sound::testing::WriteBytes(
                folder + "/" + name, kuv::sound::testing::WavImage(format, samples)));
            return CString((folder + "/" + name).c_str());
        };
        CKuvClientDoc& doc = session.Doc();
        doc.m_strCallingSound = make("calling.wav", calling);
        doc.m_strBusySound = make("busy.wav", busy);
        // The last argument replaces a path that an earlier test left in the environment of the
        // process.
        setenv(kuv::sound::kEnvPlayFile, Played().c_str(), 1);
        // Both 16-bit halves at 0xFFFF mean full volume left and right. Began compares samples one
        // for one, so no lower volume from an earlier test may remain.
        waveOutSetVolume(nullptr, 0xFFFFFFFF);
        session.BindAlerts();
    }
    std::string Played() const { return folder + "/played.wav"; }
    static off_t SizeOf(const std::string& path) {
        struct stat info {};
        // A missing file has size -1, so a file that first appears while Growing waits counts as
        // growth even when it is still empty.
        return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    }
    // Whether the played file grows within a second (a sound plays).
    bool Growing() const {
        // Looks up to 20 times, 50 ms apart, and returns at the first growth. A silent line
        // therefore takes the whole second, and a playing one usually less. The wait blocks the
        // calling thread, so no message is handled meanwhile.
        const off_t before = SizeOf(Played());
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (SizeOf(Played()) > before) return true;
        }
        return false;
    }
    // Whether the played file begins with these samples.
    bool Began(const std::vector<std::int16_t>& samples) const {
        kuv::sound::WavInfo info;
        const auto played =
            kuv::sound::testing::Samples(kuv::sound::testing::ReadAll(Played()), &info);
        // The size is compared first because std::equal reads as many played samples as there are
        // expected ones. What follows them in the file does not matter.
        return played.size() >= samples.size() &&
               std::equal(samples.begin(), samples.end(), played.begin());
    }

    std::string folder;
    // 800 samples at the rate of 8000 are a tenth of a second in one channel. The two ramps differ
    // in their second argument, which lets Began tell the tones apart.
    std::vector<std::int16_t> calling = kuv::sound::testing::Ramp(800, 7);
    std::vector<std::int16_t> busy = kuv::sound::testing::Ramp(800, 11);
};

// ---- The outgoing call ----------------------------------------------------------

struct AnswerCase {
    const char* name;
    // Handed to NotifyAnswer as the peer's answer.
    int result;
    const char* status;  // the calling dialog's status line after the answer
    bool closeShown;     // Close in the place of Disconnect
    bool messageEnabled;
    int stateAfter;   // the line's state after the answer
    const char* box;  // the message box shown, "" for none
    bool talkOpens;   // the in-call screen replaces the calling dialog
    // When false, the status line and the buttons are not compared, because there is no calling
    // dialog left to read them from.
    bool stays;       // the calling dialog stays open
    bool busyTone;    // the busy tone follows the calling tone, else the line is quiet
};

// GoogleTest finds this overload by the argument's type and prints the name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class CallingAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The first step checks the calling dialog and delivers the peer's answer; the second looks at
// what the answer led to and then ends the call or the dialog. The steps run inside the dialog's
// modal loop, so what they see is copied into locals and compared after the loop, when the dialog
// is gone.
TEST_P(CallingAnswer, ShowsTheAnswerOfThePeer) {
    const AnswerCase& c = GetParam();
    calls_test::CallSession session;
    LogOnWithMessages(session);
    CKuvClientDoc& doc = session.Doc();
    AlertSounds sounds(session);
    // This number comes back in the box of the failed case, written as eight hex digits:
    // [0x00001234].
    session.Script().SetResult(kuv_scripted::Op::GetErrorNo, 0x1234);
    doc.SendCallTo("Bob", "sip:bob@h");
    int call = 0;
    std::string status;
    bool closeShown = false;
    bool disconnectShown = true;
    bool messageEnabled = true;
    bool talkOpen = false;
    bool playing = false;
    int stateAfter = 0;
    const auto ran = RunSteps(session, {[&](CKuvClientDoc& d) {
                                            auto* calling = Open<CKuvCallingDialog>(d);
                                            ASSERT_NE(calling, nullptr);
                                            EXPECT_EQ(calling->m_strStatus.str(), "Calling ...");
                                            EXPECT_EQ(calling->m_strName.str(), "Bob");
                                            EXPECT_TRUE(Visible(calling->m_btnDisconnect));
                                            EXPECT_FALSE(Visible(calling->m_btnClose));
                                            EXPECT_TRUE(sounds.Growing()) << "the calling tone";
                                            // The number of the call is known only now that it has
                                            // been placed, and the second step needs it again to
                                            // end the call.
                                            call = session.Script().LastCreatedCall();
                                            session.Script().NotifyAnswer(call, c.result);
                                        },
                                        [&](CKuvClientDoc& d) {
                                            // Read before anything else in this step, because
                                            // Disconnect and Close below move the line on to
                                            // another state.
                                            stateAfter = d.GetCallState();
                                            playing = sounds.Growing();
                                            if (auto* talk = Open<CKuvTalkDialog>(d)) {
                                                talkOpen = true;
                                                EXPECT_EQ(talk->m_nState, 5);
                                                // Disconnect asks for the end and the scripted
                                                // control confirms it. With that the line returns to
                                                // state 2 and the in-call screen closes by itself,
                                                // which the checks on forced and on the state rely
                                                // on.
                                                d.Disconnect();
                                                session.Script().NotifyCallEnd(call, 1);
                                                return;
                                            }
                                            auto* calling = Open<CKuvCallingDialog>(d);
                                            // In the failed case the dialog has already closed.
                                            // The locals keep their starting values, and stays is
                                            // false, so they are not compared.
                                            if (calling == nullptr) return;
                                            status = calling->m_strStatus.str();
                                            closeShown = Visible(calling->m_btnClose);
                                            disconnectShown = Visible(calling->m_btnDisconnect);
                                            messageEnabled = Enabled(calling->m_btnMessage);
                                            // Message and Voice are refused while disabled.
                                            Command(d, 32929);
                                            Command(d, 32930);
                                            // Close ends the operation; the waiting line ends the
                                            // dialog.
                                            if (closeShown) Click(calling, IDC_BUTTON_CLOSE);
                                        }});
    // Without this check a step that never ran would leave the starting values in the locals, and
    // some comparisons could pass on those alone.
    EXPECT_EQ(ran.ran, 2);
    EXPECT_EQ(talkOpen, c.talkOpens);
    EXPECT_EQ(stateAfter, c.stateAfter);
    if (c.stays) {
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(closeShown, c.closeShown);
        // The two buttons share one place, so exactly one of them shows.
        EXPECT_EQ(disconnectShown, !c.closeShown);
        EXPECT_EQ(messageEnabled, c.messageEnabled);
    }
    // Holds for every row but the failed one, whose line is in state 1 after the answer because it
    // logs on again.
    if (c.closeShown || c.talkOpens) {
        EXPECT_FALSE(ran.forced) << "the dialog ended by itself";
        EXPECT_EQ(doc.GetCallState(), 2);
    }
    const auto& boxes = session.App().boxes;
    if (*c.box == '\0') {
        // The streamed front() is evaluated only when the expectation fails, and then there is at
        // least one box.
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else {
        // Has compares whole strings, so the number before the colon and the line break belong to
        // the expected text.
        EXPECT_TRUE(Has(boxes, c.box)) << (boxes.empty() ? "no box" : boxes.front());
    }
    EXPECT_EQ(playing, c.busyTone) << "a sound still played after the answer";
    // The play file starts afresh with each sound, so its beginning tells which tone came last. In
    // the busy case it must be the ramp made with 11, in the others still the one made with 7.
    EXPECT_TRUE(sounds.Began(c.busyTone ? sounds.busy : sounds.calling))
        << (c.busyTone ? "the busy tone" : "the calling tone") << " was the last sound";
    // Neither Message nor Voice started an operation.
    for (const std::string& line : session.Script().TakeLog())
        EXPECT_EQ(line.find("SendIM"), std::string::npos) << line;
}

// Reading the busy row: answer 3 puts the line into state 9 with "The line is busy", Close takes
// the place of Disconnect, Message stays enabled and the busy tone plays. The step then clicks
// Close, and the line ends in state 2.
INSTANTIATE_TEST_SUITE_P(
    Results, CallingAnswer,
    ::testing::Values(
        AnswerCase{"answered", 1, "", false, true, 5, "", true, false, false},
        AnswerCase{"tied_up", 2, "Tied up now", true, true, 9, "", false, true, false},
        AnswerCase{"busy", 3, "The line is busy", true, true, 9, "", false, true, true},
        AnswerCase{"not_found", 4, "Not found", true, false, 9, "", false, true, false},
        // The box's RESTART logs on again and closes the dialog.
        AnswerCase{"failed", 5, "", false, true, 1, "16:Failed to send\r\n[0x00001234]", false,
                   false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The click sends only the cancel request. The dialog stays until NotifyCallEnd brings the line
// back to state 2, and that change closes it, so forced must remain false.
TEST(CallingDialog, HangingUpCancelsAndTheWaitingLineEndsTheDialog) {
    calls_test::CallSession session;
    LogOnWithMessages(session);
    CKuvClientDoc& doc = session.Doc();
    doc.SendCallTo("Bob", "sip:bob@h");
    std::vector<std::string> log;
    const auto ran =
        RunSteps(session, {[&](CKuvClientDoc& d) {
                     Click(d.GetOpenDialog(), IDC_BUTTON_DISCONNECT);
                     // Covers everything since the log-on, the placing of the call included, so
                     // the check below searches for the one cancel line instead of comparing the
                     // whole log.
                     log = session.Script().TakeLog();
                     EXPECT_TRUE(d.HasDialogWindow()) << "open until the state changes";
                     session.Script().NotifyCallEnd(session.Script().LastCreatedCall(), 1);
                 }});
    EXPECT_EQ(ran.ran, 1);
    EXPECT_FALSE(ran.forced);
    EXPECT_TRUE(Has(log, "c1.CallCancel")) << ::testing::PrintToString(log);
    EXPECT_EQ(doc.GetCallState(), 2);
}

TEST(CallingDialog, OneShorterWithoutMessagesAndTheNameWithoutItsQuotes) {
    calls_test::CallSession session;
    // Logs on without LogOnWithMessages, so neither messages nor the voice page is switched on.
    // The dialog then shows neither button and its client area is 22 + 5 * 20 = 122 high.
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    doc.m_nPermitDquote = 1;
    doc.SendCallTo("\"Bob: the boss\"", "sip:bob@h");
    CRect client;
    std::string name;
    bool messageShown = true;
    // The only step leaves the call unanswered, so RunSteps ends the dialog itself. That is
    // expected here and its result is not looked at.
    RunSteps(session, {[&](CKuvClientDoc& d) {
                 auto* calling = Open<CKuvCallingDialog>(d);
                 ASSERT_NE(calling, nullptr);
                 // Size and visibility have to be read while the window exists; after RunSteps it
                 // is gone.
                 calling->GetClientRect(&client);
                 messageShown = Visible(calling->m_btnMessage) || Visible(calling->m_btnVoice);
                 // Only the enclosing quotes are taken off for display; the colon inside the name
                 // stays.
                 name = KuvShownPeerName(&d, calling->m_strName).str();
             }});
    EXPECT_EQ(client.Height(), 22 + 5 * 20);
    EXPECT_FALSE(messageShown);
    EXPECT_EQ(name, "Bob: the boss");
}

TEST(CallingDialog, ARefusedCallStillRecordsTheOutgoingEntry) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    // A result of 0 from Call is a refusal. The error number 4660 is 0x1234, which the box shows
    // as [0x00001234].
    session.Script().SetResult(kuv_scripted::Op::Call, 0);
    session.Script().SetResult(kuv_scripted::Op::GetErrorNo, 4660);
    doc.SendCallTo("Bob", "sip:bob@h");
    // No dialog opens for a refused call, and the first step of RunSteps would wait for one until
    // its bound. Settle just pumps the queue.
    Settle(session);
    EXPECT_EQ(doc.m_sentHistory.GetCount(), 1);
    EXPECT_TRUE(Has(session.App().boxes, "64:Failed to send\r\n[0x00001234]"))
        << ::testing::PrintToString(session.App().boxes);
    EXPECT_FALSE(doc.HasDialogWindow());
}

// ---- The incoming call ----------------------------------------------------------

TEST(ReceiveDialog, AnswerRecordsTheCallAndTheInCallScreenReplacesIt) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    // The number returned here names the call in the notifications below. The dialog itself opens
    // while the session is pumped, and the first step waits for it.
    const int call = session.Script().OfferCall("sip:bob@h", "Bob");
    std::vector<std::string> log;
    bool talkOpened = false;
    const auto ran = RunSteps(
        session, {[&](CKuvClientDoc& d) {
                      auto* receive = Open<CKuvReceiveDialog>(d);
                      ASSERT_NE(receive, nullptr);
                      EXPECT_EQ(receive->m_strStatus.str(), "From receiving : 0 min. 0 sec.");
                      // Drops what the offer wrote, so that the log taken after the command shows
                      // the answer alone.
                      session.Script().TakeLog();
                      Command(d, ID_CLICK);  // CLICK answers while Answer shows
                      log = session.Script().TakeLog();
                      EXPECT_TRUE(d.HasDialogWindow()) << "open until the call connects";
                      session.Script().NotifyAnswer(call, 1);
                  },
                  [&](CKuvClientDoc& d) {
                      // NotifyAnswer in the step before connected the line, and by now the
                      // receiving dialog has given way to the in-call screen. Ending the call here
                      // closes that screen too.
                      talkOpened = Open<CKuvTalkDialog>(d) != nullptr;
                      session.Script().NotifyCallEnd(call, 1);
                  }});
    EXPECT_EQ(ran.ran, 2);
    EXPECT_FALSE(ran.forced);
    // The logged line goes on with the arguments of CallAnswer, so only its beginning is compared.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("c1.CallAnswer", 0) == 0;
    })) << ::testing::PrintToString(log);
    EXPECT_TRUE(talkOpened);
    EXPECT_EQ(doc.m_receivedHistory.GetCount(), 1);
    EXPECT_EQ(doc.GetCallState(), 2);
}

// Unlike hanging up an outgoing call, a rejection closes the dialog without any notification from
// the control: the single step only clicks, and forced must still be false.
TEST(ReceiveDialog, RejectRecordsTheCallAndEndsTheDialog) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    session.Script().OfferCall("sip:bob@h", "Bob");
    std::vector<std::string> log;
    const auto ran = RunSteps(session, {[&](CKuvClientDoc& d) {
                                  session.Script().TakeLog();
                                  Click(d.GetOpenDialog(), IDC_BUTTON_REJECT);
                                  log = session.Script().TakeLog();
                              }});
    EXPECT_EQ(ran.ran, 1);
    EXPECT_FALSE(ran.forced);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(doc.m_receivedHistory.GetCount(), 1);
}

// The caller hangs up in the first step. The second examines the notice that remains, tries to
// close it and to answer, then calls back. The third ends the new call, so both histories hold one
// entry at the end.
TEST(ReceiveDialog, ACallerWhoHangsUpLeavesAMissedCallThatADialogCloseDoesNotClose) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    const int call = session.Script().OfferCall("sip:bob@h", "Bob");
    std::string title;
    std::string status;
    std::string expectedStatus;
    bool stillOpen = false;
    std::vector<std::string> log;
    const auto ran = RunSteps(
        session, {[&](CKuvClientDoc& d) { session.Script().NotifyCallEnd(call, 1); },
                  [&](CKuvClientDoc& d) {
                      auto* receive = Open<CKuvReceiveDialog>(d);
                      ASSERT_NE(receive, nullptr) << "still open after the waiting line";
                      CString text;
                      receive->GetWindowText(text);
                      title = text.str();
                      status = receive->m_strStatus.str();
                      // The expected text is built from the dialog's own start time, so the test
                      // does not depend on the clock. Month, day and hour are padded with a blank
                      // and minutes with a zero: month 3 gives " 3", minute 7 gives "07".
                      const COleDateTime& t = receive->m_startTime;
                      CString expected;
                      expected.Format("%04d/%2d/%2d %2d:%02d", t.GetYear(), t.GetMonth(),
                                      t.GetDay(), t.GetHour(), t.GetMinute());
                      expectedStatus = expected.str();
                      EXPECT_TRUE(receive->m_bMissed);
                      EXPECT_FALSE(Visible(receive->m_btnAnswer));
                      EXPECT_FALSE(Visible(receive->m_btnReject));
                      EXPECT_TRUE(Visible(receive->m_btnCallBack));
                      EXPECT_TRUE(Visible(receive->m_btnClose));
                      EXPECT_EQ(receive->m_background, d.Colours()[3]);
                      receive->SendMessage(WM_KUV_DLGCLOSE, 0, 0);
                      // SendMessage returns after the request has been handled, and ContinueModal
                      // turns FALSE once a dialog is told to end. TRUE at this point means that
                      // the request had no effect.
                      stillOpen = receive->ContinueModal() != FALSE;
                      // CLICK no longer answers.
                      session.Script().TakeLog();
                      Command(d, ID_CLICK);
                      log = session.Script().TakeLog();
                      // Call back calls the caller.
                      Click(receive, IDC_BUTTON_CALLBACK);
                  },
                  [&](CKuvClientDoc& d) {
                      EXPECT_NE(Open<CKuvCallingDialog>(d), nullptr) << "the call back is placed";
                      // The last created call is now the call back, not the offered one, which
                      // ended in the first step.
                      session.Script().NotifyCallEnd(session.Script().LastCreatedCall(), 1);
                  }});
    EXPECT_EQ(ran.ran, 3);
    EXPECT_FALSE(ran.forced);
    EXPECT_EQ(title, "Missed call");
    EXPECT_EQ(status, expectedStatus);
    EXPECT_TRUE(stillOpen) << "the missed-call notice ignores the dialog-close request";
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    EXPECT_EQ(doc.m_receivedHistory.GetCount(), 1) << "the missed call";
    EXPECT_EQ(doc.m_sentHistory.GetCount(), 1) << "the call back";
}

TEST(ReceiveDialog, CountsTheRingingTime) {
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    session.Script().OfferCall("sip:bob@h", "Bob");
    std::string status;
    RunSteps(session, {[&](CKuvClientDoc& d) {
                 auto* receive = Open<CKuvReceiveDialog>(d);
                 ASSERT_NE(receive, nullptr);
                 // Moving the start back by 65 seconds and sending the timer message by hand saves
                 // the wait: 65 seconds are shown as 1 min. 5 sec.
                 receive->m_startTime -= COleDateTimeSpan(0, 0, 1, 5);
                 receive->SendMessage(WM_TIMER, CKuvReceiveDialog::kTimerId, 0);
                 status = receive->m_strStatus.str();
             }});
    EXPECT_EQ(status, "From receiving : 1 min. 5 sec.");
}

struct AutoCase {
    const char* name;
    int autoReject;
    int autoAnswer;
    // The beginning of the expected log line, compared from its first character.
    const char* operation;  // the call's operation that follows
};

void PrintTo(const AutoCase& c, std::ostream* os) {
    *os << c.name;
}

class AutomaticReceive : public ::testing::TestWithParam<AutoCase> {};

// No step driver is needed because no dialog may open. The test pumps the session and looks at the
// log and the history afterwards.
TEST_P(AutomaticReceive, HandlesTheCallWithoutADialog) {
    const AutoCase& c = GetParam();
    calls_test::CallSession session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    doc.m_nAutoReject = c.autoReject;
    doc.m_nUseAutoRecieve = c.autoAnswer;
    session.Script().OfferCall("sip:bob@h", "Bob");
    // Drops what the offer wrote. The automatic answer or rejection is sent while the session is
    // pumped, so it is not lost here.
    session.Script().TakeLog();
    bool dialogSeen = false;
    for (int i = 0; i < 6; ++i) {
        session.Pump();
        // Looked at after each turn and kept, so a dialog that opens in one turn and closes in a
        // later one is still noticed.
        dialogSeen = dialogSeen || doc.HasDialogWindow();
    }
    const std::vector<std::string> log = session.Script().TakeLog();
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.rfind(c.operation, 0) == 0;
    })) << ::testing::PrintToString(log);
    // A call handled automatically is recorded just like one handled by a button.
    EXPECT_EQ(doc.m_receivedHistory.GetCount(), 1);
}

// A rejection goes out through CallAnswer as well, so the three rows expect the same beginning and
// leave the arguments uncompared. The second row switches both modes on.
INSTANTIATE_TEST_SUITE_P(Modes, AutomaticReceive,
                         ::testing::Values(AutoCase{"auto_reject", 1, 0, "c1.CallAnswer("},
                                           AutoCase{"auto_reject_wins", 1, 1, "c1.CallAnswer("},
                                           AutoCase{"auto_answer", 0, 1, "c1.CallAnswer("}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
