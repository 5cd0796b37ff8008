// The stage of the client's call tests: Kamailio and bob (baresip, sending a
// 440 Hz tone) inside a network namespace of the test, a private X server,
// and alice's client with a 1 kHz tone as its microphone and a file as its
// speaker. Each test writes alice's settings, then starts her client.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "phone_network.h"
#include "testing/desktop_client.h"

namespace kuv_e2e {

class AliceAndBob : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // alice's settings: the network's config.ini with `configMore` after it,
    // and her KuvClient.ini (her URI and authentication id) with `clientMore`.
    void WriteAliceSettings(const std::string& configMore, const std::string& clientMore);
    // Starts alice's client and logs her on; the waiting page shows after it.
    void StartAndLogOn();

    void Deliver(const std::string& url) { EXPECT_TRUE(alice_->Deliver(url)) << Log(); }
    bool Shown(const char* title) const { return alice_->Shown(title); }
    // What alice's client played.
    std::string PlayedFile() const { return net_.Folder() + "/played.wav"; }
    std::string Log() const { return alice_->Log(); }
    std::string Transcript() const { return bob_.control->Transcript() + "\n" + Log(); }

    static constexpr const char* kPassword = "wonderland";

    headless_phone::PhoneNetwork net_;
    headless_phone::PhoneNetwork::Baresip bob_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::DesktopClient> alice_;
};

}  // namespace kuv_e2e
