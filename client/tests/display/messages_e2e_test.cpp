// Two clients exchange text messages through Kamailio under a private Xvfb,
// inside a network namespace the test makes. Each client has its own program
// folder, SIP and RTP ports and per-user folders. Alice composes with her
// configured phrases; Bob's received dialog shows the message and Reply
// opens his compose dialog; a message to Alice, whose received dialog closes
// by itself, is gone half a second after it came. With the SOAP test service
// configured for Alice: log-on fetches her user data, keep-alives arrive at
// the period it sets, her messages go through the service to Bob, and a
// fault text of the service is shown in a box, and her call is recorded by
// the service.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "phone_network.h"
#include "private_network.h"
#include "testing/desktop_client.h"
#include "testing/soap_service.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
// Alice uses the proxy's usual port; Bob his own, on which the proxy listens too.
constexpr unsigned short kAliceSipPort = 5060;
constexpr unsigned short kBobSipPort = 5068;

class MessagesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = headless_phone::MissingPrerequisite();
        if (missing.empty()) missing = kuv_test::MissingDesktopTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
        const std::string failed = net_.Start("", {kBobSipPort});
        ASSERT_TRUE(failed.empty()) << failed;
        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok());
    }

    void TearDown() override {
        // Bob's environment goes first: it restores Alice's, then hers the test's.
        bob_.reset();
        alice_.reset();
        xvfb_.reset();
    }

    // Makes the client's folders and settings and starts it; it logs on once
    // its logon page has loaded.
    void Start(std::unique_ptr<kuv_test::DesktopClient>& c, const std::string& user,
               const std::string& password, int sipPort, const std::string& more) {
        c = std::make_unique<kuv_test::DesktopClient>(xvfb_->display());
        ASSERT_TRUE(c->ok());
        c->WriteSettings("SIPPort=" + std::to_string(sipPort) +
                             "\nRTPPort=" + std::to_string(sipPort - 1000) +
                             "\nSIPRegServer=127.0.0.2\nSIPProxyServer=127.0.0.2\n"
                             "transport=2\nT1Timer=200\n",
                         "[KUV]\r\nuri=sip:" + user + "@127.0.0.2\r\nsipuserid=" + user +
                             "\r\nuseim=1\r\n" + more);
        ASSERT_TRUE(c->Start()) << c->Log();
        ASSERT_TRUE(c->LogOn(user, password)) << c->Log();
    }

    static std::string Log(const std::unique_ptr<kuv_test::DesktopClient>& c) { return c->Log(); }
    void Deliver(const kuv_test::DesktopClient& c, const std::string& url) {
        EXPECT_TRUE(c.Deliver(url)) << c.Log();
    }
    // Asks the client for its compose dialog to the URI, again while its line
    // is not ready yet (the verb does nothing before log-on ends); false when
    // the dialog never came.
    bool OpenCompose(const kuv_test::DesktopClient& c, const std::string& uri,
                     const std::string& name) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Deliver(c, "kuv://kuv.cmd/?cmd=SendIm?uri=" + uri + "?name=" + name);
            if (c.WaitShown("Message", 4s)) return true;
        }
        return false;
    }
    void Snapshot(const kuv_test::DesktopClient& c, const std::string& title,
                  const std::string& name) {
        EXPECT_TRUE(c.Snapshot(title, std::string(KUV_SCREENSHOT_DIR) + "/" + name)) << title;
    }

    headless_phone::PhoneNetwork net_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::DesktopClient> alice_;
    std::unique_ptr<kuv_test::DesktopClient> bob_;
};

TEST_F(MessagesE2E, TwoClientsExchangeMessagesThroughTheProxy) {
    Start(alice_, "alice", "wonderland", kAliceSipPort,
          "IMString01=Call me back\r\nIMString02=On my way\r\nuseimautoclose=1\r\n");
    Start(bob_, "bob", "builder", kBobSipPort, "");
    std::this_thread::sleep_for(3s);  // both registered

    // Alice writes to Bob: a phrase from her list, then her own words.
    ASSERT_TRUE(OpenCompose(*alice_, "sip:bob@127.0.0.2", "Bob")) << Log(alice_);

    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(alice_->Focus("Message"));
    ASSERT_TRUE(alice_->Key("Down"));
    ASSERT_TRUE(alice_->ClickCells("Message", 32, 5, 8, 4));  // Insert
    ASSERT_TRUE(alice_->ClickCells("Message", 1, 10, 39, 19));
    ASSERT_TRUE(alice_->Type("See you at 5"));
    std::this_thread::sleep_for(500ms);
    Snapshot(*alice_, "Message", "client-compose-message.png");
    ASSERT_TRUE(alice_->ClickCells("Message", 1, 30, 25, 5));  // Send

    // Bob's received dialog, then Reply: his compose dialog to Alice.
    ASSERT_TRUE(bob_->WaitShown("Received message", 15s))
        << Log(alice_) << Log(bob_) << net_.KamailioLog().substr(0, 4000);
    EXPECT_TRUE(alice_->WaitGone("Message", 10s))
        << "Alice's compose dialog closes once the message went";
    std::this_thread::sleep_for(500ms);
    Snapshot(*bob_, "Received message", "client-received-message.png");
    ASSERT_TRUE(bob_->ClickCells("Received message", 1, 25, 25, 5));  // Reply
    ASSERT_TRUE(bob_->WaitShown("Message", 15s)) << Log(bob_);
    EXPECT_FALSE(bob_->Shown("Received message"));
    ASSERT_TRUE(bob_->ClickCells("Message", 1, 5, 39, 19));
    ASSERT_TRUE(bob_->Type("OK"));
    ASSERT_TRUE(bob_->ClickCells("Message", 1, 25, 25, 5));  // Send (no phrases: 5 rows up)

    // Alice's received dialog closes by itself.
    bool shown = false;
    EXPECT_TRUE(kuv_test::WaitUntil(
        [&] { return shown = shown || alice_->Shown("Received message"); }, 15s))
        << Log(bob_);
    EXPECT_TRUE(alice_->WaitGone("Received message", 5s));
    EXPECT_TRUE(bob_->WaitGone("Message", 10s));
}

