// Ways to bring a call into each of its states through the real operations and the stack's
// events, for the table tests.
#pragma once

#include "calls_fixture.h"

namespace calls_testing {

// Builds each call state by chaining helpers: a later state starts from the helper of an earlier
// one and adds the next operation or stack event, so Held() runs Create, Call, Prov, Accept,
// Connect, Hold, Accept and Connect in that order. Events are addressed by SIP handle and session,
// and a test must go on with the session constant its helper used. In the transfer roles the
// returned call may be the second one. The transferor's chain also keeps its first call in
// heldCall_, which Consulting() sets.
constexpr unsigned long kOutSession = 7;
constexpr unsigned long kSecondSession = 8;
constexpr unsigned long kInHandle = 0x2001;
constexpr unsigned long kInSession = 0x21;
constexpr unsigned long kTargetHandle = 0x2002;
constexpr unsigned long kTargetSession = 0x22;

inline const char* const kConfig =
    "SIPProxyServer=10.0.0.9\nSIPRegServer=10.0.0.9\nRTPPort=4002\nMaxRTPNum=1\n";

class CallStates : public CallsFixture {
public:
    CallStates() : CallsFixture(kConfig) {}
    explicit CallStates(const std::string& config) : CallsFixture(config) {}

    CKuvCall_Der* Create() { return static_cast<CKuvCall_Der*>(control_->CreateKuvCall(0)); }

    CKuvCall_Der* Idle() { return Create(); }
    CKuvCall_Der* Calling() { return CallingTo("sip:bob@example.test"); }
    CKuvCall_Der* CallingTo(const char* to) {
        CKuvCall_Der* call = Create();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns the call.
        EXPECT_EQ(call->Call("sip:alice@10.0.0.1", "Alice", to, "Bob", 3), 1);
        return call;
    }
    CKuvCall_Der* Proceeding() {
        CKuvCall_Der* call = Calling();
        // The session handle enters with this event. Rejected() skips it and brings the session in
        // with the final response instead.
        Prov(call->GetSipHandle(), kOutSession);
        return call;
    }
    // The session is a parameter because this also answers the consultation call and the
    // transferee's new call, both on kSecondSession.
    CKuvCall_Der* Answered(CKuvCall_Der* call, unsigned long session) {
        Message answer;
        answer.body = Sdp(kPeerAudio);
        Accept(answer, call->GetSipHandle(), session);
        Connect(call->GetSipHandle(), session);
        return call;
    }
    CKuvCall_Der* Connected() { return Answered(Proceeding(), kOutSession); }
    CKuvCall_Der* Ringing() { return RingingOn(kInHandle, kInSession); }
    CKuvCall_Der* RingingOn(unsigned long handle, unsigned long session) {
        Message offer;
        offer.body = Sdp(kPeerAudio);
        Incoming(offer, handle, session);
        // The control makes the object while handling the event, so it is looked up by handle and
        // is null if the control holds no such call.
        return control_->GetKuvCall(handle);
    }
    CKuvCall_Der* Answering() {
        CKuvCall_Der* call = Ringing();
        EXPECT_EQ(call->CallAnswer(1, 3), 1);
        return call;
    }
    CKuvCall_Der* ConnectedIn() {
        CKuvCall_Der* call = Answering();
        Connect(kInHandle, kInSession);
        return call;
    }
    CKuvCall_Der* Ending() {
        CKuvCall_Der* call = Connected();
        EXPECT_EQ(call->CallEnd(), 1);
        return call;
    }
    CKuvCall_Der* Holding() {
        CKuvCall_Der* call = Connected();
        EXPECT_EQ(call->Hold(), 1);
        return call;
    }
    // Answers the re-INVITE of a hold. The dialog identifiers set here later form the Replaces
    // value of the REFER: handle 5 would give cid5 with to-tag=theirs and from-tag=mine.
    CKuvCall_Der* HeldAfter(CKuvCall_Der* call, unsigned long session) {
        Message answer;
        answer.body = Sdp(kPeerAudio);
        answer.callIdText = "cid" + std::to_string(call->GetSipHandle());
        answer.fromTag = "mine";
        answer.toTag = "theirs";
        Accept(answer, call->GetSipHandle(), session);
        Connect(call->GetSipHandle(), session);
        return call;
    }
    CKuvCall_Der* Held() { return HeldAfter(Holding(), kOutSession); }
    CKuvCall_Der* PeerHolding() {
        CKuvCall_Der* call = Connected();
        Message hold;
        // With sendonly the peer still sends but no longer takes audio, which is how SDP expresses
        // a hold by the other side.
        hold.body = Sdp(kPeerAudio, "10.0.0.2", "a=sendonly\r\n");
        ReInvite(hold, call->GetSipHandle(), kOutSession);
        return call;
    }
    // PeerHolding() stops once the re-INVITE has arrived; the Connect here completes it.
    CKuvCall_Der* HeldByPeer() {
        CKuvCall_Der* call = PeerHolding();
        Connect(call->GetSipHandle(), kOutSession);
        return call;
    }
    CKuvCall_Der* Cancelling() {
        // Starts from Proceeding() because SIP allows a CANCEL only after a provisional response.
        CKuvCall_Der* call = Proceeding();
        EXPECT_EQ(call->CallCancel(), 1);
        return call;
    }
    // Stops at the final response; a test that needs the call finished must send Disconnect
    // itself.
    CKuvCall_Der* Rejected() {
        CKuvCall_Der* call = Calling();
        Message response;
        Reject(response, call->GetSipHandle(), kOutSession, 404);
        return call;
    }
    CKuvCall_Der* Redirected() {
        CKuvCall_Der* call = Calling();
        Message response;
        response.contact = "sip:bob@10.0.0.7";
        Reject(response, call->GetSipHandle(), kOutSession, 302);
        return call;
    }
    CKuvCall_Der* ReplacesRefused() {
        Message offer;
        offer.body = Sdp(kPeerAudio);
        // No AddDialog() precedes this offer, so these identifiers match no dialog known to the
        // fake.
        offer.replacesCallId = "elsewhere";
        offer.replacesTo = "a";
        offer.replacesFrom = "b";
        Incoming(offer, kInHandle, kInSession);
        return control_->GetKuvCall(kInHandle);
    }

