// Attended transfer in its three roles over the recording fake.
#include <gtest/gtest.h>

#include "calls_states.h"

namespace {

using calls_testing::CallStates;
using calls_testing::kOutSession;
using calls_testing::kPeerAudio;
using calls_testing::kSecondSession;
using calls_testing::kTargetHandle;
using calls_testing::kTargetSession;
using calls_testing::Message;
using calls_testing::Note;
using calls_testing::Sdp;

// Brings calls to the state a role needs, sends the next stack events, and compares two recordings
// with what is expected: the requests logged by the fake, and the notes posted to the window.
// RecordsOf() returns a snapshot of everything logged since the test began, so counts include the
// calls set up by the helpers and back() is the newest entry. window_.Take() hands over the notes
// and empties the store, so calling it before a step leaves just the later notes to count. Ending
// a call often takes two events, Hangup or Reject and then Disconnect, and several results are
// checked after the second.
class CallsTransfer : public CallStates {};

// A NOTIFY belonging to a REFER reports progress as a SIP status line in its body. In these tests
// 100 leaves the transfer running, 200 completes it, and 486, 503 or 603 fails it.
Message Sipfrag(const char* line) {
    Message m;
    m.contentType = "message/sipfrag";
    m.body = line;
    return m;
}

// ---- transferor -------------------------------------------------------------------------

TEST_F(CallsTransfer, TransferorSendsReferWithReplacesOfTheConsultationDialog) {
    CKuvCall_Der* consultation = AwaitingReplacement();
    EXPECT_EQ(heldCall_->GetState(), CALL_REFERRING);
    std::vector<calls_fake::Record> refers = calls_fake::RecordsOf("SipRefer");
    ASSERT_EQ(refers.size(), 1u);
    EXPECT_EQ(refers[0].hSip, heldCall_->GetSipHandle());
    std::string expected = "sip:carol@example.test?Replaces=cid" +
                           std::to_string(consultation->GetSipHandle()) +
                           ";to-tag=theirs;from-tag=mine";
    EXPECT_EQ(refers[0].referTo, expected);
    EXPECT_EQ(refers[0].referredBy, "sip:alice@10.0.0.1");

    // The transferee ends the held call; the consultation call is ended and the transfer
    // reported done.
    window_.Take();
    // Hangup is the peer's end of the call and Disconnect finishes it. After both, the held call
    // is idle and the newest hangup request must be for the consultation call.
    Hangup(heldCall_->GetSipHandle(), kOutSession);
    Disconnect(heldCall_->GetSipHandle(), kOutSession);
    EXPECT_EQ(heldCall_->GetState(), CALL_IDLE);
    EXPECT_EQ(calls_fake::RecordsOf("SipHangupCall").back().hSip, consultation->GetSipHandle());
    Disconnect(consultation->GetSipHandle(), kSecondSession);
    std::vector<Note> notes = window_.Take();
    // Two calls have ended, yet the window gets a single note. It names the consultation call, and
    // result 1 stands for success.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_TRANSFERNOTIFY);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(notes[0].control, static_cast<CKuvCall*>(consultation));
}

TEST_F(CallsTransfer, TargetEndingTheConsultationCallFirstIsSuccessToo) {
    // The reverse order of the test above: the consultation call goes first while the held call
    // still waits for the outcome of its REFER.
    CKuvCall_Der* consultation = Replaced();
    Disconnect(consultation->GetSipHandle(), kSecondSession);
    // Drops the notes so far, so that the success counted below has to come from the NOTIFY.
    window_.Take();
    Message done = Sipfrag("SIP/2.0 200 OK\r\n");
    NotifyRequest(done, heldCall_->GetSipHandle(), kOutSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_TRANSFERNOTIFY);
    EXPECT_EQ(notes[0].result, 1);
}

// One way for a transfer to fail. The name becomes the last part of the test's name, and the
// status is used either as the response code or inside a status line.
struct FailureCase {
    const char* name;
    bool byResponse;  // a final response to the REFER, else a NOTIFY
    unsigned int status;
};

class CallsTransferFailure : public CallStates, public testing::WithParamInterface<FailureCase> {};

// Both ways of failing must end alike: the held call returns to CALL_HELD, and the consultation
// call, put on hold for the transfer, is taken off hold by a new re-INVITE.
TEST_P(CallsTransferFailure, HeldCallStaysAndTheConsultationCallResumes) {
    const FailureCase& c = GetParam();
    CKuvCall_Der* consultation = AwaitingReplacement();
    window_.Take();
    if (c.byResponse) {
        RespondRefer(heldCall_->GetSipHandle(), kOutSession, c.status);
    } else {
        // A provisional status comes first to show that it does not settle the transfer: the state
        // must still be CALL_REFERRING before the final one is sent.
        Message trying = Sipfrag("SIP/2.0 100 Trying\r\n");
        NotifyRequest(trying, heldCall_->GetSipHandle(), kOutSession);
        EXPECT_EQ(heldCall_->GetState(), CALL_REFERRING);
        // Status 486 gives "SIP/2.0 486 Failed"; the reason phrase is the same for each row, so
        // the outcome can depend on the number alone.
        std::string line = "SIP/2.0 " + std::to_string(c.status) + " Failed\r\n";
        Message failed = Sipfrag(line.c_str());
        NotifyRequest(failed, heldCall_->GetSipHandle(), kOutSession);
    }
    EXPECT_EQ(heldCall_->GetState(), CALL_HELD);
    std::vector<calls_fake::Record> reinvites = calls_fake::RecordsOf("SipReInviteCall");
    ASSERT_FALSE(reinvites.empty());
    EXPECT_EQ(reinvites.back().hSip, consultation->GetSipHandle());
    EXPECT_EQ(reinvites.back().body.find("0.0.0.0"), std::string::npos) << "a resume";
    Message answer;
    answer.body = Sdp(kPeerAudio);
    // The resume needs its own answer and Connect before the consultation call counts as connected
    // again.
    Accept(answer, consultation->GetSipHandle(), kSecondSession);
    Connect(consultation->GetSipHandle(), kSecondSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_TRANSFERNOTIFY);
    // Each row expects the same result, 5, so the note tells failure from success (1) without
    // passing on the SIP status.
    EXPECT_EQ(notes[0].result, 5);
    EXPECT_EQ(consultation->GetState(), CALL_CONNECTED);
}

// clang-format off
const FailureCase kFailures[] = {
    {"Refused406", true, 406},
    {"Refused403", true, 403},
    {"Refused501", true, 501},
    {"Sipfrag503", false, 503},
    {"Sipfrag486", false, 486},
    {"Sipfrag603", false, 603},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Outcomes, CallsTransferFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique within the suite. The first row runs as
                             // Outcomes/CallsTransferFailure.HeldCallStaysAndTheConsultationCallResumes/Refused406.
                             return std::string(info.param.name);
                         });

