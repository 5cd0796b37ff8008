// The call's handlers over the recording fake: (state, event) -> (stack calls, notification,
// next state).
#include <gtest/gtest.h>

#include "calls_states.h"

namespace {

using calls_testing::CallStates;
using calls_testing::kInHandle;
using calls_testing::kInSession;
using calls_testing::kOutSession;
using calls_testing::kPeerAudio;
using calls_testing::Message;
using calls_testing::Note;
using calls_testing::Sdp;

// Keeps the notes of one code in the order they were given, so a test can count one kind of
// notification without failing on others posted beside it.
std::vector<Note> Of(const std::vector<Note>& notes, int code) {
    std::vector<Note> out;
    for (const Note& note : notes) {
        if (note.code == code) out.push_back(note);
    }
    return out;
}

// Adds nothing to CallStates; it gives the TEST_F cases a suite of their own next to the
// parameterised one.
class CallsHandlers : public CallStates {};

// ---- final responses to an INVITE or re-INVITE ------------------------------------------

struct RejectCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only characters googletest accepts there: letters, digits and underscores.
    const char* name;
    // The CallStates member that makes a call and brings it to the state the response will meet.
    // It is a pointer to member, so the test can run it on its own fixture.
    CKuvCall_Der* (CallStates::*setup)();
    unsigned int status;
    // Matters for the 3xx rows. With 302 an empty contact leaves the call in CALL_CALLING, a new
    // sip address takes it to CALL_REDIRECTED, and a tel address rejects it.
    const char* contact;
    int code;  // the notification posted, 0 for none
    // Compared only when code is not 0; in the silent rows the 0 here is a filler.
    int result;
    // Compared in every row, the silent ones too.
    int next;
};

// clang-format off
const RejectCase kRejects[] = {
    {"Busy", &CallStates::Calling, 486, "", KUV_ANSWERNOTIFY, 3, CALL_REJECTED},
    {"NotFound", &CallStates::Proceeding, 404, "", KUV_ANSWERNOTIFY, 2, CALL_REJECTED},
    {"Unavailable", &CallStates::Calling, 480, "", KUV_ANSWERNOTIFY, 2, CALL_REJECTED},
    {"Declined", &CallStates::Proceeding, 603, "", KUV_ANSWERNOTIFY, 2, CALL_REJECTED},
    {"Cancelled", &CallStates::Cancelling, 487, "", 0, 0, CALL_CANCELLING},
    {"RedirectWithoutContact", &CallStates::Calling, 302, "", 0, 0, CALL_CALLING},
    {"Redirect", &CallStates::Calling, 302, "sip:bob@10.0.0.7", 0, 0, CALL_REDIRECTED},
    {"RedirectToAnotherScheme", &CallStates::Calling, 302, "tel:+4930123", KUV_ANSWERNOTIFY, 2, CALL_REJECTED},
    {"RedirectBackToTheFirstTarget", &CallStates::Calling, 301, "sip:bob@example.test", KUV_ANSWERNOTIFY, 2, CALL_REJECTED},
    // A refused re-INVITE leaves the dialog in its former state.
    {"HoldRefused480", &CallStates::Holding, 480, "", KUV_HOLDNOTIFY, 5, CALL_CONNECTED},
    {"HoldRefused491", &CallStates::Holding, 491, "", KUV_HOLDNOTIFY, 5, CALL_CONNECTED},
    {"HoldRefused488", &CallStates::Holding, 488, "", KUV_HOLDNOTIFY, 5, CALL_CONNECTED},
    {"TransferHoldRefused", &CallStates::TransferHolding, 488, "", KUV_TRANSFERNOTIFY, 5, CALL_CONNECTED},
};
// clang-format on

class CallsRejects : public CallStates, public testing::WithParamInterface<RejectCase> {};

