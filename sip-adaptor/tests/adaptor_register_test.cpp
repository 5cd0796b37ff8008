// Registration through the whole chain: the plug-in factory loads the adaptor by name,
// NewCKuvSip makes the control, InitSipControl starts the real stack, RegisterUser registers
// with Kamailio or a sipp registrar, and the results arrive as records on a window. Every
// peer runs in the test's own network namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "notify_window.h"
#include "plugin_chain.h"
#include "private_network.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "sip-control/kuv_sip_notify.h"
#include "sip_wire.h"
#include "testing/peer_process.h"
#include "win/module.h"

namespace {

using adaptor_testing::NotifyWindow;
using kuv_test::PeerProcess;
using kuv_test::ReadFile;
using kuv_test::WaitForUdp;
using kuv_test::WriteFile;
using namespace std::chrono_literals;

constexpr const char* kRegistrarIp = "127.0.0.2";
constexpr unsigned short kPort = 5060;
constexpr const char* kUri = "sip:alice@127.0.0.2";
// Our address: the kernel's source toward the registrar inside the namespace.
constexpr const char* kOurContact = "sip:127.0.0.1:5060";

class AdaptorChain : public adaptor_testing::PluginChain<NotifyWindow> {
protected:
    void SetUp() override {
        if (!adaptor_testing::InPrivateNetwork()) GTEST_SKIP() << "needs a private network";
        // The program folder of the test: its own config.ini beside the plug-in.
        ASSERT_NO_FATAL_FAILURE(LinkPlugin(ADAPTOR_PROGRAM_DIR));
    }

    void TearDown() override {
        Stop();
        win::SetProgramFolderForTesting("");
    }

    void Stop() {
        if (sip_ != nullptr) {
            sip_->EndSipControl();
            delete sip_;
            sip_ = nullptr;
        }
        window_.PumpFor(0ms);
        poster_.reset();
        factory_.reset();
    }

    bool WaitFor(int code, int count, std::chrono::milliseconds limit) {
        return window_.PumpUntil([&] { return window_.Count(code) >= count; }, limit);
    }

    // Runs sipp as a registrar at the registrar's address.
    std::unique_ptr<PeerProcess> SippRegistrar(const std::string& scenario) {
        auto peer = std::make_unique<PeerProcess>(
            std::vector<std::string>{
                "/usr/bin/sipp", "-sf", std::string(ADAPTOR_SCENARIOS) + "/" + scenario, "-i",
                kRegistrarIp, "-p", std::to_string(kPort), "-m", "1", "-timeout", "30s",
                "-trace_msg", "-message_file", peers_.path() + "/sipp-messages.log", "-trace_err",
                "-error_file", peers_.path() + "/sipp-errors.log"},
            peers_.path() + "/sipp.log");
        EXPECT_TRUE(WaitForUdp(kRegistrarIp, kPort, 5s));
        return peer;
    }

    std::string SippMessages() { return ReadFile(peers_.path() + "/sipp-messages.log"); }
};

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

class AdaptorKamailio : public AdaptorChain {
protected:
    void SetUp() override {
        AdaptorChain::SetUp();
        if (IsSkipped()) return;
        // The stack's registrar fixture, granting at most 4 s so that the refresh comes soon.
        WriteFile(peers_.path() + "/registrar.cfg",
                  std::string("#!KAMAILIO\ninclude_file \"") + KAMAILIO_CONFIG +
                      "\"\nmodparam(\"registrar\", \"max_expires\", 4)\n"
                      "modparam(\"registrar\", \"min_expires\", 1)\n");
        ASSERT_NO_FATAL_FAILURE(StartKamailio());
    }

    void StartKamailio() {
        kamailio_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{
                "/usr/sbin/kamailio", "-DD", "-E", "-f", peers_.path() + "/registrar.cfg", "-l",
                std::string("udp:") + kRegistrarIp + ":" + std::to_string(kPort), "-Y",
                peers_.path(), "-P", peers_.path() + "/kamailio.pid", "-m", "16", "-M", "4", "-w",
                peers_.path()},
            peers_.path() + "/kamailio.log");
        ASSERT_TRUE(WaitForUdp(kRegistrarIp, kPort, 5s)) << KamailioLog();
    }

