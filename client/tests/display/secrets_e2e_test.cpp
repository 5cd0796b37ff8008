// The password through a whole session of the client under a private Xvfb,
// inside a network namespace the test makes with Kamailio as registrar and
// proxy, the local default's echo service and a message recipient (sipp): a
// log-on that keeps the user for the next start ("restart by this user"), a
// call, a text message, log-off, a start that logs the saved user on by
// itself, log-off again. Afterwards no file the client wrote - its program
// folder with its output, its runtime, configuration, cache, data and
// temporary folders - nor the screenshots hold the password or its Base64
// forms, and the registry keeps the password only in its protected form.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

constexpr const char* kUser = "alice";
constexpr unsigned short kEchoPort = 5096;
constexpr unsigned short kEchoMediaPort = 6000;
constexpr unsigned short kRecipientPort = 5094;
constexpr auto kStep = 20s;

// The text of a REG_SZ value in the registry file's text, empty when it has none.
std::string RegistryText(const std::string& registry, const std::string& key) {
    const std::string start = "\n" + key + "=sz:";
    const std::size_t at = registry.find(start);
    if (at == std::string::npos) return {};
    const std::size_t value = at + start.size();
    return registry.substr(value, registry.find('\n', value) - value);
}

class SecretsE2E : public kuv_e2e::AliceOnline {
protected:
    void StartPeers() override {
        echo_ = kuv_e2e::StartEchoService(net_.Folder(), kEchoPort, kEchoMediaPort, 8896);
        ASSERT_TRUE(echo_->ok()) << echo_->Log();
        recipient_ =
            kuv_e2e::StartMessageRecipient(net_.Folder(), kuv_e2e::kPeerHost, kRecipientPort, 8894);
        ASSERT_TRUE(recipient_->ok()) << recipient_->Log();
    }

    void SetUp() override {
        AliceOnline::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteAliceSettings("", "useim=1\r\n");
        fs::create_directories(shots_.path() + "/shots");
    }

    void TearDown() override {
        AliceOnline::TearDown();
        recipient_.reset();
        echo_.reset();
    }

    bool Bound() { return kuv_e2e::RegistrarBinds(net_.Folder(), kUser, kPassword); }
    void Shot(const std::string& title, const std::string& name) {
        EXPECT_TRUE(alice_->Snapshot(title, shots_.path() + "/shots/" + name)) << name;
    }

    // The files that hold the password or one of its Base64 forms (the
    // start command's demo runs the same scan).
    std::vector<std::string> FilesHoldingThePassword(const std::vector<std::string>& folders) {
        kuv_test::WriteFile(shots_.path() + "/password", std::string(kPassword) + "\n");
        std::vector<std::string> argv{"/bin/sh", "-c", "exec python3 \"$0\" \"$@\" < \"$PW_FILE\"",
                                      KUV_SECRET_SCAN, kUser};
        argv.insert(argv.end(), folders.begin(), folders.end());
        const std::string out = shots_.path() + "/scan.out";
        setenv("PW_FILE", (shots_.path() + "/password").c_str(), 1);
        kuv_test::PeerProcess scan(argv, out);
        const int status = scan.Wait(60s);
        unsetenv("PW_FILE");
        std::vector<std::string> found;
        const std::string text = kuv_test::ReadFile(out);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            found.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        EXPECT_EQ(status, found.empty() ? 0 : 1) << text;
        return found;
    }

    kuv_test::TempDir shots_;  // the test's own files, outside the scanned folders
    std::unique_ptr<kuv_e2e::SippPeer> echo_;
    std::unique_ptr<kuv_e2e::SippPeer> recipient_;
};

TEST_F(SecretsE2E, NoFileOfAWholeSessionHoldsThePasswordAndTheRegistryKeepsItProtected) {
    const std::string echoUri = kuv_e2e::EchoUri(kEchoPort);
    const std::string recipientUri =
        std::string("sip:bob@") + kuv_e2e::kPeerHost + ":" + std::to_string(kRecipientPort);

    // Log-on that keeps the user for the next start.
    ASSERT_TRUE(alice_->Start()) << Log();
    Shot(kuv_test::kClientTitle, "logon.png");
    ASSERT_TRUE(alice_->LogOn(kUser, kPassword, "?auto=1")) << Log();
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return Bound(); }, kStep)) << Log();
    std::this_thread::sleep_for(1s);
    Shot(kuv_test::kClientTitle, "logged-on.png");

    // A call to the echo service and back.
    ASSERT_TRUE(alice_->Deliver("kuv://kuv.cmd/?cmd=SendCall?name=Echo?uri=" + echoUri));
    ASSERT_TRUE(alice_->WaitShown("In call", kStep)) << Log() << echo_->Log();
    std::this_thread::sleep_for(1s);
    Shot("In call", "in-call.png");
    ASSERT_TRUE(alice_->Click("In call", 100, 85));  // Disconnect
    ASSERT_TRUE(alice_->WaitGone("In call", kStep)) << Log();
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return echo_->Requests("BYE").size() == 1; }, kStep));

    // A text message.
    ASSERT_TRUE(alice_->Deliver("kuv://kuv.cmd/?cmd=SendIm?name=Bob?uri=" + recipientUri +
                                "?message=See%20you"));
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&] { return kuv_e2e::MessageTexts(recipient_->Requests("MESSAGE")).size() == 1; }, kStep))
        << Log() << recipient_->Log();

    // Log-off, then a start that logs the saved user on by itself, and log-off.
    ASSERT_TRUE(alice_->Deliver("kuv://kuv.cmd/?cmd=Unregist"));
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return !Bound(); }, kStep)) << Log();
    Shot(kuv_test::kClientTitle, "logged-off.png");
    EXPECT_EQ(alice_->Close(), 0) << Log();
    ASSERT_TRUE(alice_->Start()) << Log();
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return Bound(); }, kStep))
        << "the saved user logs on by itself\n"
        << Log();
    Shot(kuv_test::kClientTitle, "restarted.png");
    ASSERT_TRUE(alice_->Deliver("kuv://kuv.cmd/?cmd=Unregist"));
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return !Bound(); }, kStep)) << Log();
    EXPECT_EQ(alice_->Close(), 0) << Log();

    // The registry: the id in Base64, the password protected for this user.
    const std::string registry =
        kuv_test::ReadFile(alice_->environment().configHome() + "/kuv/registry.ini");
    EXPECT_EQ(kuv_e2e::Base64Decoded(RegistryText(registry, "userid")), kUser) << registry;
    const std::string stored = kuv_e2e::Base64Decoded(RegistryText(registry, "passwd"));
    EXPECT_EQ(stored.substr(0, 5), std::string("\0KUVP", 5)) << "the protected form\n" << registry;
    EXPECT_EQ(stored.find(kPassword), std::string::npos);

    const fs::path root = fs::path(alice_->environment().runtimeDir()).parent_path();
    const std::vector<std::string> found =
        FilesHoldingThePassword({alice_->folder().path(), root.string(), shots_.path() + "/shots"});
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
    for (const char* name : {"logon.png", "in-call.png", "restarted.png"}) {
        std::error_code error;
        fs::copy_file(shots_.path() + "/shots/" + name,
                      std::string(KUV_SCREENSHOT_DIR) + "/secrets-" + name,
                      fs::copy_options::overwrite_existing, error);
    }
}

}  // namespace
