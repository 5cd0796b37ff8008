// The client end to end when its servers and peers fail during a session: the
// client under a private Xvfb against Kamailio and baresip (bob), all inside a
// network namespace the test makes. Kamailio stopped and started again: the
// status bar shows the lost registration, the line registers again by itself
// and bob's call rings. bob vanishing during a call (killed, with a silent
// socket of the test in its place, so our BYE gets no answer at all): one
// hang-up returns the line to waiting while the BYE is still being repeated,
// and the client then ends normally with nothing reported by LeakSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "alice_and_bob.h"
#include "phone_network.h"
#include "private_network.h"
#include "raw_sip_peer.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
constexpr auto kStep = 20s;

class FaultsE2E : public kuv_e2e::AliceAndBob {
protected:
    void SetUp() override {
        AliceAndBob::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Registrations of 4 s, so a stopped registrar shows within seconds, and half a
        // second before the first attempt to register again after a loss.
        setenv("KUV_REGISTER_RETRY_MS", "500", 1);
        WriteAliceSettings("SndExpires=4\n", "");
        ASSERT_TRUE(alice_->Start()) << Log();
        ASSERT_TRUE(alice_->WaitReady()) << Log();
        std::this_thread::sleep_for(500ms);
        const std::string logon = StatusFile("logon");
        ASSERT_FALSE(logon.empty()) << Log();
        ASSERT_TRUE(alice_->LogOn("alice", kPassword, "")) << Log();
        // The waiting line, once registered: the status text the line comes back to.
        ASSERT_TRUE(kuv_test::WaitUntil([&] { return Compared(logon) == 1; }, kStep)) << Log();
        std::this_thread::sleep_for(2s);
        waiting_ = StatusFile("waiting");
        ASSERT_FALSE(waiting_.empty()) << Log();
    }

    void TearDown() override {
        AliceAndBob::TearDown();
        unsetenv("KUV_REGISTER_RETRY_MS");
    }

    std::string Work(const std::string& name) const { return alice_->folder().path() + "/" + name; }

    // The status bar's text field as it is now, cut out of a snapshot into a file of
    // this name; empty when no snapshot could be taken.
    std::string StatusFile(const std::string& name) {
        const std::string window = Work("window-" + name + ".png");
        const std::string field = Work("status-" + name + ".png");
        if (!alice_->Snapshot(kTitle, window) ||
            !kuv_test::CropStatusText(window, field, Work("convert.log")))
            return {};
        return field;
    }
    // The text field's pixels now, compared with an earlier field: 0 alike, 1 not.
    int Compared(const std::string& earlier) {
        const std::string now = StatusFile("now");
        return now.empty() ? -1 : kuv_test::CompareImages(now, earlier, Work("compare.log"));
    }
    int ComparedWithWaiting() { return Compared(waiting_); }

    // Where the dialogs' big button (cells 2, 9, 37, 8) and the lower wide
    // button (cells 2, 18, 37, 5) lie.
    static constexpr int kBigX = 100, kBigY = 85;
    static constexpr int kLowX = 100, kLowY = 125;

    std::string waiting_;
};

TEST_F(FaultsE2E, AStoppedRegistrarShowsOnTheStatusBarAndTheLineRegistersAgainByItself) {
    net_.StopKamailio();
    // The next refresh fails: the status text changes, and no box or logon page follows.
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return ComparedWithWaiting() == 1; }, kStep)) << Log();
    std::this_thread::sleep_for(3s);  // attempts that fail meanwhile change nothing
    EXPECT_EQ(ComparedWithWaiting(), 1) << Log();
    EXPECT_EQ(alice_->Windows(kTitle).size(), 1u) << "no message box\n" << Log();
    EXPECT_TRUE(alice_->Snapshot(
        kTitle, std::string(KUV_SCREENSHOT_DIR) + "/client-registration-lost.png"));

    // Back: the client registers by itself and the waiting line shows again.
    const std::string failed = net_.StartKamailio();
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return ComparedWithWaiting() == 0; }, kStep))
        << Log() << net_.KamailioLog();
    // The registrar has alice's binding again: bob's call reaches the client.
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(alice_->WaitShown("Recieving", kStep)) << Transcript() << net_.KamailioLog();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(alice_->Click("Recieving", kLowX, kLowY));  // Reject
    EXPECT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_TRUE(alice_->WaitGone("Recieving", kStep)) << Log();
    EXPECT_EQ(alice_->Close(), 0) << Log();
}

TEST_F(FaultsE2E, OneHangUpAfterThePeerVanishedReturnsTheLineAndTheClientEndsCleanly) {
    ASSERT_TRUE(alice_->Deliver(std::string("kuv://kuv.cmd/?cmd=SendCall?uri=") +
                                headless_phone::kBobUri + "?name=Bob"))
        << Log();
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    ASSERT_TRUE(alice_->WaitShown("In call", kStep)) << Log();
    std::this_thread::sleep_for(2s);

    bob_.peer->Kill();
    adaptor_testing::RawSipPeer silent(kuv_e2e::kPeerHost, 5070);
    ASSERT_TRUE(silent.ok());
    ASSERT_TRUE(alice_->Click("In call", kBigX, kBigY));  // Disconnect, once
    ASSERT_TRUE(alice_->WaitGone("In call", kStep)) << Log();
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return ComparedWithWaiting() == 0; }, kStep))
        << "the line waits again\n"
        << Log();
    // What reached the silent address until now is set aside: a BYE that still comes is
    // one repeated after the line was back.
    EXPECT_TRUE(silent.ReceivesAnotherRequest("BYE", 8s)) << "the BYE goes on unanswered" << Log();

    // The client ends normally; ASan's leak check writes its report into the log.
    EXPECT_EQ(alice_->Close(), 0) << Log();
    const std::string log = alice_->folder().Read("client.log");
    EXPECT_EQ(log.find("LeakSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
}

}  // namespace