// ---- transferee -------------------------------------------------------------------------

TEST_F(CallsTransfer, TransfereePlacesTheNewCallWithReplacesAndHandsTheCallOver) {
    CKuvCall_Der* call = Transferring();
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipRespondRefer");
    ASSERT_EQ(answers.size(), 1u);
    // 202 means the REFER was taken on, not that the transfer worked; the outcome follows in
    // NOTIFY requests, the first of which carries 100 Trying.
    EXPECT_EQ(answers[0].status, 202u);
    EXPECT_EQ(answers[0].text, "Accepted");
    std::vector<calls_fake::Record> notifies = calls_fake::RecordsOf("SipNotify");
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].event, "refer");
    EXPECT_EQ(notifies[0].subscription, "active");
    EXPECT_EQ(notifies[0].contentType, "message/sipfrag");
    EXPECT_EQ(notifies[0].body, "SIP/2.0 100 Trying\r\n");
    CKuvCall_Der* newCall = call->SecondCall();
    ASSERT_NE(newCall, nullptr);
    // The new call object already exists and is linked to the old one, but stays idle until the
    // NOTIFY is answered.
    EXPECT_EQ(newCall->GetState(), CALL_IDLE);

    RespondNotify(call->GetSipHandle(), kOutSession, 200);
    EXPECT_EQ(newCall->GetState(), CALL_TRANSFER_DIALLING);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    // The first INVITE is that of the original call, placed by the helpers; index 1 is the new
    // call.
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[1].text, "sip:carol@10.0.0.3");
    // The value from the REFER has to arrive unchanged, because the target uses it to find the
    // dialog being replaced.
    EXPECT_EQ(invites[1].replaces, "cidB;to-tag=carol;from-tag=alice");
    // A later answer to a NOTIFY places nothing again.
    RespondNotify(call->GetSipHandle(), kOutSession, 200);
    EXPECT_EQ(calls_fake::RecordsOf("SipPlaceCall").size(), 2u);

    window_.Take();
    Answered(newCall, kSecondSession);
    // The vector read earlier is a snapshot, so it is fetched again to see the second NOTIFY.
    notifies = calls_fake::RecordsOf("SipNotify");
    ASSERT_EQ(notifies.size(), 2u);
    // The final status closes the subscription that the REFER opened, so no further NOTIFY is due
    // after it.
    EXPECT_EQ(notifies[1].subscription, "terminated");
    EXPECT_EQ(notifies[1].body, "SIP/2.0 200 OK\r\n");
    // The transferee itself ends the old call once the new one is connected; the Disconnect below
    // completes that.
    EXPECT_EQ(calls_fake::RecordsOf("SipHangupCall").back().hSip, call->GetSipHandle());
    EXPECT_EQ(newCall->GetState(), CALL_CONNECTED);
    Disconnect(call->GetSipHandle(), kOutSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    // The handover is reported as the end of a hold, with the new call in the note's other field
    // so that the window can switch to it.
    EXPECT_EQ(notes[0].code, KUV_UNHOLDNOTIFY);
    EXPECT_EQ(notes[0].kind, 1);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(notes[0].other, static_cast<CKuvCall*>(newCall));
    // FirstCall() returns the call itself when it is not paired. While the transfer was running it
    // would have led to the original call.
    EXPECT_EQ(newCall->FirstCall(), newCall) << "the new call is single";
    EXPECT_EQ(calls_fake::RecordsOf("NskEngStart").size(), 2u);
}

