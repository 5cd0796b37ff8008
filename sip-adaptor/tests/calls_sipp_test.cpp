// Calls through the plug-in, the real stack and media engine against sipp scenarios, in the
// test's own network namespace: the offer and a static answer, 486, 404, a 407 challenge, a
// 302 redirect, hold and resume both ways, and a MESSAGE challenged with 401.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "calls_note_window.h"
#include "peer.h"
#include "private_network.h"
#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "win/module.h"

namespace {

using adaptor_testing::Peer;
using adaptor_testing::ReadFile;
using adaptor_testing::TempDir;
using adaptor_testing::WaitForUdp;
using adaptor_testing::WriteFile;
using calls_testing::Note;
using calls_testing::NoteWindow;
using namespace std::chrono_literals;

constexpr const char* kPeerIp = "127.0.0.2";
constexpr const char* kSecondPeerIp = "127.0.0.3";
constexpr unsigned short kPeerPort = 5060;
constexpr const char* kUs = "127.0.0.1:5070";
// The registrar never answers: registering only stores the credentials for challenges of
// the user's realm, the domain of the registered URI.
constexpr const char* kConfig =
    "SIPPort=5070\nRTPPort=4002\nSIPRegServer=127.0.0.5\ntransport=2\nT1Timer=100\n";

class CallsSipp : public testing::Test {
protected:
    void SetUp() override {
        if (!adaptor_testing::InPrivateNetwork()) GTEST_SKIP() << "needs a private network";
        setenv("KUV_SOUND_DEVICE", "null", 1);
        std::string plugin = std::string(CALLS_PROGRAM_DIR) + "/libKuvSipRoviv.so";
        ASSERT_EQ(symlink(plugin.c_str(), (folder_.Path() + "/libKuvSipRoviv.so").c_str()), 0);
        win::SetProgramFolderForTesting(folder_.Path());
        WriteFile(folder_.Path() + "/config.ini", kConfig);
        factory_ = std::make_unique<CKuvSipFactory>();
        sip_ = factory_->CreateSipControl("KuvSipRoviv.dll");
        ASSERT_NE(sip_, nullptr);
        poster_ = std::make_unique<CKuvSipEvent>(window_.Handle(), 1000);
        ASSERT_EQ(sip_->InitSipControl(poster_.get()), 1) << std::hex << sip_->GetErrorNo();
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
    std::unique_ptr<Peer> Sipp(const std::string& scenario, const char* ip,
                               const std::string& remote = "") {
        std::string log = peers_.Path() + "/" + ip + "-messages.log";
        std::vector<std::string> argv = {
            "/usr/bin/sipp",           "-sf", scenario, "-i",       ip,    "-p",
            std::to_string(kPeerPort), "-m",  "1",      "-timeout", "20s", "-trace_msg",
            "-message_file",           log};
        if (!remote.empty()) {
            argv.insert(argv.begin() + 1, remote);
            argv.insert(argv.end(), {"-s", "alice"});
        }
        auto peer = std::make_unique<Peer>(argv, peers_.Path() + "/" + ip + "-sipp.log");
        if (remote.empty()) {
            EXPECT_TRUE(WaitForUdp(ip, kPeerPort, 5s));
        }
        return peer;
    }
    std::string Messages(const char* ip) {
        return ReadFile(peers_.Path() + "/" + ip + "-messages.log");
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

    TempDir folder_;
    TempDir peers_;
    NoteWindow window_;
    std::unique_ptr<CKuvSipFactory> factory_;
    std::unique_ptr<CKuvSipEvent> poster_;
    CKuvSip* sip_ = nullptr;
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

}  // namespace