// Sets up the row's state, delivers one final response and compares what the window got and where
// the call went. For example 486 on a calling call must post KUV_ANSWERNOTIFY with result 3 and
// end in CALL_REJECTED, while 404, 480 and 603 give result 2.
TEST_P(CallsRejects, NotificationAndNextState) {
    const RejectCase& c = GetParam();
    CKuvCall_Der* call = (this->*c.setup)();
    // Drops whatever the setup posted, so that the notes taken after Reject come from the response
    // alone.
    window_.Take();
    Message response;
    response.contact = c.contact;
    // A call that has no session handle yet reports 0; the response then arrives on kOutSession. A
    // call that has one, as in an established dialog, gets the response on its own session.
    unsigned long session = call->GetSessionHandle() != 0 ? call->GetSessionHandle() : kOutSession;
    Reject(response, call->GetSipHandle(), session, c.status);
    std::vector<Note> notes = window_.Take();
    EXPECT_EQ(call->GetState(), c.next);
    if (c.code == 0) {
        EXPECT_TRUE(notes.empty());
    } else {
        // An ASSERT, not an EXPECT, because the next lines read notes[0], which does not exist if
        // nothing was posted.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].code, c.code);
        EXPECT_EQ(notes[0].result, c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Responses, CallsRejects, testing::ValuesIn(kRejects),
                         [](const testing::TestParamInfo<RejectCase>& info) {
                             // Names each instance after its row, such as .../Busy, so a failure
                             // can be found in the table and adding a row does not rename the
                             // others.
                             return std::string(info.param.name);
                         });

// A resume is a re-INVITE too: refusing it must leave the call held rather than connected or
// ended, and the user hears of it through KUV_UNHOLDNOTIFY with result 5, the same result a
// refused hold gives.
TEST_F(CallsHandlers, RefusedResumeKeepsTheCallHeld) {
    CKuvCall_Der* call = Held();
    ASSERT_EQ(call->Unhold(), 1);
    window_.Take();
    Message response;
    Reject(response, call->GetSipHandle(), kOutSession, 488);
    // The refusal is followed by a connect event carrying the same 488. Together the two events
    // may post one note only, and the failed status must not make the call connected.
    Connect(call->GetSipHandle(), kOutSession, 488);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_UNHOLDNOTIFY);
    EXPECT_EQ(notes[0].result, 5);
    EXPECT_EQ(call->GetState(), CALL_HELD);
}

// ---- an outgoing call -------------------------------------------------------------------

TEST_F(CallsHandlers, AnsweredCallStartsMediaToTheAnswersAddress) {
    // Feeds a provisional response, the answer and the connect event in turn. The state moves to
    // CALL_PROCEEDING on the first and is CALL_CONNECTED after the last.
    CKuvCall_Der* call = Calling();
    Prov(call->GetSipHandle(), kOutSession);
    EXPECT_EQ(call->GetState(), CALL_PROCEEDING);
    Message answer;
    // Address and port differ from those of the other tests, so the checks below prove that media
    // follows this answer. Payload 8 stands before 0 in the list and is the one the engine must be
    // started with.
    answer.body = Sdp("m=audio 4070 RTP/AVP 8 0\r\n", "10.0.0.5");
    Accept(answer, call->GetSipHandle(), kOutSession);
    // The answer by itself is not reported; the note is due with the connect event that follows.
    EXPECT_TRUE(window_.Take().empty());
    Connect(call->GetSipHandle(), kOutSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_ANSWERNOTIFY);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
    std::vector<calls_fake::Record> starts = calls_fake::RecordsOf("NskEngStart");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].payload, 8);
    EXPECT_EQ(starts[0].address, "10.0.0.5");
    EXPECT_EQ(starts[0].port, 4070);
    // The test sends no ACK itself: exactly one must have come from the handlers during the
    // sequence above.
    EXPECT_EQ(calls_fake::RecordsOf("SipAckCall").size(), 1u);
}

