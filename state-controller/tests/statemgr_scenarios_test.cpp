// Roads through several states, log-on again after failures, text messages and the
// controller's shut-down, each checked against the control's log and ledger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_ui_notify.h"
#include "statemgr_paths.h"

namespace statemgr_test {
namespace {

// This value also serves as a bound. UiCodes takes a record for one meant for the client when its
// code is not greater than this, so the control's own codes, such as -1003, have to lie above it
// and the client codes at or below it.
constexpr int SC = KUVUI_CODE_STATE_CHANGED;

// Keeps the order of arrival and does not merge repeats. Comparing the result with {10} therefore
// also proves that no state was passed through on the way, and an empty result means that no state
// change was reported.
std::vector<int> StatesOf(const std::vector<Seen>& seen) {
    std::vector<int> states;
    for (const Seen& s : seen) {
        if (s.code == SC) {
            states.push_back(s.stateId);
        }
    }
    return states;
}

// Drops the control's own notifications, which go through the same window and so turn up in the
// same list, and leaves the client's records in their order.
std::vector<int> UiCodes(const std::vector<Seen>& seen) {
    std::vector<int> codes;
    for (const Seen& s : seen) {
        if (s.code <= SC) {
            codes.push_back(s.code);
        }
    }
    return codes;
}

// Call it after the controller is destroyed, because a call that a living state still holds would
// count as live. Ids run from 1 to MadeControls, and Deletions takes the ids of calls and messages
// alike: a count of 0 is a leak, a count of 2 a double release. Each rule violation the script
// recorded becomes a failure of its own.
void ExpectAllDeletedOnce(kuv_scripted::IScript& script) {
    EXPECT_EQ(script.LiveControls(), 0);
    for (int id = 1; id <= script.MadeControls(); ++id) {
        EXPECT_EQ(script.Deletions(id), 1) << "control " << id;
    }
    for (const std::string& v : script.Violations()) {
        ADD_FAILURE() << v;
    }
}

// Builds the name a call has in the script's log, so C(1) + ".Unhold" gives "c1.Unhold".
std::string C(int id) {
    return "c" + std::to_string(id);
}
// The same for a text message: M(3) gives "m3".
std::string M(int id) {
    return "m" + std::to_string(id);
}

// ---- a second call and the transfer ------------------------------------------------

TEST(statemgr_scenario, ConsultationCallThenTransfer) {
    Harness h;
    // Reach drives the line to the start state and returns the ids of the calls made on the way;
    // here that is the call now on hold.
    Calls calls = Reach(h, Start::S7);
    ASSERT_EQ(h.State(), 7);
    auto& script = h.Script();

    ASSERT_TRUE(h.Mgr().Call(kSecondUri, kSecondName, 3));
    // Reach knew of one call, so the id of the second has to be fetched from the script before
    // notifications can name it.
    calls.second = script.LastCreatedCall();
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{10});
    script.NotifyAnswer(calls.second, 1);
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{11});