    std::string KamailioLog() { return ReadFile(peers_.path() + "/kamailio.log"); }

    // The registrar's answer to a binding query for alice, by sipp with her credentials.
    std::string QueryBindings() {
        std::string file = peers_.path() + "/query.log";
        PeerProcess sipp({"/usr/bin/sipp",
                          std::string(kRegistrarIp) + ":" + std::to_string(kPort),
                          "-sf",
                          std::string(ADAPTOR_SCENARIOS) + "/query_binding.xml",
                          "-s",
                          "alice",
                          "-au",
                          "alice",
                          "-ap",
                          "wonderland",
                          "-i",
                          "127.0.0.3",
                          "-p",
                          "5070",
                          "-m",
                          "1",
                          "-timeout",
                          "10s",
                          "-timeout_error",
                          "-trace_msg",
                          "-message_file",
                          file},
                         peers_.path() + "/query-sipp.log");
        EXPECT_EQ(sipp.Wait(15s), 0) << ReadFile(peers_.path() + "/query-sipp.log");
        return ReadFile(file);
    }

    std::unique_ptr<PeerProcess> kamailio_;
};

TEST_F(AdaptorKamailio, RegistersRefreshesAndRemovesTheBinding) {
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s)) << KamailioLog();
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_SUCCESS), 1);
    EXPECT_NE(QueryBindings().find(kOurContact), std::string::npos) << KamailioLog();

    // Kamailio grants 4 s: the refresh goes out after 2 s and succeeds again.
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 2, 10s));
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_SUCCESS), 2);

    ASSERT_EQ(sip_->DeleteUser(), 1);
    ASSERT_TRUE(WaitFor(KUV_UNREGISTERNOTIFY, 1, 10s));
    EXPECT_EQ(window_.Count(KUV_UNREGISTERNOTIFY, KUV_RESULT_SUCCESS), 1);
    EXPECT_EQ(QueryBindings().find(kOurContact), std::string::npos);
    // No refresh is left: nothing more arrives.
    window_.PumpFor(2500ms);
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY), 2);
}

// The registrar stops after the registration: the client is told once that it was lost, the
// plug-in tries again after pauses that double (1 s, 2 s, 4 s here; 30 s up to 10 minutes in
// production), and registers by itself once the registrar is back.
TEST_F(AdaptorKamailio, LostRegistrationIsReportedAndRegainedAfterGrowingPauses) {
    setenv("KUV_REGISTER_RETRY_MS", "1000", 1);
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\nT1Timer=20\nT2Timer=160\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s)) << KamailioLog();
    ASSERT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_SUCCESS), 1);

    // Down: a socket of the test takes the registrar's place and answers nothing, so every
    // attempt runs to its time-out (64 x T1).
    kamailio_->Stop();
    std::optional<sip_wire::UdpSocket> silent(std::in_place, kRegistrarIp, kPort);
    ASSERT_TRUE(silent->ok());
    std::vector<double> starts;  // seconds at which each new REGISTER arrived
    std::set<std::string> seen;
    auto begin = std::chrono::steady_clock::now();
    while (starts.size() < 4 && std::chrono::steady_clock::now() - begin < 40s) {
        window_.PumpFor(0ms);
        std::string datagram = silent->Receive(20);
        std::size_t cseq = datagram.find("CSeq: ");
        if (cseq == std::string::npos) continue;
        std::string number = datagram.substr(cseq, datagram.find('\r', cseq) - cseq);
        if (!seen.insert(number).second) continue;  // a retransmission
        starts.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    ASSERT_EQ(starts.size(), 4u) << "the refresh and three retries";
    // Told once, however often the retries fail.
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_FAILED), 1);
    double firstGap = starts[1] - starts[0];
    double thirdGap = starts[3] - starts[2];
    std::printf("gaps between attempts: %.2f %.2f %.2f s\n", firstGap, starts[2] - starts[1],
                thirdGap);
    // Each gap is the time-out plus the pause (within one tick of the 1 s window timer): the
    // pause after the third failure is 3 s longer than after the first.
    EXPECT_GE(thirdGap - firstGap, 1.5);

    // Back: the next retry registers without the client doing anything.
    silent.reset();
    ASSERT_NO_FATAL_FAILURE(StartKamailio());
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 3, 15s)) << KamailioLog();
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_SUCCESS), 2);
    EXPECT_NE(QueryBindings().find(kOurContact), std::string::npos) << KamailioLog();
    unsetenv("KUV_REGISTER_RETRY_MS");
}

