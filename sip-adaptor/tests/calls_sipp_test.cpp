// Calls through the plug-in, the real stack and media engine against sipp scenarios, in the
// test's own network namespace: the offer and a static answer, 486, 404, a proxy's 407
// challenge (and a direct peer's, not answered), a 302 redirect, hold and resume both ways, a
// MESSAGE challenged with 401 by the proxy, and the transferee's and the target's sides of an
// attended transfer.
#include <gtest/gtest.h>

#include <string>

#include "calls_sipp_fixture.h"

namespace {

using calls_testing::CallsSipp;
using calls_testing::kPeerIp;
using calls_testing::kSecondPeerIp;
using calls_testing::kUs;
using calls_testing::Note;
using calls_testing::Ours;
using calls_testing::Stacks;
using kuv_test::ReadFile;
using namespace std::chrono_literals;

TEST_F(CallsSipp, OfferWithTelephoneEventsAndAStaticAnswer) {
    auto peer = Sipp(Ours("uas_answer_static.xml"), kPeerIp);
    CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    ASSERT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
    std::string messages = Messages(kPeerIp);
    EXPECT_NE(messages.find("a=fmtp:96 0-15"), std::string::npos);
}

TEST_F(CallsSipp, BusyAndNotFound) {
    {
        auto peer = Sipp(Stacks("uas_busy.xml"), kPeerIp);
        Dial("sip:bob@127.0.0.2:5060");
        EXPECT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 3)) << Messages(kPeerIp);
        EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
        EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
    }
    auto peer = Sipp(Ours("uas_notfound.xml"), kPeerIp);
    Dial("sip:bob@127.0.0.2:5060");
    EXPECT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 2)) << Messages(kPeerIp);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

// The peer is the configured proxy too (reached at SIPPort, as every configured server is):
// a target named by the domain goes through it, and its challenges are answered once.
class CallsSippProxy : public CallsSipp {
protected:
    CallsSippProxy()
        : CallsSipp(std::string(calls_testing::kConfig) + "SIPProxyServer=" + kPeerIp + "\n") {}
    static constexpr unsigned short kProxyPort = 5070;
};

TEST_F(CallsSippProxy, ProxyChallengeIsAnsweredOnce) {
    auto peer = Sipp(Stacks("uas_proxy_auth.xml"), kPeerIp, "", {}, kProxyPort);
    CKuvCall* call = Dial("sip:bob@peers.test");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

// A peer reached directly never sees the credentials, whatever realm it names.
TEST_F(CallsSipp, ChallengeOfAPeerReachedDirectlyIsNotAnswered) {
    auto peer = Sipp(Ours("uas_challenge_only.xml"), kPeerIp);
    Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 0)) << Messages(kPeerIp);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
    std::string messages = Messages(kPeerIp);
    EXPECT_EQ(messages.find("CSeq: 2 INVITE"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("Authorization:"), std::string::npos) << messages;
}

TEST_F(CallsSipp, RedirectIsFollowedToTheContact) {
    auto redirector = Sipp(Ours("uas_redirect.xml"), kPeerIp);
    auto target = Sipp(Ours("uas_answer_static.xml"), kSecondPeerIp);
    CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp) << Messages(kSecondPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(redirector->Wait(10s), 0) << Messages(kPeerIp);
    EXPECT_EQ(target->Wait(10s), 0) << Messages(kSecondPeerIp);
}

