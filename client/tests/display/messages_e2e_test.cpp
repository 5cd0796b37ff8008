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
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coop/kuv_coop.h"
#include "phone_network.h"
#include "private_network.h"
#include "testing/client_fixture.h"
#include "testing/soap_service.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Orvik VoIP Software";
constexpr const char* kXdotool = "/usr/bin/xdotool";
// Alice uses the proxy's usual port; Bob his own, on which the proxy listens too.
constexpr unsigned short kAliceSipPort = 5060;
constexpr unsigned short kBobSipPort = 5068;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One client: its folder, per-user folders and process.
struct Client {
    std::string user;
    std::string password;
    std::unique_ptr<kuv_test::ClientEnvironment> env;
    std::unique_ptr<kuv_test::ClientFolder> folder;
    std::unique_ptr<kuv_test::ClientProcess> process;
    int pid = 0;
    unsigned long window = 0;  // the main window
};

class MessagesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = headless_phone::MissingPrerequisite();
        if (!missing.empty()) GTEST_SKIP() << missing;
        if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        const std::string failed = net_.Start("", {kBobSipPort});
        ASSERT_TRUE(failed.empty()) << failed;
        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok());
    }

    void TearDown() override {
        // Bob's environment goes first: it restores Alice's, then hers the test's.
        for (Client* c : {&bob_, &alice_}) {
            if (c->pid > 0) kill(c->pid, SIGKILL);
            c->process.reset();
            c->folder.reset();
            c->env.reset();
        }
        xvfb_.reset();
    }

    // Makes the client's folders and settings and starts it; it logs on once
    // its logon page has loaded.
    void Start(Client& c, const std::string& user, const std::string& password, int sipPort,
               const std::string& more) {
        c.user = user;
        c.password = password;
        c.env = std::make_unique<kuv_test::ClientEnvironment>(xvfb_->display());
        c.folder = std::make_unique<kuv_test::ClientFolder>();
        ASSERT_TRUE(c.folder->ok());
        std::error_code error;
        fs::create_hard_link(fs::path(kuv_test::ProgramFolder()) / "libKuvSipRoviv.so",
                             fs::path(c.folder->path()) / "libKuvSipRoviv.so", error);
        ASSERT_FALSE(error) << error.message();
        c.folder->Write("config.ini", "SIPPort=" + std::to_string(sipPort) +
                                          "\nRTPPort=" + std::to_string(sipPort - 1000) +
                                          "\nSIPRegServer=127.0.0.2\nSIPProxyServer=127.0.0.2\n"
                                          "transport=2\nT1Timer=200\n");
        c.folder->Write("KuvClient.ini", "[KUV]\r\nuri=sip:" + user + "@127.0.0.2\r\nsipuserid=" +
                                             user + "\r\nuseim=1\r\n" + more);
        const std::vector<kuv_test::XWindowInfo> before = MainWindows();
        c.process = std::make_unique<kuv_test::ClientProcess>(
            c.folder->client(), std::vector<std::string>{}, c.folder->path() + "/client.log");
        ASSERT_TRUE(kuv_test::WaitUntil([&] { return MainWindows().size() > before.size(); }, 30s))
            << Log(c);
        for (const auto& w : MainWindows()) {
            bool known = false;
            for (const auto& b : before) known = known || b.id == w.id;
            if (!known) {
                c.pid = w.pid;
                c.window = w.id;
            }
        }
        Use(c);
        ASSERT_TRUE(kuv_test::WaitUntil([] { return KuvCoopWaitReady() != nullptr; }, 30s))
            << Log(c);
        Deliver(c, "kuv://kuv.cmd/?cmd=Regist?id=" + user + "?passwd=" + password + "?auto=0");
    }

    // The client's per-user runtime folder as this process's: commands and
    // the ready flag go to that client.
    void Use(const Client& c) { setenv("XDG_RUNTIME_DIR", c.env->runtimeDir().c_str(), 1); }

    void Deliver(const Client& c, const std::string& url) {
        Use(c);
        kuv_test::ClientProcess caller(kuv_test::ProgramFolder() + "/client_coop_caller",
                                       {c.folder->path() + "/libKuvCoop.so", url},
                                       c.folder->path() + "/caller.log");
        EXPECT_EQ(caller.Wait(20s), 0) << c.folder->Read("caller.log");
    }

    std::string Log(const Client& c) const { return c.folder->Read("client.log"); }

    // Visible windows with this exact title, of any client.
    std::vector<unsigned long> Named(const std::string& title) {
        const std::string file = alice_.folder != nullptr ? alice_.folder->path() + "/named.txt"
                                                          : net_.Folder() + "/named.txt";
        kuv_test::PeerProcess run(
            {kXdotool, "search", "--onlyvisible", "--name", "^" + title + "$"}, file);
        run.Wait(10s);
        std::vector<unsigned long> ids;
        std::ifstream in(file);
        for (unsigned long id = 0; in >> id;) ids.push_back(id);
        return ids;
    }
    // The visible windows with this title that belong to the client.
    std::vector<unsigned long> WindowsOf(const Client& c, const std::string& title) {
        std::vector<unsigned long> ids;
        for (unsigned long id : Named(title)) {
            const std::string file = c.folder->path() + "/pid.txt";
            kuv_test::PeerProcess run({kXdotool, "getwindowpid", std::to_string(id)}, file);
            run.Wait(10s);
            if (std::atoi(ReadText(file).c_str()) == c.pid) ids.push_back(id);
        }
        return ids;
    }
    // The first of them, 0 when none.
    unsigned long WindowOf(const Client& c, const std::string& title) {
        const std::vector<unsigned long> ids = WindowsOf(c, title);
        return ids.empty() ? 0 : ids.front();
    }
    // Asks the client for its compose dialog to the URI, again while its line
    // is not ready yet (the verb does nothing before log-on ends); the dialog's
    // window, 0 when it never came.
    unsigned long OpenCompose(const Client& c, const std::string& uri, const std::string& name) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Deliver(c, "kuv://kuv.cmd/?cmd=SendIm?uri=" + uri + "?name=" + name);
            unsigned long id = 0;
            if (kuv_test::WaitUntil([&] { return (id = WindowOf(c, "Message")) != 0; }, 4s)) {
                return id;
            }
        }
        return 0;
    }
    std::vector<kuv_test::XWindowInfo> MainWindows() {
        std::vector<kuv_test::XWindowInfo> windows;
        for (unsigned long id : Named(kTitle)) {
            kuv_test::XWindowInfo info;
            info.id = id;
            const std::string file = net_.Folder() + "/pid.txt";
            kuv_test::PeerProcess run({kXdotool, "getwindowpid", std::to_string(id)}, file);
            run.Wait(10s);
            info.pid = std::atoi(ReadText(file).c_str());
            windows.push_back(info);
        }
        return windows;
    }

    bool Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kXdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        kuv_test::PeerProcess run(argv, net_.Folder() + "/xdotool.log");
        return run.Wait(10s) == 0;
    }
    // Clicks the middle of a dialog's grid cell rectangle (5-pixel cells under
    // the 22-pixel caption band).
    bool ClickCells(unsigned long id, int x, int y, int w, int h) {
        return Xdotool({"mousemove", "--window", std::to_string(id),
                        std::to_string(5 * x + 5 * w / 2), std::to_string(22 + 5 * y + 5 * h / 2),
                        "click", "1"});
    }
    void Snapshot(unsigned long id, const std::string& name) {
        EXPECT_TRUE(kuv_test::SnapshotXWindow(id, std::string(KUV_SCREENSHOT_DIR) + "/" + name));
    }

    headless_phone::PhoneNetwork net_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    Client alice_;
    Client bob_;
};

