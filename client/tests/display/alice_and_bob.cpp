/*
 * Builds the stage for the display tests in order of dependence: network, peers, X server, then
 * alice's client. Teardown removes the client before its display, and a derived fixture adds its
 * peers through StartPeers.
 */
#include "alice_and_bob.h"

#include <chrono>
#include <thread>

#include "sound_files.h"

namespace kuv_e2e {

using namespace std::chrono_literals;

void AliceOnline::SetUp() {
    std::string missing = headless_phone::MissingPrerequisite();
    if (missing.empty()) missing = kuv_test::MissingDesktopTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::string failed = net_.Start();
    ASSERT_TRUE(failed.empty()) << failed;
    StartPeers();
    // A failed ASSERT in StartPeers returns only from StartPeers, so SetUp has to stop here
    // itself.
    if (HasFatalFailure()) return;
    xvfb_ = std::make_unique<kuv_test::XvfbServer>();
    ASSERT_TRUE(xvfb_->ok());
    alice_ = std::make_unique<kuv_test::DesktopClient>(xvfb_->display());
    ASSERT_TRUE(alice_->ok());
    // After the client's environment, which puts the sound variables back when it goes.
    ASSERT_TRUE(UseSoundFiles(net_.Folder()));
}

void AliceOnline::TearDown() {
    // Both pointers are still null when SetUp skipped or failed early; reset then does nothing.
    alice_.reset();
    xvfb_.reset();
}

void AliceAndBob::StartPeers() {
    std::string why;
    bob_ = net_.StartBaresip("bob", "builder", 5070, 440, &why);
    ASSERT_TRUE(bob_.peer) << why;
}

void AliceAndBob::TearDown() {
    // Ends alice's client while bob still exists.
    AliceOnline::TearDown();
    bob_ = {};
}

void AliceOnline::WriteAliceSettings(const std::string& configMore, const std::string& clientMore) {
    // clientMore continues the [KUV] section, so "usedial=1\r\n" becomes one of its keys.
    alice_->WriteSettings(kuv_test::ReadFile(net_.ProgramFolder() + "/config.ini") + configMore,
                          "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n" + clientMore);
}

// A failure here ends only this function; the calling test runs on unless it checks
// HasFatalFailure().
void AliceOnline::StartAndLogOn() {
    ASSERT_TRUE(alice_->Start()) << Log();
    ASSERT_TRUE(alice_->WaitReady()) << Log();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(alice_->LogOn("alice", kPassword, "")) << Log();
    // The waiting page shows once the registrar accepted.
    std::this_thread::sleep_for(3s);
}

}  // namespace kuv_e2e