TEST_F(AdaptorKamailio, WrongPasswordGivesFailure) {
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "not-her-password", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s)) << KamailioLog();
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_FAILED), 1);
}

TEST_F(AdaptorChain, UnresolvableRegistrarFailsInit) {
    WriteFile(folder_.path() + "/config.ini",
              std::string("SIPProxyServer=") + kRegistrarIp + "\nSIPRegServer=nohost.invalid\n");
    CKuvSipFactory factory;
    CKuvSip* sip = factory.CreateSipControl("KuvSipRoviv.dll");
    ASSERT_NE(sip, nullptr);
    CKuvSipFactory second;
    EXPECT_EQ(second.CreateSipControl("KuvSipRoviv.dll"), nullptr) << "one control per process";
    CKuvSipEvent poster(window_.Handle(), 1000);
    EXPECT_EQ(sip->InitSipControl(&poster), 0);
    EXPECT_EQ(sip->GetErrorNo(), 0u);
    delete sip;
}

TEST_F(AdaptorChain, SippGrantWithoutExpiryRefreshesAtHalfTheRequest) {
    auto sipp = SippRegistrar("no_expires.xml");
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\nSndExpires=5\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s));
    auto first = std::chrono::steady_clock::now();
    // Half of the 5 s asked for; a refresh at every window-timer tick would come within 1 s.
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 2, 10s)) << SippMessages();
    auto gap = std::chrono::steady_clock::now() - first;
    EXPECT_GE(gap, 2000ms);
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_SUCCESS), 2);
    EXPECT_EQ(sipp->Wait(5s), 0) << ReadFile(peers_.path() + "/sipp-errors.log");
}

TEST_F(AdaptorChain, SippSeesRportInTheVia) {
    auto sipp = SippRegistrar("rport.xml");
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s)) << SippMessages();
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_SUCCESS), 1);
    EXPECT_EQ(sipp->Wait(5s), 0) << ReadFile(peers_.path() + "/sipp-errors.log") << SippMessages();
}

TEST_F(AdaptorChain, SippProvisionalResponseIsNotSuccess) {
    auto sipp = SippRegistrar("provisional.xml");
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s)) << SippMessages();
    window_.PumpFor(300ms);
    ASSERT_EQ(window_.Received().size(), 1u);
    EXPECT_EQ(window_.Received()[0].result, KUV_RESULT_FAILED);
    EXPECT_EQ(sipp->Wait(5s), 0) << ReadFile(peers_.path() + "/sipp-errors.log");
}

TEST_F(AdaptorChain, SippSecondChallengeFailsWithoutAThirdTry) {
    auto sipp = SippRegistrar("double_401.xml");
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 10s)) << SippMessages();
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_FAILED), 1);
    // sipp checked that the long nonce came back whole, and fails on a third REGISTER.
    EXPECT_EQ(sipp->Wait(5s), 0) << ReadFile(peers_.path() + "/sipp-errors.log") << SippMessages();
    EXPECT_EQ(CountOf(SippMessages(), "REGISTER sip:"), 2);
}

TEST_F(AdaptorChain, SippSilenceEndsTheRegistration) {
    auto sipp = SippRegistrar("silence.xml");
    StartPlugin(std::string("SIPRegServer=") + kRegistrarIp + "\nT1Timer=50\nT2Timer=400\n");
    ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
    // With T1 at 50 ms the transaction ends after 64 x T1, about 3 s.
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1, 20s));
    EXPECT_EQ(window_.Count(KUV_REGISTERNOTIFY, KUV_RESULT_FAILED), 1);
    unsigned int error = sip_->GetErrorNo();
    EXPECT_TRUE(error == 0xFFF70412u || error == 0xFFF50412u) << std::hex << error;
    // A new attempt is possible at once.
    EXPECT_EQ(sip_->RegisterUser("alice", "wonderland", kUri, "Alice"), 1);
}

}  // namespace