TEST_F(MessagesE2E, WithTheServiceUserDataKeepAlivesAndMessagesGoThroughIt) {
    kuv_test::SoapServiceOptions options;
    options.host = kuv_e2e::kPeerHost;
    options.namespaceUri = "http://server/XmlWebServices/";
    options.sipProxy =
        std::string(headless_phone::kProxyIp) + ":" + std::to_string(headless_phone::kSipPort);
    options.users["alice"] = {"sip:alice@127.0.0.2", "Alice"};
    options.lifetime = 120s;
    kuv_test::SoapService service(options);
    ASSERT_EQ(service.Start(), "");
    // The user's data: the SIP account and a keep-alive period of 1 s.
    service.Script("/Regist", kuv_test::SoapAnswer::Result(
                                  "[KUV]\r\ncmd=info\r\nname=Alice\r\nuri=sip:alice@127.0.0.2\r\n"
                                  "sipuserid=alice\r\nsippasswd=wonderland\r\n"
                                  "keepaliveinterval=1\r\n"));
    const auto count = [&service](const std::string& operation) {
        int n = 0;
        for (const auto& request : service.Requests()) n += request.operation == operation;
        return n;
    };

    Start(alice_, "alice", "wonderland", kAliceSipPort,
          std::string("keepaliveinterval=30\r\n[KUVSERVICE]\r\nserver=") + kuv_e2e::kPeerHost +
              "\r\nnamespace=server\r\nRegist=/Regist\r\nHistory=/History\r\nText=/Text\r\nVoice=/"
              "Voice\r\n");
    const unsigned long mainWindow = alice_->Window(kTitle).id;
    Start(bob_, "bob", "builder", kBobSipPort, "");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("GetKuvUserData") == 1; }, 15s))
        << Log(alice_);
    // The user data's period (1 s), not the settings file's (30 s).
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return count("SetKuvUserPresence") >= 3; }, 8s))
        << count("SetKuvUserPresence") << " keep-alives";
    for (const auto& request : service.Requests()) {
        for (const std::string& problem : request.problems) ADD_FAILURE() << problem;
    }

    // A message composed by Alice goes through the service, which delivers it to Bob.
    const auto compose = [&](const std::string& text) {
        const bool open = OpenCompose(*alice_, "sip:bob@127.0.0.2", "Bob");
        EXPECT_TRUE(open);
        if (!open) return;
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(alice_->ClickCells("Message", 1, 5, 39, 19));
        EXPECT_TRUE(alice_->Type(text));
        EXPECT_TRUE(alice_->ClickCells("Message", 1, 25, 25, 5));  // Send
    };
    compose("via the service");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("SendIM") == 1; }, 15s));
    // What the service did with the message (keep-alives may have come since).
    const auto delivery = [&service] {
        std::string last;
        for (const auto& request : service.Requests()) {
            if (request.operation == "SendIM") last = request.delivery;
        }
        return last;
    };
    ASSERT_TRUE(bob_->WaitShown("Received message", 20s)) << delivery();
    EXPECT_EQ(delivery(), "sent");
    EXPECT_TRUE(alice_->WaitGone("Message", 10s));
    // Bob closes it (the dialogs come up at the same place).
    ASSERT_TRUE(bob_->ClickCells("Received message", 27, 25, 13, 5));
    ASSERT_TRUE(bob_->WaitGone("Received message", 10s));

    // A fault text from the service appears in a box on Alice's screen.
    service.Script("/Text", kuv_test::SoapAnswer::Fault("Mailbox of bob is full"));
    compose("once more");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("SendIM") == 2; }, 15s));
    unsigned long box = 0;
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&] {
            for (const kuv_test::XWindowInfo& window : alice_->Windows(kTitle)) {
                if (window.id != mainWindow) box = window.id;
            }
            return box != 0;
        },
        10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(kuv_test::SnapshotXWindow(
        box, std::string(KUV_SCREENSHOT_DIR) + "/client-service-fault.png"));

    // Once the box has gone (its time-out), a call of Alice's is recorded by
    // the service, not in a marker file of her own.
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return alice_->Windows(kTitle).size() == 1; }, 15s));
    Deliver(*alice_, "kuv://kuv.cmd/?cmd=SendCall?uri=sip:bob@127.0.0.2?name=Bob");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("SetKuvHistoryData") == 1; }, 15s));
    for (const auto& request : service.Requests()) {
        if (request.operation != "SetKuvHistoryData") continue;
        EXPECT_EQ(request.Field("strTargetSipUri"), "sip:bob@127.0.0.2");
        EXPECT_EQ(request.Field("nDirection"), "1");
        EXPECT_EQ(request.Field("nKind"), "0");
        EXPECT_TRUE(request.problems.empty());
    }
    for (const auto& entry : fs::recursive_directory_iterator(alice_->folder().path())) {
        EXPECT_EQ(entry.path().string().find(".kuv"), std::string::npos) << entry.path();
    }
}

}  // namespace
