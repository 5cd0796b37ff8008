// Calls through the plug-in, the real stack and media engine against sipp scenarios, in the
// test's own network namespace: the offer and a static answer, 486, 404, a 407 challenge, a
// 302 redirect, hold and resume both ways, a MESSAGE challenged with 401, and the transferee's
// and the target's sides of an attended transfer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calls_note_window.h"
#include "plugin_chain.h"
#include "private_network.h"
#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "testing/peer_process.h"
#include "win/module.h"

namespace {

using calls_testing::Note;
using calls_testing::NoteWindow;
using kuv_test::PeerProcess;
using kuv_test::ReadFile;
using kuv_test::WaitForUdp;
using namespace std::chrono_literals;

constexpr const char* kPeerIp = "127.0.0.2";
constexpr const char* kSecondPeerIp = "127.0.0.3";
constexpr unsigned short kPeerPort = 5060;
constexpr const char* kUs = "127.0.0.1:5070";
// The registrar never answers: registering only stores the credentials for challenges of
// the user's realm, the domain of the registered URI.
constexpr const char* kConfig =
    "SIPPort=5070\nRTPPort=4002\nSIPRegServer=127.0.0.5\ntransport=2\nT1Timer=100\n";

class CallsSipp : public adaptor_testing::PluginChain<NoteWindow> {
protected:
    void SetUp() override {
        if (!adaptor_testing::InPrivateNetwork()) GTEST_SKIP() << "needs a private network";
        setenv("KUV_SOUND_DEVICE", "null", 1);
        ASSERT_NO_FATAL_FAILURE(LinkPlugin(CALLS_PROGRAM_DIR));
        ASSERT_NO_FATAL_FAILURE(StartPlugin(kConfig));
        ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", "sip:alice@peers.test", "Alice"), 1);
    }

    void TearDown() override {
        if (sip_ != nullptr) {
            window_.Pump();
            for (CKuvCall* call : calls_) sip_->DestroyKuvCall(call);
            for (CKuvIM* im : ims_) sip_->DestroyKuvIM(im);
            window_.Pump();
            sip_->EndSipControl();
            delete sip_;
            sip_ = nullptr;
        }
        window_.Pump();
        poster_.reset();
        factory_.reset();
        win::SetProgramFolderForTesting("");
    }

    // sipp with one scenario; remote empty: it waits at ip as a server.
    std::unique_ptr<PeerProcess> Sipp(const std::string& scenario, const char* ip,
                                      const std::string& remote = "",
                                      const std::vector<std::string>& keys = {}) {
        std::string log = peers_.path() + "/" + ip + "-messages.log";
        std::vector<std::string> argv = {
            "/usr/bin/sipp",           "-sf", scenario, "-i",       ip,    "-p",
            std::to_string(kPeerPort), "-m",  "1",      "-timeout", "20s", "-trace_msg",
            "-message_file",           log};
        for (std::size_t i = 0; i + 1 < keys.size(); i += 2) {
            argv.insert(argv.end(), {"-key", keys[i], keys[i + 1]});
        }
        if (!remote.empty()) {
            argv.insert(argv.begin() + 1, remote);
            argv.insert(argv.end(), {"-s", "alice"});
        }
        auto peer = std::make_unique<PeerProcess>(argv, peers_.path() + "/" + ip + "-sipp.log");
        if (remote.empty()) {
            EXPECT_TRUE(WaitForUdp(ip, kPeerPort, 5s));
        }
        return peer;
    }
    std::string Messages(const char* ip) {
        return ReadFile(peers_.path() + "/" + ip + "-messages.log");
    }

    // Pumps until a notification of this code (and result, when not 0) arrived.
    bool WaitFor(int code, int result, Note* out = nullptr, std::chrono::seconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Note& note : window_.Take()) {
                seen_.push_back(note);
            }
            for (std::size_t i = 0; i < seen_.size(); ++i) {
                if (seen_[i].code == code && (result == 0 || seen_[i].result == result)) {
                    if (out != nullptr) *out = seen_[i];
                    seen_.erase(seen_.begin() + static_cast<long>(i));
                    return true;
                }
            }
            usleep(5000);
        }
        return false;
    }

    CKuvCall* Dial(const std::string& to) {
        CKuvCall* call = sip_->CreateKuvCall(0);
        EXPECT_NE(call, nullptr);
        calls_.push_back(call);
        EXPECT_EQ(call->Call("sip:alice@peers.test", "Alice", to.c_str(), "Bob", 3), 1)
            << std::hex << sip_->GetErrorNo();
        return call;
    }

    std::vector<CKuvCall*> calls_;
    std::vector<CKuvIM*> ims_;
    std::vector<Note> seen_;
};

std::string Ours(const char* name) {
    return std::string(CALLS_SCENARIOS) + "/" + name;
}
std::string Stacks(const char* name) {
    return std::string(STACK_SCENARIOS) + "/" + name;
}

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

TEST_F(CallsSipp, ProxyChallengeIsAnsweredOnce) {
    auto peer = Sipp(Stacks("uas_proxy_auth.xml"), kPeerIp);
    CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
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

TEST_F(CallsSipp, MessageChallengedWith401) {
    auto peer = Sipp(Stacks("uas_message_auth.xml"), kPeerIp);
    CKuvIM* im = sip_->CreateKuvIM();
    ASSERT_NE(im, nullptr);
    ims_.push_back(im);
    ASSERT_EQ(
        im->SendIM("sip:alice@peers.test", "Alice", "sip:bob@127.0.0.2:5060", "Bob", "hello there"),
        1);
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
TEST_F(CallsSipp, InviteWithReplacesIsAnsweredAndTheReplacedCallEnded) {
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

    auto transferee = Sipp(Ours("uac_invite_replaces.xml"), kSecondPeerIp, kUs,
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