TEST_F(CallsHandlers, AnswerWithoutCommonCodecEndsTheCall) {
    CKuvCall_Der* call = Proceeding();
    Message answer;
    // Offers only G.729 as payload 18, so no codec is left that both sides could use.
    answer.body = Sdp("m=audio 4070 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n");
    Accept(answer, call->GetSipHandle(), kOutSession);
    // Filtered, since only the end notification is under test here; other notes may be posted
    // along with it.
    std::vector<Note> notes = Of(window_.Take(), KUV_CALLENDNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].result, 5);
    // The call is idle straight after Accept, without any connect or disconnect event being fed.
    EXPECT_EQ(call->GetState(), CALL_IDLE);
    // The stack's delete ends the dialog the ACK confirmed.
    EXPECT_EQ(calls_fake::RecordsOf("SipDeleteCall").size(), 1u);
}

// Plays two challenges on one call. The first leads to a second INVITE with credentials and no
// note; the second counts as a refusal, so the exchange cannot loop on a server that keeps
// answering 407.
TEST_F(CallsHandlers, ChallengeIsAnsweredOnceThenTheCallIsRejected) {
    CKuvCall_Der* call = Calling();
    // The same SIP handle serves both rounds; only the session differs between them.
    unsigned long h = call->GetSipHandle();
    Message challenge;
    challenge.realm = "10.0.0.9";
    Reject(challenge, h, kOutSession, 407);
    EXPECT_TRUE(window_.Take().empty());
    // The retry is looked for only after the first INVITE's session has ended.
    Disconnect(h, kOutSession);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_FALSE(invites[0].credentials);
    EXPECT_TRUE(invites[1].credentials);
    EXPECT_EQ(call->GetState(), CALL_CALLING);

    // The second INVITE has a session of its own, hence kOutSession + 1 for its challenge and its
    // disconnect.
    Reject(challenge, h, kOutSession + 1, 407);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_ANSWERNOTIFY);
    EXPECT_EQ(notes[0].result, 2) << "refused credentials are a rejection, not a normal end";
    Disconnect(h, kOutSession + 1);
    EXPECT_EQ(calls_fake::RecordsOf("SipPlaceCall").size(), 2u) << "no third INVITE";
    // The rejection was already reported by the answer note, so the end note that follows the
    // disconnect carries the plain result 1.
    notes = Of(window_.Take(), KUV_CALLENDNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].result, 1);
}