// The target's 580 reaches the transferor as 503 in the last NOTIFY, and the original call falls
// back to being held by the peer, with no second call attached.
TEST_F(CallsTransfer, TransfereeTargetRefusingTheReplacement) {
    CKuvCall_Der* newCall = TransferRefused();
    // Must be fetched before the Disconnect, which releases the new call's object; newCall may not
    // be used after that.
    CKuvCall_Der* call = newCall->FirstCall();
    Disconnect(newCall->GetSipHandle(), kSecondSession);
    EXPECT_EQ(call->GetState(), CALL_HELD_BY_PEER);
    EXPECT_EQ(call->SecondCall(), nullptr);
    std::vector<calls_fake::Record> notifies = calls_fake::RecordsOf("SipNotify");
    EXPECT_EQ(notifies.back().body, "SIP/2.0 503 Service Unavailable\r\n");
    EXPECT_EQ(control_->CallList().size(), 1u) << "the new call object is released";
}

TEST_F(CallsTransfer, TransfereesNewCallIsChallengedOnce) {
    // A target named by the domain: the new call goes through the proxy, whose challenge
    // is answered.
    CKuvCall_Der* call = HeldByPeer();
    Message refer;
    refer.referToUri = "sip:carol@example.test";
    refer.referHeaderName = "Replaces";
    refer.referHeaderValue = "cidB;to-tag=carol;from-tag=alice";
    Refer(refer, call->GetSipHandle(), kOutSession);
    RespondNotify(call->GetSipHandle(), kOutSession, 200);
    CKuvCall_Der* newCall = call->SecondCall();
    ASSERT_NE(newCall, nullptr);
    Message challenge;
    challenge.realm = "carrier.test";
    // The 407 ends the first attempt, and the Disconnect after it completes that attempt before
    // the result is examined.
    Reject(challenge, newCall->GetSipHandle(), kSecondSession, 407);
    Disconnect(newCall->GetSipHandle(), kSecondSession);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    // Three INVITEs: the original call, the new call without credentials, and its repeat with
    // them. The repeat must carry the Replaces value again, or the target would see an unrelated
    // call.
    ASSERT_EQ(invites.size(), 3u);
    EXPECT_TRUE(invites[2].credentials);
    EXPECT_EQ(invites[2].replaces, "cidB;to-tag=carol;from-tag=alice");
    EXPECT_EQ(newCall->GetState(), CALL_TRANSFER_DIALLING);
}