    // Taking the log empties it, so the check below sees what Transfer itself caused and not the
    // set-up.
    script.TakeLog();
    ASSERT_TRUE(h.Mgr().Transfer());
    EXPECT_TRUE(Contains(script.TakeLog(), C(calls.first) + ".Transfer(" + C(calls.second) + ")"));
    // The result of a transfer is reported on the second call, although the request went out on
    // the held one.
    script.NotifyTransfer(calls.second, 1);
    const std::vector<Seen> seen = h.Pump();
    // The order matters: the client hears of the transfer before it hears of the state that
    // follows from it.
    EXPECT_EQ(UiCodes(seen), (std::vector<int>{KUVUI_CODE_TRANSFERD, SC}));
    EXPECT_EQ(h.State(), 2);
    // An id of 0 means that the record names no call.
    EXPECT_EQ(seen.back().callId, 0);
    // Both calls went with state 11; the records released the notifications' ones.
    EXPECT_FALSE(script.IsAlive(calls.first));
    EXPECT_FALSE(script.IsAlive(calls.second));
    h.DestroyMgr();
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_scenario, SecondCallEndsAfterHeldCallWasResumed) {
    Harness h;
    Calls calls = Reach(h, Start::S10);
    auto& script = h.Script();
    // The arguments are the call, the other call (0 for none), the kind and the result. Kind 2
    // with result 1 is a plain resume that succeeded.
    script.NotifyUnhold(calls.first, 0, 2, 1);
    EXPECT_EQ(UiCodes(h.Pump()), std::vector<int>{KUVUI_CODE_UNHOLDED});
    // The state stays 10 because the second call is still being made. That the first call is no
    // longer on hold has to be remembered until the second one ends.
    EXPECT_EQ(h.State(), 10);

    script.TakeLog();
    script.NotifyCallEnd(calls.second, 1);
    const std::vector<Seen> seen = h.Pump();
    EXPECT_EQ(UiCodes(seen), (std::vector<int>{KUVUI_CODE_DISCONNECTED, SC}));
    // With the first call already resumed, the line goes straight to 5. Without the resume it
    // would go to 7, as the next test shows.
    EXPECT_EQ(h.State(), 5);
    EXPECT_EQ(seen.back().callId, calls.first);
    const auto log = script.TakeLog();
    // A second resume request for a call that already talks must not go out.
    EXPECT_FALSE(Contains(log, C(calls.first) + ".Unhold"));
    EXPECT_TRUE(Contains(log, C(calls.second) + ".deleted"));
    h.DestroyMgr();
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_scenario, SecondCallEndsWhileHeldCallStillHeld) {
    Harness h;
    Calls calls = Reach(h, Start::S10);
    auto& script = h.Script();
    script.TakeLog();
    // Unlike in the test before, no resume was reported, so the first call is still on hold when
    // the second one ends.
    script.NotifyCallEnd(calls.second, 1);
    const std::vector<Seen> seen = h.Pump();
    EXPECT_EQ(UiCodes(seen), (std::vector<int>{KUVUI_CODE_DISCONNECTED, SC}));
    EXPECT_EQ(h.State(), 7);
    EXPECT_EQ(seen.back().callId, calls.first);
    const auto log = script.TakeLog();
    // The held call is resumed by the new holding state, after the old state went.
    const int deleted = IndexOf(log, "DestroyKuvCall(" + C(calls.second) + ")");
    const int resumed = IndexOf(log, C(calls.first) + ".Unhold");
    // Both positions are checked for presence first, since a missing deletion with a negative
    // index would satisfy the order check below by accident.
    ASSERT_GE(deleted, 0);
    ASSERT_GE(resumed, 0);
    EXPECT_LT(deleted, resumed);

    // The resume completes: the line is connected to the first call again.
    script.NotifyUnhold(calls.first, 0, 2, 1);
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{5});
    h.DestroyMgr();
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_scenario, UserActionCancelInOperatingWithHolding) {
    // State 12 can be reached with the held call alone or with a second call beside it, and
    // cancelling has to lead back to 7 from both.
    for (const Start start : {Start::S12, Start::S12Second}) {
        SCOPED_TRACE(StartName(start));
        Harness h;
        Calls calls = Reach(h, start);
        auto& script = h.Script();
        ASSERT_EQ(h.State(), 12);
        script.TakeLog();
        ASSERT_TRUE(h.Mgr().UserActionCancel());
        // The log can be read before the pump because the action calls the control directly; what
        // waits in the queue is the report to the client.
        const auto log = script.TakeLog();
        EXPECT_TRUE(Contains(log, C(calls.first) + ".Unhold"));
        // Where the start state has no second call its id is 0, and there is no release to put in
        // order.
        if (calls.second != 0) {
            EXPECT_LT(IndexOf(log, "DestroyKuvCall(" + C(calls.second) + ")"),
                      IndexOf(log, C(calls.first) + ".Unhold"));
        }
        const std::vector<Seen> seen = h.Pump();
        EXPECT_EQ(UiCodes(seen), std::vector<int>{SC});
        EXPECT_EQ(h.State(), 7);
        EXPECT_EQ(seen.back().callId, calls.first);
        h.DestroyMgr();
        ExpectAllDeletedOnce(script);
    }
}

// ---- log-on again ----------------------------------------------------------------------

