// Incoming calls, re-INVITEs, REFER and NOTIFY, MESSAGE: callback order and what sipp saw.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "sipp_peer.h"
#include "stack_driver.h"

using namespace siplib_test;
using Order = std::vector<std::string>;

namespace {

// Runs the stack against sipp scenarios on loopback, alternating calls into the stack with waits
// for the callbacks they should cause. The waits name a callback and its occurrence number, which
// keeps a test in step with the stack, and the session handle for the next call comes from a
// callback already received. Tests give their driver and peer an address that no other case here
// uses. Comparing the whole recorded order catches a surplus callback that the single waits would
// miss, and sipp.finish() adds the peer's verdict.
constexpr unsigned short kStackPort = 5060;
constexpr unsigned short kPeerPort = 5070;

// The result points into text instead of copying it, so text must stay alive and unchanged for as
// long as the content is used.
_SSipContent sdpBody(std::string& text) {
    return {const_cast<char*>("application/sdp"), text.size(), text.data()};
}

std::string remote(const std::string& ip) {
    return ip + ":" + std::to_string(kStackPort);
}

// The answered call from which the re-INVITE and REFER tests start, with the handles they go on
// using. It refers to the driver without owning it, so the driver must outlive it.
struct Connected {
    StackDriver& d;
    std::string ip;
    unsigned long call = 0;
    unsigned long session = 0;
    // Kept as a member so that the offer's bytes are still there after establish() returns.
    std::string sdp;