TEST_F(CallsTransfer, ChallengeOfATargetReachedDirectlyIsNotAnswered) {
    CKuvCall_Der* newCall = TransferDialling();  // the target is an address: no proxy
    Message challenge;
    // The realm equals the proxy address in kConfig, so the test shows that a matching realm is
    // not enough when the call did not go through the proxy.
    challenge.realm = "10.0.0.9";
    Reject(challenge, newCall->GetSipHandle(), kSecondSession, 407);
    Disconnect(newCall->GetSipHandle(), kSecondSession);
    // Still two, the original call and the one unauthenticated attempt: there is no repeat.
    EXPECT_EQ(calls_fake::RecordsOf("SipPlaceCall").size(), 2u);
}

// A REFER to be refused; empty header fields stand for a target without one. Two rows have a URI
// scheme other than sip. The other two have a bad Replaces value: one lacks the from-tag, and one
// contains a line break, which would start a new header line if copied into the INVITE.
struct ReferCase {
    const char* name;
    const char* referTo;
    const char* headerName;
    const char* headerValue;
};

// clang-format off
const ReferCase kBadRefers[] = {
    {"TelTarget", "tel:+4930123", "", ""},
    {"HttpTarget", "http://example.test/", "", ""},
    {"BrokenReplaces", "sip:carol@10.0.0.3", "Replaces", "cid;to-tag=a"},
    {"ReplacesWithLineBreak", "sip:carol@10.0.0.3", "Replaces", "cid;to-tag=a;from-tag=b\r\nX: 1"},
};
// clang-format on

class CallsBadRefer : public CallStates, public testing::WithParamInterface<ReferCase> {};

// A refusal must leave nothing behind: the call keeps its state, and the list still holds one
// call, so no object for a new call remains.
TEST_P(CallsBadRefer, IsRefusedWith406) {
    const ReferCase& c = GetParam();
    CKuvCall_Der* call = HeldByPeer();
    Message refer;
    refer.referToUri = c.referTo;
    refer.referHeaderName = c.headerName;
    refer.referHeaderValue = c.headerValue;
    Refer(refer, call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipRespondRefer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 406u);
    EXPECT_EQ(call->GetState(), CALL_HELD_BY_PEER);
    EXPECT_EQ(control_->CallList().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Refers, CallsBadRefer, testing::ValuesIn(kBadRefers),
                         [](const testing::TestParamInfo<ReferCase>& info) {
                             // The first row runs as
                             // Refers/CallsBadRefer.IsRefusedWith406/TelTarget.
                             return std::string(info.param.name);
                         });

TEST_F(CallsTransfer, ReferPassesOnlyItsReplacesHeader) {
    CKuvCall_Der* call = HeldByPeer();
    Message refer;
    refer.referToUri = "sip:carol@10.0.0.3";
    refer.referHeaderName = "Subject";
    refer.referHeaderValue = "hello";
    Refer(refer, call->GetSipHandle(), kOutSession);
    // A header other than Replaces is no reason to refuse the REFER: it is accepted, and the
    // header is left out of the INVITE.
    ASSERT_EQ(call->GetState(), CALL_TRANSFERRING);
    RespondNotify(call->GetSipHandle(), kOutSession, 200);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[1].replaces, "");
    EXPECT_EQ(invites[1].text, "sip:carol@10.0.0.3") << "no header of the peer's goes on";
}

// The target is one that other tests see accepted, so the 406 here comes from the call's state and
// not from the URI.
TEST_F(CallsTransfer, ReferOnACallNotHeldByThePeerIsAnswered) {
    CKuvCall_Der* call = Connected();
    Message refer;
    refer.referToUri = "sip:carol@10.0.0.3";
    Refer(refer, call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipRespondRefer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 406u);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
}

// With MaxCallNum=1 the call made by HeldByPeer() takes the only place, and a transferee needs a
// second one for the new call.
class CallsTransferLimit : public CallStates {
protected:
    CallsTransferLimit() : CallStates("SIPProxyServer=10.0.0.9\nMaxCallNum=1\n") {}
};

// Lack of room has to show in the answer to the REFER itself, as 406 instead of 202, and the
// existing call stays as it was.
TEST_F(CallsTransferLimit, ReferWithoutRoomForTheNewCall) {
    CKuvCall_Der* call = HeldByPeer();
    Message refer;
    refer.referToUri = "sip:carol@10.0.0.3";
    Refer(refer, call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipRespondRefer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 406u);
    EXPECT_EQ(answers[0].text, "Not Acceptable");
    EXPECT_EQ(call->GetState(), CALL_HELD_BY_PEER);
}

