// A long session of the client under a private Xvfb, inside a network
// namespace the test makes with Kamailio as registrar and proxy and the local
// default's echo service (sipp): 200 calls in a row, each made with the
// client's own call command URL, checked connected on the in-call screen and at
// the echo service, hung up with the screen's Disconnect button and checked
// back to idle. The client's resident memory is printed before and after, and
// growing by more than a leak would explain fails the test; the client then
// ends cleanly (under the sanitizers, that includes its leak check).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alice_and_bob.h"
#include "phone_network.h"
#include "private_network.h"
#include "sipp_peer.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr unsigned short kEchoPort = 5096;
constexpr unsigned short kEchoMediaPort = 6000;
constexpr int kWarmUpCalls = 10;
constexpr int kCalls = 200;
// The resident memory may grow this much over the 200 calls after the first
// ones (160 KiB a call): far more than caches and the allocator's reuse move
// it (a run measured -1.3 MiB), far less than a call that kept its media
// buffers, screens or stack objects for good would cost.
constexpr long kGrowthBoundKiB = 32 * 1024;
constexpr auto kStep = 10s;

// The resident memory of a process in KiB (VmRSS), -1 when it cannot be read.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Figure {
    std::string name;
    long value;
    std::string unit;
};

// Figures for people and for the figures tool: a line "figure NAME VALUE UNIT"
// each on the test's output, and the same lines in the build tree's file
// figures/client_long_session.txt (replaced by every run).
void Print(const std::vector<Figure>& figures) {
    fs::create_directories(KUV_FIGURES_DIR);
    std::ofstream file(std::string(KUV_FIGURES_DIR) + "/client_long_session.txt");
    for (const Figure& figure : figures) {
        const std::string line =
            "figure " + figure.name + " " + std::to_string(figure.value) + " " + figure.unit;
        std::printf("%s\n", line.c_str());
        file << line << "\n";
    }
    std::fflush(stdout);
}

class LongSessionE2E : public kuv_e2e::AliceOnline {
protected:
    void StartPeers() override {
        echo_ = kuv_e2e::StartEchoService(net_.Folder(), kEchoPort, kEchoMediaPort, 8896);
        ASSERT_TRUE(echo_->ok()) << echo_->Log();
    }

    void SetUp() override {
        AliceOnline::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteAliceSettings("", "");
        // Freed memory goes back to use soon, so that the sanitizers' quarantine
        // does not pass for growth.
        const char* asan = std::getenv("ASAN_OPTIONS");
        savedAsanOptions_ = asan != nullptr ? asan : "";
        hadAsanOptions_ = asan != nullptr;
        setenv("ASAN_OPTIONS",
               (savedAsanOptions_ + (hadAsanOptions_ ? ":" : "") + "quarantine_size_mb=16").c_str(),
               1);
    }

    void TearDown() override {
        AliceOnline::TearDown();
        echo_.reset();
        if (hadAsanOptions_) {
            setenv("ASAN_OPTIONS", savedAsanOptions_.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }

    std::string Log() const { return alice_->Log() + "\n" + echo_->Log(2000); }

    // One call from command URL to idle again; `n` is its number in the whole
    // session (the echo service has answered n - 1 calls before).
    ::testing::AssertionResult Call(int n) {
        const std::size_t before = static_cast<std::size_t>(n - 1);
        if (!alice_->Deliver(EchoCall())) return ::testing::AssertionFailure() << "not delivered";
        if (!alice_->WaitShown("In call", kStep)) {
            return ::testing::AssertionFailure() << "call " << n << " never connected\n" << Log();
        }
        if (!kuv_test::WaitUntil([&] { return echo_->Requests("ACK").size() == before + 1; },
                                 kStep)) {
            return ::testing::AssertionFailure() << "call " << n << " not answered once\n" << Log();
        }
        if (!alice_->Click("In call", 100, 85)) {  // Disconnect
            return ::testing::AssertionFailure() << "no click on call " << n;
        }
        if (!kuv_test::WaitUntil([&] { return echo_->Requests("BYE").size() == before + 1; },
                                 kStep)) {
            return ::testing::AssertionFailure() << "call " << n << " was not hung up\n" << Log();
        }
        if (!alice_->WaitGone("In call", kStep) || alice_->Shown("Calling")) {
            return ::testing::AssertionFailure() << "call " << n << " left a screen open\n"
                                                 << Log();
        }
        if (echo_->Requests("INVITE").size() != before + 1) {
            return ::testing::AssertionFailure()
                   << "call " << n << ": " << echo_->Requests("INVITE").size() << " INVITEs";
        }
        return ::testing::AssertionSuccess();
    }
    std::string EchoCall() const {
        return "kuv://kuv.cmd/?cmd=SendCall?name=Echo?uri=" + kuv_e2e::EchoUri(kEchoPort);
    }

    std::unique_ptr<kuv_e2e::SippPeer> echo_;
    std::string savedAsanOptions_;
    bool hadAsanOptions_ = false;
};

TEST_F(LongSessionE2E, TwoHundredCallsInARowToTheEchoServiceWithoutGrowing) {
    ASSERT_TRUE(alice_->Start()) << alice_->Log();
    ASSERT_TRUE(alice_->LogOn("alice", kPassword)) << alice_->Log();
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&] { return kuv_e2e::RegistrarBinds(net_.Folder(), "alice", kPassword); }, 20s))
        << alice_->Log();

    int n = 0;
    for (int i = 0; i < kWarmUpCalls; ++i) ASSERT_TRUE(Call(++n));
    std::this_thread::sleep_for(1s);
    const long before = ResidentKiB(alice_->pid());
    ASSERT_GT(before, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) ASSERT_TRUE(Call(++n));
    const auto took = std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(1s);
    const long after = ResidentKiB(alice_->pid());

    const long msPerCall =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) /
        kCalls;
    Print({{"client_long_session.calls", kCalls, "calls"},
           {"client_long_session.rss_before", before, "KiB"},
           {"client_long_session.rss_after", after, "KiB"},
           {"client_long_session.rss_growth", after - before, "KiB"},
           {"client_long_session.ms_per_call", msPerCall, "ms"}});
    EXPECT_LE(after - before, kGrowthBoundKiB)
        << "resident memory " << before << " KiB before the calls, " << after << " KiB after";

    // The line is idle: it logs off and the client ends cleanly.
    ASSERT_TRUE(alice_->Deliver("kuv://kuv.cmd/?cmd=Unregist"));
    EXPECT_TRUE(kuv_test::WaitUntil(
        [&] { return !kuv_e2e::RegistrarBinds(net_.Folder(), "alice", "wonderland"); }, 20s));
    EXPECT_EQ(alice_->Close(), 0) << alice_->Log();
}

}  // namespace