    // Stops with false at the first step that fails. On success the first "accept" and the first
    // "connect" are used up, so a re-INVITE made afterwards has to wait for occurrence 2.
    bool establish() {
        HeaderSetBuilder id;
        id.withFromTo("sip:alice@" + ip, "sip:service@" + ip + ":" + std::to_string(kPeerPort));
        if (SipCreateCall(&call, SIP_SESSION_CALL, &id.set) != 0) return false;
        sdp = sdpOffer(ip, 7000);
        _SSipContent body = sdpBody(sdp);
        std::string uri = "sip:service@" + ip + ":" + std::to_string(kPeerPort);
        if (SipPlaceCall(call, nullptr, uri.c_str(), nullptr, &body) != 0) return false;
        auto accept = d.waitFor("accept");
        if (!accept) return false;
        // The session handle is taken from the accept callback, and the ACK has to name it
        // together with the call.
        session = accept->hSession;
        return SipAckCall(call, session, nullptr, nullptr) == 0 && d.waitFor("connect");
    }
};

// The parameter tells whether the peer acknowledges our 200.
class IncomingTest : public ::testing::TestWithParam<bool> {};

// INVITE -> incoming; our 180 and 200; ACK -> ack, connect(0); or no ACK -> announce, BYE,
// disconnect after 64*T1.
TEST_P(IncomingTest, siplib_IncomingInvite) {
    bool acked = GetParam();
    std::string ip = acked ? "127.0.0.30" : "127.0.0.31";
    StackDriver d(ip, kStackPort, 50);
    ASSERT_TRUE(d.ok());
    // Here sipp is the caller, so it is given the stack's address and starts only after the driver
    // is up; otherwise its INVITE could find nobody listening.
    SippPeer sipp(acked ? "uac_invite_ack.xml" : "uac_invite_noack.xml", ip, kPeerPort, remote(ip));
    auto incoming = d.waitFor("incoming");
    ASSERT_NE(incoming, nullptr) << sipp.logs();
    EXPECT_NE(incoming->hSip, 0u);
    EXPECT_NE(incoming->hSession, 0u);
    EXPECT_NE(incoming->body.find("m=audio 6000"), std::string::npos);
    EXPECT_NE(incoming->fromUri.find("sipp@"), std::string::npos);
    ASSERT_EQ(SipProvCall(incoming->hSip, incoming->hSession, 180, "Ringing", nullptr, nullptr), 0);
    std::string answer = sdpOffer(ip, 7100);
    _SSipContent body = sdpBody(answer);
    ASSERT_EQ(SipAcceptCall(incoming->hSip, incoming->hSession, 200, "OK", nullptr, &body), 0);
    // A second answer to the same INVITE is refused.
    EXPECT_EQ(SipAcceptCall(incoming->hSip, incoming->hSession, 200, "OK", nullptr, &body),
              SIP_ERR_STATE);
    // With T1 at its usual 500 ms, 64*T1 would be 32 s and outlast these 10 s, so the case without
    // an ACK relies on the driver running with a shorter T1.
    auto end = d.waitFor("disconnect", 1, std::chrono::seconds(10));
    ASSERT_NE(end, nullptr) << sipp.logs();
    if (acked) {
        EXPECT_EQ(end->result, SIP_END_NORMAL);
        // The peer's BYE shows as "hangup" before the session's end is reported.
        EXPECT_EQ(d.order(), (Order{"incoming", "ack", "connect", "hangup", "disconnect"}));
    } else {
        EXPECT_EQ(end->result, SIP_END_FAILED);
        // The announcement comes before the disconnect that was just seen, so it has already been
        // recorded by now.
        auto announce = d.waitFor("announce");
        ASSERT_NE(announce, nullptr);
        EXPECT_EQ(announce->result, SIP_ANNOUNCE_NO_ACK);
        EXPECT_EQ(d.order(), (Order{"incoming", "announce", "disconnect"}));
    }
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
    // The end of the session does not release the call; its handle is still valid and is deleted
    // separately.
    EXPECT_EQ(SipDeleteCall(incoming->hSip), 0);
}

INSTANTIATE_TEST_SUITE_P(Ack, IncomingTest, ::testing::Values(true, false));

// Our re-INVITEs for hold: a=sendonly, then connection address 0.0.0.0; each accept -> ACK ->
// connect(0); sipp checks the bodies and that the origin version rises.
TEST(ReInviteTest, siplib_HoldBySendonlyAndByNullAddress) {
    std::string ip = "127.0.0.32";
    StackDriver d(ip, kStackPort);
    ASSERT_TRUE(d.ok());
    SippPeer sipp("uas_reinvite.xml", ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    Connected c{d, ip, 0, 0, {}};
    ASSERT_TRUE(c.establish()) << sipp.logs();
    std::string hold1 = sdpOffer(ip, 7000, "sendonly");
    _SSipContent b1 = sdpBody(hold1);
    ASSERT_EQ(SipReInviteCall(c.call, c.session, nullptr, nullptr, &b1), 0);
    // Occurrence 1 was the answer to the first INVITE, inside establish().
    auto accept = d.waitFor("accept", 2);
    ASSERT_NE(accept, nullptr) << sipp.logs();
    _SSipMediaList list;
    // This content points into the recorded event's body, so the event must be kept until the
    // parse is done.
    _SSipContent answer{nullptr, accept->body.size(), const_cast<char*>(accept->body.data())};
    ASSERT_EQ(SipParseMediaList(&list, &answer), 0);
    ASSERT_EQ(list.nStreams, 1);
    // The answer to our sendonly has to be recvonly. Only the stream's last attribute is looked
    // at, so the direction must come last in the peer's SDP.
    EXPECT_EQ(list.asStream[0].asAttribute[list.asStream[0].nAttributes - 1].eKind,
              SIP_ATTR_RECVONLY);
    // Another re-INVITE while this one waits for its ACK is refused.
    EXPECT_EQ(SipReInviteCall(c.call, c.session, nullptr, nullptr, &b1), SIP_ERR_STATE);
    // The ACK completes this exchange, and only then is the next re-INVITE accepted.
    ASSERT_EQ(SipAckCall(c.call, c.session, nullptr, nullptr), 0);
    ASSERT_NE(d.waitFor("connect", 2), nullptr);
    // This form of hold passes no direction and asks for the null connection address instead.
    std::string hold2 = sdpOffer(ip, 7000, nullptr, true);
    _SSipContent b2 = sdpBody(hold2);
    ASSERT_EQ(SipReInviteCall(c.call, c.session, nullptr, nullptr, &b2), 0);
    ASSERT_NE(d.waitFor("accept", 3), nullptr) << sipp.logs();
    ASSERT_EQ(SipAckCall(c.call, c.session, nullptr, nullptr), 0);
    auto connect = d.waitFor("connect", 3);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->result, 0);
    ASSERT_EQ(SipHangupCall(c.call, c.session, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(d.waitFor("disconnect"), nullptr);
    // The answer to the BYE arrives after the disconnect, so it is awaited before the order is
    // compared.
    ASSERT_NE(d.waitFor("respond-bye"), nullptr);
    // The three accept and connect pairs belong to the first INVITE and the two holds.
    EXPECT_EQ(d.order(), (Order{"accept", "connect", "accept", "connect", "accept", "connect",
                                "disconnect", "respond-bye"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
}

// REFER with Refer-To carrying Replaces -> respond-refer 202; the peer's NOTIFY (answered by
// the stack) reaches the notify slot and its sipfrag parses; our NOTIFY with a sipfrag body.
TEST(TransferTest, siplib_ReferAndNotifyWithSipfrag) {
    std::string ip = "127.0.0.33";
    StackDriver d(ip, kStackPort);
    ASSERT_TRUE(d.ok());
    SippPeer sipp("uas_refer.xml", ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    Connected c{d, ip, 0, 0, {}};
    ASSERT_TRUE(c.establish()) << sipp.logs();

    _SSipDialogId id{};
    std::strcpy(id.szCallId, "abc");
    std::strcpy(id.szCallIdHost, "host.test");
    std::strcpy(id.szToTag, "tt1");
    std::strcpy(id.szFromTag, "ff2");
    char replaces[512];
    unsigned long length = sizeof replaces;
    ASSERT_EQ(SipEncodeReplaces(&id, replaces, &length), 0);
    _SSipPair header{const_cast<char*>("Replaces"), replaces};
    _SSipPairList headers{1, 1, {&header}};
    std::string target = "sip:carol@" + ip + ":5090";
    // The header set reaches the Replaces text through a chain of pointers to locals: set,
    // referTo, headers, header, replaces. They all have to live until SipRefer has returned.
    _SSipReferTo referTo{};
    referTo.pszUri = target.data();
    referTo.pUriHeaders = &headers;
    std::string me = "sip:alice@" + ip;
    _SSipAddress referredBy{nullptr, me.data(), nullptr};
    _SSipHeaderSet set{};
    set.pReferTo = &referTo;
    set.pReferredBy = &referredBy;
    ASSERT_EQ(SipRefer(c.call, c.session, nullptr, nullptr, &set, nullptr), 0);
    auto refer = d.waitFor("respond-refer");
    ASSERT_NE(refer, nullptr) << sipp.logs();
    EXPECT_EQ(refer->status, 202u);
    auto notify = d.waitFor("notify");
    ASSERT_NE(notify, nullptr) << sipp.logs();
    EXPECT_EQ(notify->contentType, "message/sipfrag");
    unsigned int status = 0;
    char reason[64];
    // The body is passed with its explicit size, and a successful parse fills both status and
    // reason.
    ASSERT_EQ(
        SipParseSipfrag(notify->body.c_str(), notify->body.size(), &status, reason, sizeof reason),
        0);
    EXPECT_EQ(status, 200u);
    EXPECT_STREQ(reason, "OK");

    char frag[512];
    unsigned long fragLength = sizeof frag;
    // This writes "SIP/2.0 100 Trying" and a line break, so fragLength drops from 512 to 20. That
    // value then serves as the body's size, which keeps the terminator out of the message.
    ASSERT_EQ(SipEncodeSipfrag(100, "Trying", frag, &fragLength), 0);
    // A NOTIFY has to name its event package and the state of the subscription, so both headers
    // are supplied.
    _SSipEvent event{const_cast<char*>("refer"), 0, 0, {}};
    _SSipSubscriptionState state{const_cast<char*>("active"), 0, 0, {}};
    _SSipHeaderSet notifySet{};
    notifySet.pEvent = &event;
    notifySet.pSubscriptionState = &state;
    _SSipContent fragBody{const_cast<char*>("message/sipfrag"), fragLength, frag};
    ASSERT_EQ(SipNotify(c.call, c.session, nullptr, &notifySet, &fragBody), 0);
    auto answered = d.waitFor("respond-notify");
    ASSERT_NE(answered, nullptr) << sipp.logs();
    EXPECT_EQ(answered->status, 200u);
    // The NOTIFY went out within the call's dialog, so its answer is reported under the call's
    // session kind.
    EXPECT_EQ(answered->kind, SIP_SESSION_CALL);
    ASSERT_EQ(SipHangupCall(c.call, c.session, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(d.waitFor("disconnect"), nullptr);
    ASSERT_NE(d.waitFor("respond-bye"), nullptr);
    EXPECT_EQ(d.order(), (Order{"accept", "connect", "respond-refer", "notify", "respond-notify",
                                "disconnect", "respond-bye"}));
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
}

// MESSAGE challenged with 401 (qop=auth): every response reported, the resend carries a digest
// that sipp verifies, no disconnect.
TEST(MessageTest, siplib_MessageAnsweredAfterChallenge) {
    std::string ip = "127.0.0.34";
    StackDriver d(ip, kStackPort);
    ASSERT_TRUE(d.ok());
    SippPeer sipp("uas_message_auth.xml", ip, kPeerPort);
    ASSERT_TRUE(sipp.ready());
    std::string to = "sip:service@" + ip + ":" + std::to_string(kPeerPort);
    HeaderSetBuilder id;
    id.withFromTo("sip:alice@" + ip, to);
    unsigned long call = 0;
    ASSERT_EQ(SipCreateCall(&call, SIP_SESSION_MESSAGE, &id.set), 0);
    std::string text = "hello there";
    _SSipContent body{const_cast<char*>("text/plain"), text.size(), text.data()};
    // No session exists yet, so 0 is passed; the first response brings the handle that the resend
    // uses.
    ASSERT_EQ(SipMessage(call, 0, nullptr, to.c_str(), nullptr, &body), 0);
    auto challenge = d.waitFor("respond-message");
    ASSERT_NE(challenge, nullptr) << sipp.logs();
    EXPECT_EQ(challenge->status, 401u);
    EXPECT_TRUE(challenge->qopAuth);
    HeaderSetBuilder creds;
    // The credentials are built from the received challenge, so this cannot be prepared before the
    // 401 has arrived.
    creds.withCredentials(*challenge, "alice", "wonderland");
    ASSERT_EQ(SipMessage(call, challenge->hSession, nullptr, to.c_str(), &creds.set, &body), 0);
    auto ok = d.waitFor("respond-message", 2);
    ASSERT_NE(ok, nullptr) << sipp.logs();
    EXPECT_EQ(ok->status, 200u);
    // The resend stays in the same session, unlike a challenged INVITE, which gets a new one.
    EXPECT_EQ(ok->hSession, challenge->hSession);
    EXPECT_EQ(sipp.finish(), 0) << sipp.logs();
    // Leaves time for an unwanted disconnect to arrive before the order is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(d.order(), (Order{"respond-message", "respond-message"}));
    EXPECT_EQ(SipDeleteCall(call), 0);
}

}  // namespace