// ---- transfer target --------------------------------------------------------------------

TEST_F(CallsTransfer, TargetAnswersReplacesForItsLiveDialogAndEndsTheReplacedOne) {
    window_.Take();
    CKuvCall_Der* consultation = TargetReplacing();
    CKuvCall_Der* replacing = control_->GetKuvCall(kTargetHandle);
    ASSERT_NE(replacing, nullptr);
    // Both calls share the transferring state until the new dialog is confirmed by the Connect
    // below.
    EXPECT_EQ(consultation->GetState(), CALL_TRANSFERRING);
    EXPECT_EQ(replacing->GetState(), CALL_TRANSFERRING);
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipAcceptCall");
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().hSip, kTargetHandle);
    EXPECT_EQ(answers.back().status, 200u);
    // The replacing call is accepted without asking the user, so no incoming call may be
    // announced. Taking the notes here also clears them for the count further down.
    for (const Note& note : window_.Take()) EXPECT_NE(note.code, KUV_CALLNOTIFY);

    Connect(kTargetHandle, kTargetSession);
    std::vector<calls_fake::Record> byes = calls_fake::RecordsOf("SipHangupCall");
    // Exactly one hangup: the replaced call is ended and the replacing one is left alone.
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(byes[0].hSip, consultation->GetSipHandle()) << "the replaced dialog is ended";
    Disconnect(consultation->GetSipHandle(), kOutSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_UNHOLDNOTIFY);
    EXPECT_EQ(notes[0].kind, 1);
    EXPECT_EQ(notes[0].other, static_cast<CKuvCall*>(replacing));
    EXPECT_EQ(replacing->GetState(), CALL_CONNECTED);
    // This address comes from the SDP of the replacing offer, so audio now runs to the new peer
    // and not to the one that was replaced.
    EXPECT_EQ(calls_fake::RecordsOf("NskEngStart").back().address, "10.0.0.4");
}

// The call id and the to-tag match the registered dialog and only the from-tag differs, which
// shows that a partial match is not accepted. The existing call must not notice the attempt.
TEST_F(CallsTransfer, ReplacesNamingAnotherDialogIsRefused) {
    CKuvCall_Der* consultation = HeldByPeer();
    calls_fake::AddDialog(consultation->GetSipHandle(), kOutSession, "cidT", "ours", "theirs");
    Message offer;
    offer.body = Sdp(kPeerAudio);
    offer.replacesCallId = "cidT";
    offer.replacesTo = "ours";
    offer.replacesFrom = "someone-else";
    Incoming(offer, kTargetHandle, kTargetSession);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].status, 580u);
    EXPECT_EQ(consultation->GetState(), CALL_HELD_BY_PEER);
}

TEST_F(CallsTransfer, ReplacesForACallThatIsNotLiveIsRefused) {
    CKuvCall_Der* ringing = Ringing();
    // All three identifiers match here, so the refusal can only rest on the call still ringing.
    calls_fake::AddDialog(ringing->GetSipHandle(), ringing->GetSessionHandle(), "cidR", "a", "b");
    Message offer;
    offer.body = Sdp(kPeerAudio);
    offer.replacesCallId = "cidR";
    offer.replacesTo = "a";
    offer.replacesFrom = "b";
    Incoming(offer, kTargetHandle, kTargetSession);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].status, 580u);
}

TEST_F(CallsTransfer, UserEndingTheReplacedCallReleasesTheReplacingOne) {
    CKuvCall_Der* consultation = TargetReplacing();
    ASSERT_EQ(consultation->CallEnd(), 1);
    // The replacing call is gone straight after CallEnd(), before the stack confirms the end of
    // the replaced one.
    EXPECT_EQ(control_->GetKuvCall(kTargetHandle), nullptr);
    Disconnect(consultation->GetSipHandle(), kOutSession);
    // No Take() came earlier in this test, so the setup notes are included and only the last one
    // is checked.
    std::vector<Note> notes = window_.Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().code, KUV_CALLENDNOTIFY) << "the end is reported, not left hanging";
}

}  // namespace