TEST(statemgr_wait_force, InNotInitialisedChangesNothing) {
    Harness h;
    h.Script().TakeLog();
    // With nothing to end and nothing to log on again this counts as success, but it must leave no
    // trace: no record, no call to the control and the same state.
    EXPECT_TRUE(h.Mgr().WaitForce());
    EXPECT_TRUE(h.Pump().empty());
    EXPECT_TRUE(h.Script().TakeLog().empty());
    EXPECT_EQ(h.State(), 13);
}

TEST(statemgr_wait_force, InInitialisingEndsTheControl) {
    Harness h;
    Reach(h, Start::S1);
    h.Script().TakeLog();
    EXPECT_TRUE(h.Mgr().WaitForce());
    // From state 1 the line stops at 13. No new log-on follows, unlike from state 2 in the next
    // test.
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{13});
    EXPECT_EQ(h.Script().TakeLog(), std::vector<std::string>{"EndSipControl"});
}

TEST(statemgr_wait_force, InWaitingLogsOnAgainWithStoredTexts) {
    Harness h;
    Reach(h, Start::S2);
    h.Script().TakeLog();
    EXPECT_TRUE(h.Mgr().WaitForce());
    // Both changes are reported, 13 for the ended control and 1 for the new registration, although
    // a single action caused them.
    EXPECT_EQ(StatesOf(h.Pump()), (std::vector<int>{13, 1}));
    EXPECT_EQ(h.Script().TakeLog(),
              (std::vector<std::string>{"EndSipControl", "InitSipControl",
                                        "RegisterUser(alice,secret,sip:alice@127.0.0.1,Alice)"}));
}

TEST(statemgr_wait_force, FailedRegistrationStartIsReportedAndEndsTheControl) {
    Harness h;
    Reach(h, Start::S2);
    // A result of 0 makes the script refuse the registration, so the log-on breaks off after the
    // control was initialised again.
    h.Script().SetResult(kuv_scripted::Op::RegisterUser, 0);
    h.Script().TakeLog();
    EXPECT_FALSE(h.Mgr().WaitForce());
    // State 1 is missing from the list because it is entered after the registration was accepted
    // for sending, which did not happen here.
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{13});
    const auto log = h.Script().TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "EndSipControl");
    // The control was not left initialised: the next log-on starts it afresh.
    h.Script().ResetResults();
    EXPECT_TRUE(h.Mgr().Init(kUserUri, kUserName, kUserPassword, kUserId));
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{1});
    EXPECT_EQ(h.Script().TakeLog().front(), "InitSipControl");
}

TEST(statemgr_wait_force, InAStateWithACallReleasesItFirst) {
    Harness h;
    Calls calls = Reach(h, Start::S5);
    h.Script().TakeLog();
    EXPECT_TRUE(h.Mgr().WaitForce());
    // The way leads through waiting: entering 2 releases the call, and the control is ended and
    // started again after that.
    EXPECT_EQ(StatesOf(h.Pump()), (std::vector<int>{2, 13, 1}));
    const auto log = h.Script().TakeLog();
    EXPECT_LT(IndexOf(log, C(calls.first) + ".deleted"), IndexOf(log, "EndSipControl"));
    EXPECT_TRUE(Contains(log, "RegisterUser(alice,secret,sip:alice@127.0.0.1,Alice)"));
    h.DestroyMgr();
    ExpectAllDeletedOnce(h.Script());
}

TEST(statemgr_wait_force, WithHeldAndSecondCallReleasesBoth) {
    Harness h;
    // State 11 holds two calls, the held one and the connected one, and the same way through
    // waiting has to let both go.
    Calls calls = Reach(h, Start::S11);
    h.Script().TakeLog();
    EXPECT_TRUE(h.Mgr().WaitForce());
    EXPECT_EQ(StatesOf(h.Pump()), (std::vector<int>{2, 13, 1}));
    EXPECT_FALSE(h.Script().IsAlive(calls.first));
    EXPECT_FALSE(h.Script().IsAlive(calls.second));
}