// Credentials answer the configured server the INVITE went to, whatever its realm, and no
// peer reached directly.
TEST_F(CallsHandlers, ChallengeOfAnyRealmFromTheProxyIsAnswered) {
    // The realm matches neither the server's address nor the user's domain, and the status is 401
    // instead of 407; neither may keep the credentials back.
    CKuvCall_Der* call = Calling();
    Message challenge;
    challenge.realm = "carrier.test";
    Reject(challenge, call->GetSipHandle(), kOutSession, 401);
    Disconnect(call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    ASSERT_EQ(invites.size(), 2u);
    // The retry must go to the host that sent the challenge, otherwise the credentials would reach
    // another server.
    EXPECT_EQ(invites[1].host, invites[0].host);
    EXPECT_TRUE(invites[1].credentials);
}

TEST_F(CallsHandlers, ChallengeOfAPeerReachedDirectlyIsNotAnswered) {
    CKuvCall_Der* call = CallingTo("sip:bob@10.0.0.7");
    // Checks the precondition: an empty host means the INVITE went straight to the address in the
    // URI and not through the configured server.
    ASSERT_EQ(calls_fake::RecordsOf("SipPlaceCall")[0].host, "");
    Message challenge;
    // A realm equal to the domain used elsewhere in these tests must not be enough to draw out the
    // credentials.
    challenge.realm = "example.test";
    Reject(challenge, call->GetSipHandle(), kOutSession, 407);
    Disconnect(call->GetSipHandle(), kOutSession);
    // Counted after the disconnect, because that is the event on which a retry would be sent.
    EXPECT_EQ(calls_fake::RecordsOf("SipPlaceCall").size(), 1u);
    EXPECT_EQ(Of(window_.Take(), KUV_ANSWERNOTIFY).size(), 1u);
}

TEST_F(CallsHandlers, RedirectGoesToTheContactOnceTheTransactionEnded) {
    CKuvCall_Der* call = Redirected();
    // A redirect that is being followed is not reported; the user still waits for the outcome of
    // the same call.
    EXPECT_TRUE(window_.Take().empty());
    // As with a challenge, the new INVITE is expected once the old session has ended.
    Disconnect(call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> invites = calls_fake::RecordsOf("SipPlaceCall");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[1].text, "sip:bob@10.0.0.7");
    EXPECT_EQ(invites[1].host, "") << "an address in the URI goes directly";
    EXPECT_EQ(call->GetState(), CALL_CALLING);
}

// Answers each INVITE with another redirect until the call refuses to follow. The redirect beyond
// the limit must reject the call instead of taking it to CALL_REDIRECTED.
TEST_F(CallsHandlers, RedirectChainIsBounded) {
    CKuvCall_Der* call = Calling();
    unsigned long h = call->GetSipHandle();
    int redirects = 0;
    // The limit of 10 only stops the test if the bound fails. It must stay above kMaxRedirectHops,
    // or the loop would run out before the refused hop and the call would never reach
    // CALL_REJECTED.
    for (int hop = 0; hop < 10 && call->GetState() == CALL_CALLING; ++hop) {
        Message response;
        // Each hop names a new target, sip:hop0, sip:hop1 and so on. A contact that repeats an
        // earlier target can be rejected for that reason, which would end the chain before the
        // bound is reached.
        response.contact = "sip:hop" + std::to_string(hop) + "@10.0.0.7";
        Reject(response, h, 100 + hop, 302);
        if (call->GetState() != CALL_REDIRECTED) break;
        ++redirects;
        // Ends the hop's session so that the next INVITE goes out and the state returns to
        // CALL_CALLING, which the loop condition needs.
        Disconnect(h, 100 + hop);
    }
    EXPECT_EQ(redirects, kMaxRedirectHops);
    EXPECT_EQ(call->GetState(), CALL_REJECTED);
}

TEST_F(CallsHandlers, StackReportOnAnUnansweredInvite) {
    CKuvCall_Der* call = Calling();
    // No response ever came, only the stack's timeout report. It gives result 4 and leaves the
    // call in CALL_ENDING, not in CALL_REJECTED as a refusal would.
    Announce(call->GetSipHandle(), kOutSession, SIP_ANNOUNCE_TIMEOUT);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].result, 4);
    EXPECT_EQ(call->GetState(), CALL_ENDING);
}

// ---- an incoming call -------------------------------------------------------------------

TEST_F(CallsHandlers, IncomingCallRingsAndIsAnsweredWithMedia) {
    // Covers the whole incoming path: the window is told, the caller gets 180, and the user's
    // answer sends 200. The call counts as connected only after the stack's connect event.
    CKuvCall_Der* call = Ringing();
    ASSERT_NE(call, nullptr);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_CALLNOTIFY);
    std::vector<calls_fake::Record> rings = calls_fake::RecordsOf("SipProvCall");
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].status, 180u);
    EXPECT_EQ(rings[0].text, "Ringing");
    char peer[256];
    call->GetSipUri(peer);
    // For an incoming call the stored peer is the caller, while From() holds the address of this
    // side.
    EXPECT_STREQ(peer, "sip:bob@10.0.0.2");
    EXPECT_STREQ(call->From().szUri, "sip:alice@10.0.0.1");

    // The first argument chooses the reply: 1 accepts with 200, 2 declines with 603 and 3 reports
    // busy with 486, as this test and the next one show.
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipAcceptCall");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200u);
    EXPECT_EQ(call->GetState(), CALL_ANSWERING);
    Connect(kInHandle, kInSession);
    notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_ANSWERNOTIFY);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
    control_->DestroyKuvCall(call);
}