TEST_F(CallsSipp, HoldAndResumeByThisSide) {
    auto peer = Sipp(Ours("uas_hold.xml"), kPeerIp);
    CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    ASSERT_EQ(call->Hold(), 1);
    ASSERT_TRUE(WaitFor(KUV_HOLDNOTIFY, 1)) << Messages(kPeerIp);
    ASSERT_EQ(call->Unhold(), 1);
    Note unhold;
    ASSERT_TRUE(WaitFor(KUV_UNHOLDNOTIFY, 1, &unhold)) << Messages(kPeerIp);
    EXPECT_EQ(unhold.kind, 2);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

TEST_F(CallsSipp, HoldBySendonlyAndZeroAddressThenResumeByThePeer) {
    auto peer = Sipp(Ours("uac_peer_hold.xml"), kPeerIp, kUs);
    Note offered;
    ASSERT_TRUE(WaitFor(KUV_CALLNOTIFY, 0, &offered)) << Messages(kPeerIp);
    auto* call = static_cast<CKuvCall*>(offered.control);
    calls_.push_back(call);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    ASSERT_TRUE(WaitFor(KUV_HOLDNOTIFY, 1)) << Messages(kPeerIp);
    Note unhold;
    ASSERT_TRUE(WaitFor(KUV_UNHOLDNOTIFY, 1, &unhold)) << Messages(kPeerIp);
    EXPECT_EQ(unhold.kind, 2);
    ASSERT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

TEST_F(CallsSippProxy, MessageChallengedWith401) {
    auto peer = Sipp(Stacks("uas_message_auth.xml"), kPeerIp, "", {}, kProxyPort);
    CKuvIM* im = sip_->CreateKuvIM();
    ASSERT_NE(im, nullptr);
    ims_.push_back(im);
    ASSERT_EQ(
        im->SendIM("sip:alice@peers.test", "Alice", "sip:bob@peers.test", "Bob", "hello there"), 1);
    ASSERT_TRUE(WaitFor(KUV_IMSENDNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

// The value of the first header of this name in a message text (up to the line's end).
std::string HeaderValue(const std::string& messages, const std::string& name) {
    std::size_t at = messages.find("\n" + name + ":");
    if (at == std::string::npos) return {};
    at += name.size() + 2;
    std::size_t end = messages.find_first_of("\r\n", at);
    std::string value = messages.substr(at, end == std::string::npos ? end : end - at);
    std::size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first);
}

// The transferee: the peer holds the call, then refers it to a target with a Replaces header;
// the new INVITE carries that header, and once the target answered the referring peer learns
// it (NOTIFY 200) and its call is ended by this side.
TEST_F(CallsSipp, ReferWithReplacesIsCarriedOutByTheTransferee) {
    auto target = Sipp(Ours("uas_replaces_target.xml"), kSecondPeerIp);
    auto transferor =
        Sipp(Ours("uac_refer_replaces.xml"), kPeerIp, kUs,
             {"target", std::string(kSecondPeerIp) + ":5060", "target_ip", kSecondPeerIp});
    Note offered;
    ASSERT_TRUE(WaitFor(KUV_CALLNOTIFY, 0, &offered)) << Messages(kPeerIp);
    auto* call = static_cast<CKuvCall*>(offered.control);
    calls_.push_back(call);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    ASSERT_TRUE(WaitFor(KUV_HOLDNOTIFY, 1)) << Messages(kPeerIp);
    // The referred call ends and the new call to the target takes its place.
    Note replaced;
    ASSERT_TRUE(WaitFor(KUV_UNHOLDNOTIFY, 1, &replaced, 15s))
        << Messages(kPeerIp) << Messages(kSecondPeerIp);
    EXPECT_EQ(replaced.kind, 1);
    EXPECT_EQ(replaced.control, call);
    auto* newCall = static_cast<CKuvCall*>(replaced.other);
    ASSERT_NE(newCall, nullptr);
    ASSERT_NE(newCall, call);
    calls_.push_back(newCall);
    EXPECT_EQ(transferor->Wait(10s), 0) << Messages(kPeerIp);
    EXPECT_EQ(newCall->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(target->Wait(10s), 0) << Messages(kSecondPeerIp);
    std::string invite = Messages(kSecondPeerIp);
    EXPECT_NE(invite.find("INVITE sip:carol@127.0.0.3:5060"), std::string::npos) << invite;
}

// The target: a live call with one peer that holds it, then another peer's INVITE whose
// Replaces header names that dialog. It is answered without the user, and the replaced call is
// ended by BYE.
class CallsSippTarget : public CallsSipp {
protected:
    void ReplacesTheLiveCall(const char* scenario) {
        auto replacedPeer = Sipp(Ours("uas_replaced.xml"), kPeerIp);
        CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
        ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
        // The dialog as the peer saw it: our Call-ID and our tag.
        std::string messages = Messages(kPeerIp);
        std::string callId = HeaderValue(messages, "Call-ID");
        std::string from = HeaderValue(messages, "From");
        std::size_t tag = from.find(";tag=");
        ASSERT_FALSE(callId.empty()) << messages;
        ASSERT_NE(tag, std::string::npos) << messages;
        std::string localTag = from.substr(tag + 5);
        localTag = localTag.substr(0, localTag.find(';'));
        // The transferor holds this call before the transfer.
        ASSERT_TRUE(WaitFor(KUV_HOLDNOTIFY, 1)) << Messages(kPeerIp);

        auto transferee = Sipp(Ours(scenario), kSecondPeerIp, kUs,
                               {"replaced_call_id", callId, "replaced_local_tag", localTag});
        Note replaced;
        ASSERT_TRUE(WaitFor(KUV_UNHOLDNOTIFY, 1, &replaced, 15s))
            << Messages(kPeerIp) << Messages(kSecondPeerIp);
        EXPECT_EQ(replaced.kind, 1);
        EXPECT_EQ(replaced.control, call);
        auto* newCall = static_cast<CKuvCall*>(replaced.other);
        ASSERT_NE(newCall, nullptr);
        calls_.push_back(newCall);
        EXPECT_EQ(replacedPeer->Wait(10s), 0) << Messages(kPeerIp);
        EXPECT_EQ(newCall->CallEnd(), 1);
        EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
        EXPECT_EQ(transferee->Wait(10s), 0) << Messages(kSecondPeerIp);
    }
};

TEST_F(CallsSippTarget, InviteWithReplacesIsAnsweredAndTheReplacedCallEnded) {
    ReplacesTheLiveCall("uac_invite_replaces.xml");
}

// "Require: replaces" names an extension the phone implements: the INVITE is taken as above.
TEST_F(CallsSippTarget, InviteRequiringReplacesIsAnsweredAsTransferTarget) {
    ReplacesTheLiveCall("uac_invite_require_replaces.xml");
}

// A Replaces header that names no dialog of ours is refused and the live call stays up.
TEST_F(CallsSipp, InviteWithReplacesForAnotherDialogIsRefused) {
    auto replacedPeer = Sipp(Ours("uas_replaced.xml"), kPeerIp);
    CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    ASSERT_TRUE(WaitFor(KUV_HOLDNOTIFY, 1)) << Messages(kPeerIp);
    auto transferee = Sipp(Ours("uac_invite_replaces_refused.xml"), kSecondPeerIp, kUs,
                           {"replaced_call_id", "no-such-call", "replaced_local_tag", "x"});
    EXPECT_EQ(transferee->Wait(10s), 0) << Messages(kSecondPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(replacedPeer->Wait(10s), 0) << Messages(kPeerIp);
}

}  // namespace