TEST(statemgr_wait_force, WithoutStoredCredentialsStopsNotInitialised) {
    Harness h;
    Reach(h, Start::S1);
    // The log-on's registration fails, which clears what it stored; a success reported
    // afterwards brings the line to waiting without them.
    h.Script().NotifyRegister(5);
    h.Script().NotifyRegister(1);
    h.Pump();
    ASSERT_EQ(h.State(), 2);
    EXPECT_STREQ(h.Mgr().GetUserSipURi(), "");
    EXPECT_STREQ(h.Mgr().GetUserNameA(), "");
    // State 2 alone is not enough to act. With the stored texts gone, the actions that need them
    // are refused, though the same call is accepted after a normal log-on.
    EXPECT_FALSE(h.Mgr().Call(kPeerUri, kPeerName, 3));
    EXPECT_FALSE(h.Mgr().DeleteUser());
    EXPECT_FALSE(h.Mgr().MoveCallAfterState(kCommandA));
    h.Script().TakeLog();
    // The control is ended first, and the log-on then fails for want of credentials, so the line
    // rests in 13 and no registration is sent.
    EXPECT_FALSE(h.Mgr().WaitForce());
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{13});
    EXPECT_EQ(h.Script().TakeLog(), std::vector<std::string>{"EndSipControl"});
}

// The SIP control reports a registration lost while the line waits once, then registers
// again by itself: meanwhile the line shows that it registers, and afterwards it acts
// with the credentials of the log-on, which were kept.
TEST(statemgr_log_on, LostRegistrationShowsRegisteringUntilItIsBack) {
    Harness h;
    Reach(h, Start::S2);
    h.Script().TakeLog();
    // The same failure that clears the stored texts in state 1 must keep them here, because the
    // line was already waiting when it came.
    h.Script().NotifyRegister(5);
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{1});
    EXPECT_STREQ(h.Mgr().GetUserSipURi(), kUserUri);
    EXPECT_FALSE(h.Mgr().Isloggedin());
    h.Script().NotifyRegister(1);
    const std::vector<Seen> back = h.Pump();
    EXPECT_EQ(UiCodes(back), (std::vector<int>{KUVUI_CODE_REGISTERD, SC}));
    EXPECT_EQ(StatesOf(back), std::vector<int>{2});
    // Nothing was asked of the SIP control meanwhile.
    EXPECT_TRUE(h.Script().TakeLog().empty());
    // A call that is accepted proves more than the state number does: the credentials are still
    // there to be used.
    EXPECT_TRUE(h.Mgr().Call(kPeerUri, kPeerName, 3));
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{3});
}

TEST(statemgr_wait_force, KeepsLongTextsWhole) {
    Harness h;
    // The four texts have 314, 280, 270 and 260 characters, all beyond 255, so a buffer of 256
    // bytes anywhere on the way would cut them and fail the comparison.
    const std::string uri = "sip:" + std::string(300, 'u') + "@127.0.0.1";
    const std::string name(280, 'n');
    const std::string password(270, 'p');
    const std::string id(260, 'i');
    ASSERT_TRUE(h.Mgr().Init(uri.c_str(), name.c_str(), password.c_str(), id.c_str()));
    h.Pump();
    h.Script().NotifyRegister(1);
    h.Pump();
    EXPECT_EQ(std::string(h.Mgr().GetUserSipURi()), uri);
    h.Script().TakeLog();
    EXPECT_TRUE(h.Mgr().WaitForce());
    // The order changes on the way: Init takes address, name, password and id, while the control
    // is given id, password, address and name.
    EXPECT_TRUE(Contains(h.Script().TakeLog(),
                         "RegisterUser(" + id + "," + password + "," + uri + "," + name + ")"));
    EXPECT_EQ(std::string(h.Mgr().GetUserNameA()), name);
}

TEST(statemgr_log_on, EmptyDisplayNameStillLetsTheLineAct) {
    Harness h;
    // The name is the one text that is empty here, so this shows that a missing display name is
    // not taken for missing credentials.
    ASSERT_TRUE(h.Mgr().Init(kUserUri, "", kUserPassword, kUserId));
    h.Pump();
    h.Script().NotifyRegister(1);
    h.Pump();
    ASSERT_EQ(h.State(), 2);
    EXPECT_TRUE(h.Mgr().Call(kPeerUri, kPeerName, 3));
    EXPECT_EQ(StatesOf(h.Pump()), std::vector<int>{3});
}