TEST_F(CallsHandlers, IncomingCallRejectedOrBusy) {
    CKuvCall_Der* call = Ringing();
    ASSERT_EQ(call->CallAnswer(2, 3), 1);
    EXPECT_EQ(call->GetState(), CALL_ENDING);
    // A handle and session of its own let the second call ring while the first, already declined,
    // still exists.
    CKuvCall_Der* second = RingingOn(0x2005, 0x25);
    ASSERT_EQ(second->CallAnswer(3, 3), 1);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 2u);
    EXPECT_EQ(rejects[0].status, 603u);
    EXPECT_EQ(rejects[0].text, "Decline");
    EXPECT_EQ(rejects[1].status, 486u);
    EXPECT_EQ(rejects[1].text, "Busy Here");
    // The first call is in CALL_ENDING by now, so even a valid reply code is turned down.
    EXPECT_EQ(call->CallAnswer(1, 3), 0) << "only a ringing call is answered";
    control_->DestroyKuvCall(call);
    control_->DestroyKuvCall(second);
}

TEST_F(CallsHandlers, AnswerWithoutMediaStreamLeft) {
    // Connected first, so that the call answered below finds no media stream left.
    CKuvCall_Der* connected = Connected();
    CKuvCall_Der* call = RingingOn(0x2005, 0x25);
    window_.Take();
    EXPECT_EQ(call->CallAnswer(1, 3), 0);
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(KUV_ERROR_NO_MEDIA_STREAM));
    EXPECT_EQ(call->GetSipHandle(), 0u) << "the stack's call is deleted";
    // The failed answer must cost only the new call; the one in progress keeps its state.
    EXPECT_EQ(connected->GetState(), CALL_CONNECTED);
    control_->DestroyKuvCall(call);
}

TEST_F(CallsHandlers, VideoOnlyOfferIsRefusedAndTheObjectGoes) {
    Message offer;
    // The offer has no audio line at all, so there is nothing this side could answer with.
    offer.body = Sdp("m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
    Incoming(offer, kInHandle, kInSession);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].status, 488u);
    EXPECT_EQ(rejects[0].text, "Not Acceptable Here");
    // The offer is refused before anything rings: the user never hears of it, and the call object
    // leaves the list without waiting for a disconnect.
    EXPECT_TRUE(window_.Take().empty());
    EXPECT_TRUE(control_->CallList().empty());
}

TEST_F(CallsHandlers, SecondIncomingCallRingsLikeTheFirst) {
    Connected();
    // Removes the notes of the first call, so the KUV_CALLNOTIFY counted below belongs to the
    // second.
    window_.Take();
    CKuvCall_Der* call = RingingOn(0x2005, 0x25);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetState(), CALL_RINGING);
    EXPECT_EQ(Of(window_.Take(), KUV_CALLNOTIFY).size(), 1u);
    control_->DestroyKuvCall(call);
}

TEST_F(CallsHandlers, ReplacesWithNothingToReplaceIsRefusedUntilTheSessionEnds) {
    CKuvCall_Der* call = ReplacesRefused();
    // Unlike a refused video offer, this call object stays after its 580, in
    // CALL_REPLACES_REFUSED, and goes only when the session's disconnect arrives. No note is
    // posted at either point.
    ASSERT_NE(call, nullptr);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].status, 580u);
    EXPECT_EQ(rejects[0].text, "Precondition Failure");
    EXPECT_EQ(call->GetState(), CALL_REPLACES_REFUSED);
    Disconnect(kInHandle, kInSession);
    EXPECT_TRUE(control_->CallList().empty());
    EXPECT_TRUE(window_.Take().empty());
}

// ---- hold and resume --------------------------------------------------------------------