    // Transferor: A held, B the consultation call connected.
    CKuvCall_Der* heldCall_ = nullptr;
    CKuvCall_Der* Consulting() {
        // The first call must be on hold, and stored, before the second is placed; the transfer
        // helpers below work on heldCall_.
        heldCall_ = Held();
        CKuvCall_Der* second = Create();
        EXPECT_EQ(second->Call("sip:alice@10.0.0.1", "Alice", "sip:carol@example.test", "Carol", 3),
                  1);
        Prov(second->GetSipHandle(), kSecondSession);
        return Answered(second, kSecondSession);
    }
    // Transfer() is called on the held call with the consultation call as its argument, and puts
    // the latter on hold, so that call is the one whose re-INVITE is now open.
    CKuvCall_Der* TransferHolding() {
        CKuvCall_Der* consultation = Consulting();
        EXPECT_EQ(heldCall_->Transfer(consultation), 1);
        return consultation;
    }
    // Answering that hold supplies the dialog identifiers and lets the REFER go out on heldCall_.
    CKuvCall_Der* AwaitingReplacement() {
        CKuvCall_Der* consultation = TransferHolding();
        HeldAfter(consultation, kSecondSession);
        return consultation;
    }
    // Same situation as AwaitingReplacement(), seen from the call that carries the REFER.
    CKuvCall_Der* Referring() {
        AwaitingReplacement();
        return heldCall_;
    }
    CKuvCall_Der* TransferHoldFailed() {
        CKuvCall_Der* consultation = TransferHolding();
        // The timeout takes the place of the answer that HeldAfter() would give to the hold.
        Announce(consultation->GetSipHandle(), kSecondSession, SIP_ANNOUNCE_TIMEOUT);
        return consultation;
    }
    CKuvCall_Der* Replaced() {
        CKuvCall_Der* consultation = AwaitingReplacement();
        Hangup(consultation->GetSipHandle(), kSecondSession);
        return consultation;
    }

    // Transferee: A' held by the peer receives a REFER with Replaces.
    CKuvCall_Der* Transferring() {
        // The hold by the peer is a precondition: a REFER on a plain connected call is answered
        // with 406.
        CKuvCall_Der* call = HeldByPeer();
        Message refer;
        refer.referToUri = "sip:carol@10.0.0.3";
        refer.referHeaderName = "Replaces";
        refer.referHeaderValue = "cidB;to-tag=carol;from-tag=alice";
        Refer(refer, call->GetSipHandle(), kOutSession);
        return call;
    }
    // The REFER leaves a NOTIFY open, and the new call is dialled when that NOTIFY is answered
    // with 200. The call returned is the new one, not the one that received the REFER.
    CKuvCall_Der* TransferDialling() {
        CKuvCall_Der* call = Transferring();
        RespondNotify(call->GetSipHandle(), kOutSession, 200);
        return call->SecondCall();
    }
    CKuvCall_Der* TransferError() {
        CKuvCall_Der* call = Transferring();
        // The mask ties the timeout to the open NOTIFY, so the 200 that would start the dialling
        // does not come.
        Announce(call->GetSipHandle(), kOutSession, SIP_ANNOUNCE_TIMEOUT, SIP_MASK_NOTIFY);
        return call;
    }
    CKuvCall_Der* TransferRefused() {
        CKuvCall_Der* newCall = TransferDialling();
        Message response;
        Reject(response, newCall->GetSipHandle(), kSecondSession, 580);
        return newCall;
    }

    // Target: the call with the transferor, held by it, and a new INVITE replacing it.
    CKuvCall_Der* TargetReplacing() {
        CKuvCall_Der* consultation = HeldByPeer();
        // The offer below has to repeat all three identifiers, with "ours" as the to-tag and
        // "theirs" as the from-tag; one that differs gets the offer refused with 580.
        calls_fake::AddDialog(consultation->GetSipHandle(), kOutSession, "cidT", "ours", "theirs");
        Message offer;
        offer.body = Sdp(kPeerAudio, "10.0.0.4");
        offer.replacesCallId = "cidT";
        offer.replacesTo = "ours";
        offer.replacesFrom = "theirs";
        Incoming(offer, kTargetHandle, kTargetSession);
        return consultation;
    }
};

}  // namespace calls_testing