TEST(statemgr_log_on, UnregistrationClearsTheStoredTexts) {
    Harness h;
    Reach(h, Start::S2);
    ASSERT_TRUE(h.Mgr().DeleteUser());
    // Takes the record of the change to state 1 out of the queue, so that the check below sees the
    // unregistration report alone.
    h.Pump();
    h.Script().NotifyUnregister(1);
    EXPECT_EQ(UiCodes(h.Pump()), std::vector<int>{KUVUI_CODE_UNREGISTERD});
    EXPECT_STREQ(h.Mgr().GetUserSipURi(), "");
    EXPECT_EQ(h.State(), 1);
}

// ---- the notification map --------------------------------------------------------------

TEST(statemgr_map, AnswerWithAnUnknownResultIsClaimedAndReachesNoState) {
    // The tables use the results 1 to 5; these two lie just outside that range on either side.
    for (const int result : {0, 6}) {
        Harness h;
        Calls calls = Reach(h, Start::S3);
        h.Script().NotifyAnswer(calls.first, result);
        const std::vector<Seen> seen = h.Pump();
        // The single record is the control's own notification. A client record behind it would
        // make the size 2.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].code, -1003);
        EXPECT_TRUE(seen[0].claimed);
        EXPECT_EQ(h.State(), 3);
        // The one reference left is the state's own, so the notification gave back the one it
        // carried.
        EXPECT_EQ(h.Script().References(calls.first), 1);
    }
}

TEST(statemgr_map, ClaimsOnlyItsCodes) {
    Harness h;
    Reach(h, Start::S2);
    LRESULT result = 0;
    // Codes the controller has no entry for must be left to other handlers, so the answer has to
    // be false and not a silent success.
    for (const int code : {-1010, -1011, -1101, -1102, -1113}) {
        KUV_SipNotify record(h.Window(), 1000, code, nullptr, nullptr);
        AFX_NOTIFY notify{&result, &record.hdr};
        EXPECT_FALSE(h.Mgr().OnCmdMsg(1000, CN_NOTIFY(code), &notify, nullptr)) << code;
    }
    // Here the code is a known one and the control id is wrong, 1001 where the controller was set
    // up with 1000. Both have to match.
    KUV_RegisterMsg wrongId(h.Window(), 1001, 1);
    AFX_NOTIFY notify{&result, &wrongId.hdr};
    EXPECT_FALSE(h.Mgr().OnCmdMsg(1001, CN_NOTIFY(-1001), &notify, nullptr));
    EXPECT_EQ(h.State(), 2);
}

// ---- state change records --------------------------------------------------------------

TEST(statemgr_state_changed, NamedCallOutlivesTheStateThatHeldIt) {
    Harness h;
    Calls calls = Reach(h, Start::S3);
    auto& script = h.Script();
    // Both changes happen before the client handles the first record: state 9 names
    // the call and state 2 releases it meanwhile.
    ASSERT_TRUE(h.Mgr().MoveCallAfterState(kCommandA));
    ASSERT_TRUE(h.Mgr().UserActionCancel());
    // State 2 has already let the call go; what keeps it alive is the queued record of state 9
    // that names it.
    EXPECT_TRUE(script.IsAlive(calls.first));
    const std::vector<Seen> seen = h.Pump();
    ASSERT_EQ(StatesOf(seen), (std::vector<int>{9, 2}));
    EXPECT_EQ(seen[0].callId, calls.first);
    EXPECT_EQ(seen[0].afterCommand, kCommandA);
    // Handling the record gave back the last reference, and the call went with it.
    EXPECT_FALSE(script.IsAlive(calls.first));
    EXPECT_EQ(script.Deletions(calls.first), 1);
    h.DestroyMgr();
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_state_changed, RecordsInFlightAtShutDownLetTheirCallsGo) {
    Harness h;
    Calls calls = Reach(h, Start::S3);
    auto& script = h.Script();
    ASSERT_TRUE(h.Mgr().MoveCallAfterState(kCommandA));
    ASSERT_TRUE(h.Mgr().UserActionCancel());
    // The controller goes while both records still wait in the queue: the call is
    // released before the control is ended.
    script.TakeLog();
    h.DestroyMgrNow();
    // The whole log is compared, so the order is fixed as well: a call that outlived the control
    // it belongs to would fail here.
    EXPECT_EQ(script.TakeLog(),
              (std::vector<std::string>{"DestroyKuvCall(" + C(calls.first) + ")",
                                        C(calls.first) + ".deleted", "EndSipControl", "~CKuvSip"}));
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_state_changed, CreateSipControlReportsStateThirteenWithoutCall) {
    Harness h;
    ASSERT_EQ(h.Initial().size(), 1u);
    EXPECT_EQ(h.Initial()[0].code, SC);
    EXPECT_EQ(h.Initial()[0].stateId, 13);
    EXPECT_EQ(h.Initial()[0].callId, 0);
    EXPECT_EQ(h.Initial()[0].afterCommand, 0u);
}