TEST_F(CallsHandlers, HoldAndResumeByThisSide) {
    CKuvCall_Der* call = Connected();
    window_.Take();
    ASSERT_EQ(call->Hold(), 1);
    // The first hold is still waiting for its answer here, so the call is no longer in
    // CALL_CONNECTED.
    EXPECT_EQ(call->Hold(), 0) << "only a connected call is held";
    HeldAfter(call, kOutSession);
    std::vector<Note> notes = window_.Take();
    // One note for two Hold calls: the refused one leaves no trace in the window.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_HOLDNOTIFY);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(call->GetState(), CALL_HELD);
    EXPECT_EQ(calls_fake::RecordsOf("NskEngStop").size(), 1u);

    ASSERT_EQ(call->Unhold(), 1);
    Message answer;
    answer.body = Sdp(kPeerAudio);
    Accept(answer, call->GetSipHandle(), kOutSession);
    Connect(call->GetSipHandle(), kOutSession);
    notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_UNHOLDNOTIFY);
    // The kind is 2 for a resume by the peer as well, so it does not tell which side resumed.
    EXPECT_EQ(notes[0].kind, 2);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
    // One start belongs to the connected call and one to the resume; the stop between them was
    // counted while the call was held.
    EXPECT_EQ(calls_fake::RecordsOf("NskEngStart").size(), 2u);
    EXPECT_EQ(call->Unhold(), 0);
}

TEST_F(CallsHandlers, HoldAndResumeByThePeer) {
    CKuvCall_Der* call = PeerHolding();
    std::vector<calls_fake::Record> answers = calls_fake::RecordsOf("SipAcceptCall");
    ASSERT_EQ(answers.size(), 1u);
    // The held side is told that it may send but will get nothing back, hence recvonly in the
    // answer.
    EXPECT_NE(answers[0].body.find("a=recvonly"), std::string::npos) << answers[0].body;
    // The answer names this side's own port and none of the peer's address, so it is built from
    // local media and not copied from the offer.
    EXPECT_NE(answers[0].body.find("m=audio 40000 "), std::string::npos) << answers[0].body;
    EXPECT_EQ(answers[0].body.find("10.0.0.2"), std::string::npos) << "no echo of the peer";
    window_.Take();
    Connect(call->GetSipHandle(), kOutSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_HOLDNOTIFY);
    EXPECT_EQ(call->GetState(), CALL_HELD_BY_PEER);

    Message resume;
    resume.body = Sdp(kPeerAudio);
    ReInvite(resume, call->GetSipHandle(), kOutSession);
    // Records pile up over the test, so the answer to the resume is the second one, at index 1.
    answers = calls_fake::RecordsOf("SipAcceptCall");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_NE(answers[1].body.find("m=audio 40000 "), std::string::npos)
        << "the resumed stream is not refused with port 0: " << answers[1].body;
    Connect(call->GetSipHandle(), kOutSession);
    notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_UNHOLDNOTIFY);
    EXPECT_EQ(notes[0].kind, 2);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
}

// An offer at 0.0.0.0 starts the call on hold: it is answered and kept, held by the peer, and
// its media starts when the peer resumes.
TEST_F(CallsHandlers, CallOfferedOnHoldIsKeptHeldUntilResumed) {
    Message offer;
    offer.body = Sdp(kPeerAudio, "0.0.0.0");
    Incoming(offer, kInHandle, kInSession);
    CKuvCall_Der* call = control_->GetKuvCall(kInHandle);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetState(), CALL_RINGING);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    window_.Take();
    Connect(kInHandle, kInSession);
    std::vector<Note> notes = window_.Take();
    // One connect event posts two notes, and their order matters: the call is first reported as
    // answered, then as held.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].code, KUV_ANSWERNOTIFY);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(notes[1].code, KUV_HOLDNOTIFY);
    EXPECT_EQ(notes[1].result, 1);
    EXPECT_EQ(call->GetState(), CALL_HELD_BY_PEER);
    EXPECT_TRUE(calls_fake::RecordsOf("NskEngStart").empty());
    EXPECT_TRUE(calls_fake::RecordsOf("SipHangupCall").empty()) << "the call is not dropped";

    Message resume;
    resume.body = Sdp(kPeerAudio);
    ReInvite(resume, kInHandle, kInSession);
    // Read before the connect event, so the media must already have been started by the peer's new
    // offer.
    std::vector<calls_fake::Record> starts = calls_fake::RecordsOf("NskEngStart");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].port, 4000);
    Connect(kInHandle, kInSession);
    notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_UNHOLDNOTIFY);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
}

