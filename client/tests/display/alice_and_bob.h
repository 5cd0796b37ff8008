// The stages of the client's end-to-end tests. AliceOnline: Kamailio inside a
// network namespace of the test, the test's own peers, a private X server and
// alice's client with a 1 kHz tone as its microphone and a file as its
// speaker. AliceAndBob adds bob, a baresip sending a 440 Hz tone. Each test
// writes alice's settings, then starts her client.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "phone_network.h"
#include "testing/desktop_client.h"

namespace kuv_e2e {

class AliceOnline : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the test's own peers once the network runs, before the X server
    // and alice's folders.
    virtual void StartPeers() {}

    // alice's settings: the network's config.ini with `configMore` after it,
    // and her KuvClient.ini (her URI and authentication id) with `clientMore`.
    void WriteAliceSettings(const std::string& configMore, const std::string& clientMore);
    // Starts alice's client and logs her on; the waiting page shows after it.
    void StartAndLogOn();

    void Deliver(const std::string& url) { EXPECT_TRUE(alice_->Deliver(url)) << Log(); }
    bool Shown(const char* title) const { return alice_->Shown(title); }
    // What alice's client played.
    std::string PlayedFile() const { return net_.Folder() + "/played.wav"; }
    std::string Log() const { return alice_ != nullptr ? alice_->Log() : std::string(); }

    static constexpr const char* kPassword = "wonderland";

    headless_phone::PhoneNetwork net_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::DesktopClient> alice_;
};

class AliceAndBob : public AliceOnline {
protected:
    void StartPeers() override;
    void TearDown() override;

    std::string Transcript() const { return bob_.control->Transcript() + "\n" + Log(); }

    headless_phone::PhoneNetwork::Baresip bob_;
};

}  // namespace kuv_e2e
