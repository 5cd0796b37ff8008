// Our INVITE against sipp: the callback order and what sipp saw on the wire.
#include <gtest/gtest.h>

#include <thread>

#include "sipp_peer.h"
#include "stack_driver.h"

using namespace siplib_test;
using Order = std::vector<std::string>;

namespace {

// Places calls to sipp scenarios that answer, refuse, challenge, ring or hang up, and checks which
// callbacks follow. Outgoing joins a driver with one call and its SDP; place() creates the call
// and sends the INVITE, and the tests continue with the session handles that callbacks deliver.
// The peer must be ready before place(), or the INVITE would find nobody listening. The order
// comparisons also cover callbacks that were never awaited, such as the "prov" of an answered
// call.
constexpr unsigned short kStackPort = 5060;
constexpr unsigned short kPeerPort = 5070;

struct Outgoing {
    std::string ip;
    StackDriver driver;
    unsigned long call = 0;
    std::string sdp;
    // Points into sdp, which must therefore stay unchanged while body is in use. Both outlast
    // place(), so a test can send the same offer again.
    _SSipContent body{};

    explicit Outgoing(const std::string& address) : ip(address), driver(address, kStackPort) {}

    // Gives -1 when the call could not be created, otherwise the result of SipPlaceCall, where 0
    // is success. The extra headers go into the INVITE only, not into the call's own identity.
    int place(const _SSipHeaderSet* extra = nullptr) {
        HeaderSetBuilder id;
        id.withFromTo("sip:alice@" + ip, "sip:service@" + ip + ":" + std::to_string(kPeerPort));
        if (SipCreateCall(&call, SIP_SESSION_CALL, &id.set) != 0) return -1;
        sdp = sdpOffer(ip, 7000);
        body = {const_cast<char*>("application/sdp"), sdp.size(), sdp.data()};
        std::string uri = "sip:service@" + ip + ":" + std::to_string(kPeerPort);
        return SipPlaceCall(call, nullptr, uri.c_str(), extra, &body);
    }
};

TEST(CallOutTest, siplib_AnsweredCallIsAckedByTheCallerOnly) {
    Outgoing o("127.0.0.20");
    ASSERT_TRUE(o.driver.ok());
    SippPeer sipp("uas_answer.xml", o.ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    ASSERT_EQ(o.place(), 0);
    auto accept = o.driver.waitFor("accept");
    ASSERT_NE(accept, nullptr) << sipp.logs();
    EXPECT_EQ(accept->status, 200u);
    EXPECT_NE(accept->body.find("m=audio 6000"), std::string::npos);
    // The stack does not ACK by itself: no connect before our ACK.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(o.driver.count("connect"), 0u);
    // The session handle comes from the accept callback, and this ACK is what brings the connect.
    ASSERT_EQ(SipAckCall(o.call, accept->hSession, nullptr, nullptr), 0);
    auto connect = o.driver.waitFor("connect");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->result, 0);
    ASSERT_EQ(SipHangupCall(o.call, accept->hSession, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(o.driver.waitFor("disconnect"), nullptr);
    // The session ended with our BYE; the peer's answer still comes.
    ASSERT_NE(o.driver.waitFor("respond-bye"), nullptr);
    // "disconnect" stands before "respond-bye" because our own BYE ends the session without
    // waiting for its answer.
    EXPECT_EQ(o.driver.order(), (Order{"prov", "accept", "connect", "disconnect", "respond-bye"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
}

// A peer that vanished takes our BYE and never answers: the session ends for us as soon as the
// BYE is out, once, long before the BYE's own time-out (64 x T1 = 32 s).
TEST(CallOutTest, siplib_OurByeEndsTheSessionWithoutWaitingForAnAnswer) {
    Outgoing o("127.0.0.25");
    ASSERT_TRUE(o.driver.ok());
    SippPeer sipp("uas_bye_unanswered.xml", o.ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    ASSERT_EQ(o.place(), 0);
    auto accept = o.driver.waitFor("accept");
    ASSERT_NE(accept, nullptr) << sipp.logs();
    ASSERT_EQ(SipAckCall(o.call, accept->hSession, nullptr, nullptr), 0);
    ASSERT_NE(o.driver.waitFor("connect"), nullptr);
    ASSERT_EQ(SipHangupCall(o.call, accept->hSession, nullptr, nullptr, nullptr), 0);
    // sipp holds the BYE unanswered for 4 s.
    auto end = o.driver.waitFor("disconnect", 1, std::chrono::milliseconds(3000));
    ASSERT_NE(end, nullptr) << sipp.logs();
    EXPECT_EQ(end->result, SIP_END_NORMAL);
    EXPECT_EQ(end->hSession, accept->hSession);
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
    // Whatever becomes of the BYE afterwards ends nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // There is still one disconnect, and no "respond-bye", since no answer to the BYE has come.
    EXPECT_EQ(o.driver.order(), (Order{"prov", "accept", "connect", "disconnect"}));
    // The dialog is over: nothing more can be sent in it.
    EXPECT_EQ(SipHangupCall(o.call, accept->hSession, nullptr, nullptr, nullptr), SIP_ERR_STATE);
    // The call handle outlives its dialog and can still be deleted.
    EXPECT_EQ(SipDeleteCall(o.call), 0);
}

TEST(CallOutTest, siplib_BusyIsRejectedThenEnded) {
    Outgoing o("127.0.0.21");
    ASSERT_TRUE(o.driver.ok());
    SippPeer sipp("uas_busy.xml", o.ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    ASSERT_EQ(o.place(), 0);
    auto reject = o.driver.waitFor("reject");
    ASSERT_NE(reject, nullptr) << sipp.logs();
    EXPECT_EQ(reject->status, 486u);
    // The transaction acknowledged the 486 already.
    EXPECT_EQ(SipAckCall(o.call, reject->hSession, nullptr, nullptr), 0);
    auto end = o.driver.waitFor("disconnect");
    ASSERT_NE(end, nullptr);
    // A refusal is reported twice, first as the reject and then as the session's end, with the
    // same status and session handle.
    EXPECT_EQ(end->result, SIP_END_REJECTED);
    EXPECT_EQ(end->status, 486u);
    EXPECT_EQ(end->hSession, reject->hSession);
    EXPECT_EQ(o.driver.order(), (Order{"reject", "disconnect"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
}

TEST(CallOutTest, siplib_ProxyChallengeIsAnsweredOnTheSameHandle) {
    Outgoing o("127.0.0.22");
    ASSERT_TRUE(o.driver.ok());
    SippPeer sipp("uas_proxy_auth.xml", o.ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    ASSERT_EQ(o.place(), 0);
    auto challenge = o.driver.waitFor("reject");
    ASSERT_NE(challenge, nullptr) << sipp.logs();
    EXPECT_EQ(challenge->status, 407u);
    // Stops the test here if no challenge was recorded, because the credentials below are built
    // from its fields.
    ASSERT_TRUE(challenge->hasChallenge);
    EXPECT_EQ(challenge->challengeKind, SIP_AUTH_PROXY);
    EXPECT_EQ(challenge->realm, "peers.test");
    // The challenged attempt ends as a session of its own. Waiting for that end before the second
    // INVITE fixes its place in the order checked below.
    ASSERT_NE(o.driver.waitFor("disconnect"), nullptr);
    HeaderSetBuilder creds;
    creds.withCredentials(*challenge, "alice", "wonderland");
    std::string uri = "sip:service@" + o.ip + ":" + std::to_string(kPeerPort);
    // The same call handle and the same body are used again; only the credentials are added,
    // through the extra headers.
    ASSERT_EQ(SipPlaceCall(o.call, nullptr, uri.c_str(), &creds.set, &o.body), 0);
    auto accept = o.driver.waitFor("accept");
    ASSERT_NE(accept, nullptr) << sipp.logs();
    // The second attempt is a new session, yet it keeps the Call-ID and From tag, so the peer can
    // see it as the same call tried again.
    EXPECT_NE(accept->hSession, challenge->hSession);
    EXPECT_EQ(accept->callId, challenge->callId);
    EXPECT_EQ(accept->fromTag, challenge->fromTag);
    ASSERT_EQ(SipAckCall(o.call, accept->hSession, nullptr, nullptr), 0);
    ASSERT_NE(o.driver.waitFor("connect"), nullptr);
    ASSERT_EQ(SipDeleteCall(o.call), 0);  // a confirmed dialog: the stack sends BYE
    // No second disconnect is expected from the delete. Whether the BYE reached the peer is left
    // to the result of sipp.finish().
    EXPECT_EQ(o.driver.order(), (Order{"reject", "disconnect", "accept", "connect"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
}

TEST(CallOutTest, siplib_CancelAfterRinging) {
    Outgoing o("127.0.0.23");
    ASSERT_TRUE(o.driver.ok());
    SippPeer sipp("uas_cancel.xml", o.ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    ASSERT_EQ(o.place(), 0);
    // SIP allows a CANCEL only after a provisional response, so the test waits for the 180 first.
    auto prov = o.driver.waitFor("prov");
    ASSERT_NE(prov, nullptr) << sipp.logs();
    EXPECT_EQ(prov->status, 180u);
    ASSERT_EQ(SipCancelCall(o.call, prov->hSession, nullptr, nullptr), 0);
    // The cancelled INVITE still gets a final response of its own, the 487, and it arrives as an
    // ordinary reject.
    auto reject = o.driver.waitFor("reject");
    ASSERT_NE(reject, nullptr) << sipp.logs();
    EXPECT_EQ(reject->status, 487u);
    // As with a busy peer, the session's end is reported separately after the reject.
    ASSERT_NE(o.driver.waitFor("disconnect"), nullptr);
    EXPECT_EQ(o.driver.order(), (Order{"prov", "reject", "disconnect"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
}

TEST(CallOutTest, siplib_PeerHangsUp) {
    Outgoing o("127.0.0.24");
    ASSERT_TRUE(o.driver.ok());
    SippPeer sipp("uas_peer_bye.xml", o.ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    ASSERT_EQ(o.place(), 0);
    auto accept = o.driver.waitFor("accept");
    ASSERT_NE(accept, nullptr) << sipp.logs();
    ASSERT_EQ(SipAckCall(o.call, accept->hSession, nullptr, nullptr), 0);
    // Nothing is sent after the ACK; the peer's BYE alone brings this about.
    auto end = o.driver.waitFor("disconnect");
    ASSERT_NE(end, nullptr) << sipp.logs();
    // The result is the same as when our side hangs up; the "hangup" in the order is what tells
    // the two apart.
    EXPECT_EQ(end->result, SIP_END_NORMAL);
    EXPECT_EQ(o.driver.order(), (Order{"accept", "connect", "hangup", "disconnect"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
    // The dialog is gone: nothing more can be sent in it.
    EXPECT_EQ(SipHangupCall(o.call, accept->hSession, nullptr, nullptr, nullptr), SIP_ERR_STATE);
}

}  // namespace