TEST_F(CallsHandlers, PeerHoldWhileTwoCallsIsRefused) {
    CKuvCall_Der* call = Connected();
    // This call is only created and never placed. Its existence alone is enough to have the peer's
    // hold refused with 480.
    CKuvCall_Der* other = Create();
    Message hold;
    hold.body = Sdp(kPeerAudio, "0.0.0.0");
    ReInvite(hold, call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(rejects[0].status, 480u);
    EXPECT_EQ(call->GetState(), CALL_CONNECTED);
    control_->DestroyKuvCall(other);
}

TEST_F(CallsHandlers, ReInviteMovingThePeersPortRestartsTheMedia) {
    CKuvCall_Der* call = Connected();
    // Forgets the start that belongs to the first connection, leaving just the sequence caused by
    // the re-INVITE.
    calls_fake::ClearRecords();
    Message moved;
    moved.body = Sdp("m=audio 4010 RTP/AVP 0\r\n");
    ReInvite(moved, call->GetSipHandle(), kOutSession);
    // The names passed are the queries to leave out; what remains is compared as an exact
    // sequence. The answer goes out first, then the engine is stopped, prepared and started again,
    // now towards port 4010.
    std::vector<std::string> calls =
        calls_fake::Calls({"NskEngGetOption", "RidIzaVutOption", "NskEngGetLocalAddress"});
    EXPECT_EQ(calls, (std::vector<std::string>{"SipAcceptCall", "NskEngStop", "NskEngPrepare",
                                               "NskEngStart"}));
    EXPECT_EQ(calls_fake::RecordsOf("NskEngStart").back().port, 4010);
}

TEST_F(CallsHandlers, ReInviteInAStateThatCannotChangeIsRefused) {
    // This side holds the call, a state in which the peer's offer cannot be taken. The offer still
    // gets a reply, 488, and the hold goes on.
    CKuvCall_Der* call = Held();
    Message offer;
    offer.body = Sdp(kPeerAudio);
    ReInvite(offer, call->GetSipHandle(), kOutSession);
    std::vector<calls_fake::Record> rejects = calls_fake::RecordsOf("SipRejectCall");
    ASSERT_EQ(rejects.size(), 1u) << "the peer gets an answer";
    EXPECT_EQ(rejects[0].status, 488u);
    EXPECT_EQ(call->GetState(), CALL_HELD);
}

TEST_F(CallsHandlers, PeerByeOnTheNewerCallRestoresTheHeldOne) {
    CKuvCall_Der* consultation = Consulting();
    window_.Take();
    // The peer's BYE arrives as a hangup and a disconnect event, and the pair must post a single
    // end note.
    Hangup(consultation->GetSipHandle(), calls_testing::kSecondSession);
    Disconnect(consultation->GetSipHandle(), calls_testing::kSecondSession);
    std::vector<Note> notes = window_.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, KUV_CALLENDNOTIFY);
    EXPECT_EQ(notes[0].result, 1);
    EXPECT_EQ(consultation->GetState(), CALL_IDLE);
    // The older call stays held and is not resumed by itself; only its link to the ended call
    // goes, so SecondCall returns null.
    EXPECT_EQ(heldCall_->GetState(), CALL_HELD);
    EXPECT_EQ(heldCall_->SecondCall(), nullptr);
}

// ---- DTMF ---------------------------------------------------------------------------------