TEST_F(MessagesE2E, TwoClientsExchangeMessagesThroughTheProxy) {
    Start(alice_, "alice", "wonderland", kAliceSipPort,
          "IMString01=Call me back\r\nIMString02=On my way\r\nuseimautoclose=1\r\n");
    Start(bob_, "bob", "builder", kBobSipPort, "");
    std::this_thread::sleep_for(3s);  // both registered

    // Alice writes to Bob: a phrase from her list, then her own words.
    const unsigned long compose = OpenCompose(alice_, "sip:bob@127.0.0.2", "Bob");
    ASSERT_NE(compose, 0u) << Log(alice_);

    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Xdotool({"key", "--window", std::to_string(compose), "Down"}));
    ASSERT_TRUE(ClickCells(compose, 32, 5, 8, 4));  // Insert
    ASSERT_TRUE(ClickCells(compose, 1, 10, 39, 19));
    ASSERT_TRUE(Xdotool({"type", "--delay", "30", "See you at 5"}));
    std::this_thread::sleep_for(500ms);
    Snapshot(compose, "client-compose-message.png");
    ASSERT_TRUE(ClickCells(compose, 1, 30, 25, 5));  // Send

    // Bob's received dialog, then Reply: his compose dialog to Alice.
    unsigned long received = 0;
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&] { return (received = WindowOf(bob_, "Received message")) != 0; }, 15s))
        << Log(alice_) << Log(bob_) << net_.KamailioLog().substr(0, 4000);
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return WindowOf(alice_, "Message") == 0; }, 10s))
        << "Alice's compose dialog closes once the message went";
    std::this_thread::sleep_for(500ms);
    Snapshot(received, "client-received-message.png");
    ASSERT_TRUE(ClickCells(received, 1, 25, 25, 5));  // Reply
    unsigned long reply = 0;
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return (reply = WindowOf(bob_, "Message")) != 0; }, 15s))
        << Log(bob_);
    EXPECT_EQ(WindowOf(bob_, "Received message"), 0u);
    ASSERT_TRUE(ClickCells(reply, 1, 5, 39, 19));
    ASSERT_TRUE(Xdotool({"type", "--delay", "30", "OK"}));
    ASSERT_TRUE(ClickCells(reply, 1, 25, 25, 5));  // Send (no phrases: 5 rows up)

    // Alice's received dialog closes by itself.
    bool shown = false;
    EXPECT_TRUE(kuv_test::WaitUntil(
        [&] { return shown = shown || WindowOf(alice_, "Received message") != 0; }, 15s))
        << Log(bob_);
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return WindowOf(alice_, "Received message") == 0; }, 5s));
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return WindowOf(bob_, "Message") == 0; }, 10s));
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
        const unsigned long id = OpenCompose(alice_, "sip:bob@127.0.0.2", "Bob");
        EXPECT_NE(id, 0u);
        if (id == 0) return;
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(ClickCells(id, 1, 5, 39, 19));
        EXPECT_TRUE(Xdotool({"type", "--delay", "30", text}));
        EXPECT_TRUE(ClickCells(id, 1, 25, 25, 5));  // Send
    };
    compose("via the service");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("SendIM") == 1; }, 15s));
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return WindowOf(bob_, "Received message") != 0; }, 20s))
        << service.Requests().back().delivery;
    EXPECT_EQ(service.Requests().back().delivery, "sent");
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return WindowOf(alice_, "Message") == 0; }, 10s));
    // Bob closes it (the dialogs come up at the same place).
    ASSERT_TRUE(ClickCells(WindowOf(bob_, "Received message"), 27, 25, 13, 5));
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return WindowOf(bob_, "Received message") == 0; }, 10s));

    // A fault text from the service appears in a box on Alice's screen.
    service.Script("/Text", kuv_test::SoapAnswer::Fault("Mailbox of bob is full"));
    compose("once more");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("SendIM") == 2; }, 15s));
    unsigned long box = 0;
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&] {
            for (unsigned long id : WindowsOf(alice_, kTitle)) {
                if (id != alice_.window) box = id;
            }
            return box != 0;
        },
        10s));
    std::this_thread::sleep_for(300ms);
    Snapshot(box, "client-service-fault.png");

    // Once the box has gone (its time-out), a call of Alice's is recorded by
    // the service, not in a marker file of her own.
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return WindowsOf(alice_, kTitle).size() == 1; }, 15s));
    Deliver(alice_, "kuv://kuv.cmd/?cmd=SendCall?uri=sip:bob@127.0.0.2?name=Bob");
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return count("SetKuvHistoryData") == 1; }, 15s));
    for (const auto& request : service.Requests()) {
        if (request.operation != "SetKuvHistoryData") continue;
        EXPECT_EQ(request.Field("strTargetSipUri"), "sip:bob@127.0.0.2");
        EXPECT_EQ(request.Field("nDirection"), "1");
        EXPECT_EQ(request.Field("nKind"), "0");
        EXPECT_TRUE(request.problems.empty());
    }
    for (const auto& entry : fs::recursive_directory_iterator(alice_.folder->path())) {
        EXPECT_EQ(entry.path().string().find(".kuv"), std::string::npos) << entry.path();
    }
}

}  // namespace