// ---- text messages ------------------------------------------------------------------------

TEST(statemgr_messages, ReceivedMessageReachesTheClientOnce) {
    Harness h;
    Reach(h, Start::S2);
    const int im = h.Script().ReceiveIM(kPeerUri, kPeerName, "Action=NewMessage");
    const std::vector<Seen> seen = h.Pump();
    EXPECT_EQ(UiCodes(seen), std::vector<int>{KUVUI_CODE_IM_RECEIVED});
    // An EXPECT does not stop the test, so this guard is needed before back(), which must not be
    // called on an empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().text, "Action=NewMessage");
    EXPECT_EQ(seen.back().callId, im);
    EXPECT_FALSE(h.Script().IsAlive(im));
    EXPECT_EQ(h.Script().Deletions(im), 1);
}

TEST(statemgr_messages, StatesWithoutLogOnDropReceivedMessages) {
    for (const Start start : {Start::S13Ended, Start::S1}) {
        SCOPED_TRACE(StartName(start));
        Harness h;
        Reach(h, start);
        const int im = h.Script().ReceiveIM(kPeerUri, kPeerName, "hello");
        EXPECT_TRUE(UiCodes(h.Pump()).empty());
        // Dropping the message still means releasing it, exactly once; the client hears nothing of
        // it.
        EXPECT_FALSE(h.Script().IsAlive(im));
        EXPECT_EQ(h.Script().Deletions(im), 1);
    }
}

TEST(statemgr_messages, SendResultReleasesOnlyItsPendingMessage) {
    Harness h;
    Reach(h, Start::S2);
    auto& script = h.Script();
    ASSERT_TRUE(h.Mgr().SendIM(kPeerUri, kPeerName, "one"));
    const int first = script.LastCreatedIM();
    ASSERT_TRUE(h.Mgr().SendIM(kPeerUri, kPeerName, "two"));
    const int second = script.LastCreatedIM();
    // The later message is answered first, so a controller that released its oldest pending
    // message instead of the named one would be caught.
    script.NotifyIMSent(second, 1);
    const std::vector<Seen> seen = h.Pump();
    EXPECT_EQ(UiCodes(seen), std::vector<int>{KUVUI_CODE_IM_SENDED});
    EXPECT_EQ(seen.back().result, 1);
    EXPECT_FALSE(script.IsAlive(second));
    EXPECT_EQ(script.References(first), 1);

    // A result for a message that is not pending posts nothing.
    const int stray = script.MakePeerIM(kPeerUri, kPeerName);
    script.NotifyIMSent(stray, 1);
    EXPECT_TRUE(UiCodes(h.Pump()).empty());
    EXPECT_EQ(script.References(first), 1);
    EXPECT_EQ(script.References(stray), 1);
    // The test made this message itself and the controller left it alone, so it has to be released
    // here for the final count to come out.
    script.Sip()->DestroyKuvIM(script.IMOf(stray));
    h.DestroyMgr();
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_messages, SendResultInInitialisingReleasesThePendingMessageSilently) {
    Harness h;
    Reach(h, Start::S2);
    auto& script = h.Script();
    ASSERT_TRUE(h.Mgr().SendIM(kPeerUri, kPeerName, "bye"));
    const int im = script.LastCreatedIM();
    // The line leaves waiting while the message is still on its way, so the result arrives in a
    // state that tells the client nothing about it.
    ASSERT_TRUE(h.Mgr().DeleteUser());
    h.Pump();
    ASSERT_EQ(h.State(), 1);
    script.NotifyIMSent(im, 1);
    EXPECT_TRUE(UiCodes(h.Pump()).empty());
    EXPECT_FALSE(script.IsAlive(im));
}