TEST_F(CallsHandlers, DtmfGoesAsTelephoneEventsOnThePeersType) {
    CKuvCall_Der* call = Connected();
    // Digits are numbered as telephone events are: 10 is the star, 11 the hash and 12 to 15 are A
    // to D.
    ASSERT_EQ(call->SendDTMF(11), 1);
    std::vector<calls_fake::Record> modes = calls_fake::RecordsOf("RidIzaVutDtmfMode");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].mode, 17);
    // The events use payload type 101 with mode 17; without a type from the peer the mode is 18,
    // as the next test shows.
    EXPECT_EQ(modes[0].payload, 101);
    EXPECT_EQ(calls_fake::RecordsOf("NskEngPutDtmf")[0].digit, '#');
    // 16 and -1 lie just outside the valid range of 0 to 15.
    EXPECT_EQ(call->SendDTMF(16), 0);
    EXPECT_EQ(call->SendDTMF(-1), 0);
    ASSERT_EQ(call->Hold(), 1);
    EXPECT_EQ(call->SendDTMF(1), 0) << "only while connected";
}

TEST_F(CallsHandlers, DtmfWithoutTelephoneEventsGoesInBand) {
    CKuvCall_Der* call = Proceeding();
    Message answer;
    // Offers audio only, without a telephone-event type, so tones have to travel in the audio
    // itself.
    answer.body = Sdp("m=audio 4000 RTP/AVP 0\r\n");
    Accept(answer, call->GetSipHandle(), kOutSession);
    Connect(call->GetSipHandle(), kOutSession);
    ASSERT_EQ(call->SendDTMF(15), 1);
    EXPECT_EQ(calls_fake::RecordsOf("RidIzaVutDtmfMode")[0].mode, 18);
    EXPECT_EQ(calls_fake::RecordsOf("NskEngPutDtmf")[0].digit, 'D');
}

// ---- the user operations' checks ------------------------------------------------------

TEST_F(CallsHandlers, CallChecks) {
    CKuvCall_Der* call = Create();
    // Calling one's own address is refused before anything reaches the stack, and the same object
    // can still place a proper call afterwards.
    EXPECT_EQ(call->Call("sip:a@10.0.0.1", "A", "sip:a@10.0.0.1", "A", 3), 0);
    EXPECT_EQ(control_->GetErrorNo(), static_cast<unsigned>(KUV_ERROR_OWN_URI));
    EXPECT_TRUE(calls_fake::RecordsOf("SipPlaceCall").empty());
    ASSERT_EQ(call->Call("", "", "sip:bob@10.0.0.2", "Bob", 3), 1);
    std::vector<calls_fake::Record> made = calls_fake::RecordsOf("SipCreateCall");
    ASSERT_EQ(made.size(), 1u);
    // An empty own URI is replaced by the control's local one.
    EXPECT_EQ(made[0].from, std::string(control_->LocalUri()));
    // The call placed above is still in progress, so the object takes no second target.
    EXPECT_EQ(call->Call("sip:a@10.0.0.1", "A", "sip:c@10.0.0.3", "C", 3), 0);
    EXPECT_EQ(call->CallFunctionCheck(), 0x17);
    // An empty URI is accepted and stands for the local one, which is what GetSipUri then returns.
    EXPECT_EQ(call->SetSipUri(""), 1);
    char uri[600];
    call->GetSipUri(uri);
    EXPECT_STREQ(uri, control_->LocalUri());
    EXPECT_EQ(call->Transfer(call), 0) << "one call cannot transfer";
}

TEST_F(CallsHandlers, SecondCallPairsOnlyWithALiveCall) {
    // Exists only to show that an idle object in the control's list is not taken for a partner.
    CKuvCall_Der* idle = Create();
    CKuvCall_Der* single = Calling();
    EXPECT_EQ(single->FirstCall(), single);
    EXPECT_EQ(single->SecondCall(), nullptr);
    // Both go before Consulting makes its own two calls, so that they cannot affect the pairing.
    control_->DestroyKuvCall(idle);
    control_->DestroyKuvCall(single);
    CKuvCall_Der* consultation = Consulting();
    // Either call of the pair gives the same view: the held one is first, the newer one second.
    EXPECT_EQ(consultation->FirstCall(), heldCall_);
    EXPECT_EQ(consultation->SecondCall(), consultation);
    EXPECT_EQ(heldCall_->SecondCall(), consultation);
}

}  // namespace