// ---- shut-down ------------------------------------------------------------------------------

TEST(statemgr_shut_down, ReleasesStateThenPendingMessagesThenEndsTheControl) {
    Harness h;
    Calls calls = Reach(h, Start::S5);
    auto& script = h.Script();
    ASSERT_TRUE(h.Mgr().SendIM(kPeerUri, kPeerName, "one"));
    const int first = script.LastCreatedIM();
    ASSERT_TRUE(h.Mgr().SendIM(kPeerUri, kPeerName, "two"));
    const int second = script.LastCreatedIM();
    h.Pump();
    script.TakeLog();
    h.DestroyMgr();
    // Messages go in the order they were sent, after the state's call and before the control is
    // ended.
    EXPECT_EQ(script.TakeLog(), (std::vector<std::string>{
                                    "DestroyKuvCall(" + C(calls.first) + ")",
                                    C(calls.first) + ".deleted", "DestroyKuvIM(" + M(first) + ")",
                                    M(first) + ".deleted", "DestroyKuvIM(" + M(second) + ")",
                                    M(second) + ".deleted", "EndSipControl", "~CKuvSip"}));
    EXPECT_TRUE(script.SipDeleted());
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_shut_down, LateReportFindsThePosterAndNoWindow) {
    Harness h;
    Reach(h, Start::S2);
    h.Script().SetLateUnregisterOnDelete(true);
    // The window goes before the controller, so the report the control makes while it is being
    // deleted has nowhere to go and yields 0. With the window alive, the next test gets 1.
    h.DestroyWindow();
    h.DestroyMgr();
    EXPECT_EQ(h.Script().LateUnregisterResult(), 0);
}

TEST(statemgr_shut_down, LateReportWhileTheWindowLivesIsPosted) {
    Harness h;
    Reach(h, Start::S2);
    h.Script().SetLateUnregisterOnDelete(true);
    h.DestroyMgr();
    EXPECT_EQ(h.Script().LateUnregisterResult(), 1);
}

TEST(statemgr_shut_down, RecordsThatCannotBePostedAreReleasedAtOnce) {
    Harness h;
    Reach(h, Start::S2);
    auto& script = h.Script();
    h.DestroyWindow();
    // Actions do not depend on the window: the call is made although its report cannot be
    // delivered.
    ASSERT_TRUE(h.Mgr().Call(kPeerUri, kPeerName, 3));
    const int call = script.LastCreatedCall();
    // The report of state 3 named the call but never reached a window: it does not
    // keep the call alive once state 3 lets it go.
    ASSERT_TRUE(h.Mgr().ToWait());
    EXPECT_FALSE(script.IsAlive(call));
    EXPECT_EQ(script.Deletions(call), 1);
    h.DestroyMgr();
    ExpectAllDeletedOnce(script);
}

TEST(statemgr_shut_down, MissingLibraryLeavesAControllerThatRefusesEverything) {
    for (const char* name : {"KuvNoSuchLibrary.dll", "KuvStateMgr.dll"}) {
        SCOPED_TRACE(name);
        Harness h;
        // A second controller beside the harness's own, using the same window, so that the failed
        // load can be tried from a fresh object.
        CKuvStateMgr mgr;
        EXPECT_FALSE(mgr.CreateSipControl(h.Window(), 1000, name));
        EXPECT_EQ(mgr.GetSipControl(), nullptr);
        // The event control exists without the library; the SIP control does not.
        EXPECT_NE(mgr.GetEventControl(), nullptr);
        EXPECT_FALSE(mgr.Init(kUserUri, kUserName, kUserPassword, kUserId));
        EXPECT_FALSE(mgr.Call(kPeerUri, kPeerName, 3));
        EXPECT_FALSE(mgr.WaitForce());
        EXPECT_FALSE(mgr.Isloggedin());
        EXPECT_EQ(mgr.GetErrno(), 0u);
        // Not even state 13 is reported, which a successful creation does report.
        EXPECT_TRUE(h.Pump().empty());
    }
}

}  // namespace
}  // namespace statemgr_test
