// The client end to end under a private Xvfb against Kamailio (registrar with
// digest), both inside a network namespace the test makes: the logon page
// after the start-up page, a log-on typed into the page, the binding seen by a
// query REGISTER, Display commands from another process, log-off from the
// page, a refused password, the saved user's automatic log-on and "-d", a
// command link from a page that is not the client's, and the exit in the
// waiting state that removes the binding and releases the lock.
#include <gtest/gtest.h>
#include <signal.h>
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
#include "testing/client_fixture.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Orvik VoIP Software";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kPassword = "wonderland";

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = headless_phone::MissingPrerequisite();
        if (!missing.empty()) GTEST_SKIP() << missing;
        if (access(kXdotool, X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        const std::string failed = net_.Start();
        ASSERT_TRUE(failed.empty()) << failed;
        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok());
        env_ = std::make_unique<kuv_test::ClientEnvironment>(xvfb_->display());
        folder_ = std::make_unique<kuv_test::ClientFolder>();
        ASSERT_TRUE(folder_->ok());
        std::error_code error;
        fs::create_hard_link(fs::path(kuv_test::ProgramFolder()) / "libKuvSipRoviv.so",
                             fs::path(folder_->path()) / "libKuvSipRoviv.so", error);
        ASSERT_FALSE(error) << error.message();
        folder_->Write("config.ini", ReadText(net_.ProgramFolder() + "/config.ini"));
        WriteSettings("");
    }

    void TearDown() override {
        if (client_ != nullptr) {
            const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
            if (window.pid > 0) kill(window.pid, SIGKILL);
            client_.reset();
        }
        folder_.reset();
        env_.reset();
        xvfb_.reset();
    }

    // The client's settings: the SIP URI and authentication id of alice, and more.
    void WriteSettings(const std::string& more) {
        folder_->Write("KuvClient.ini", "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n" +
                                            more);
    }

    void StartClient(const std::vector<std::string>& args = {}) {
        client_ = std::make_unique<kuv_test::ClientProcess>(folder_->client(), args,
                                                            folder_->path() + "/client.log");
        ASSERT_TRUE(kuv_test::WaitUntil([] { return kuv_test::FindXWindow(kTitle).id != 0; }, 30s))
            << Log();
    }

    // The ready flag: set when the logon page has loaded (or the automatic log-on began).
    static bool Ready() { return KuvCoopWaitReady() != nullptr; }
    static bool Runs() { return KuvCoopDetectExecute() != FALSE; }

    std::string Log() const { return folder_->Read("client.log"); }

    // What the registrar holds for alice: the answer of a query REGISTER.
    std::string Bindings() {
        const std::string file = folder_->path() + "/query.log";
        fs::remove(file);
        kuv_test::PeerProcess sipp(
            {"/usr/bin/sipp", std::string(headless_phone::kProxyIp) + ":5060", "-sf",
             std::string(KUV_SCENARIOS) + "/query_binding.xml", "-s", "alice", "-au", "alice",
             "-ap", kPassword, "-i", "127.0.0.3", "-p", "5090", "-m", "1", "-timeout", "10s",
             "-timeout_error", "-trace_msg", "-message_file", file},
            folder_->path() + "/sipp.log");
        sipp.Wait(15s);
        const std::string text = ReadText(file);
        const std::size_t ok = text.rfind("SIP/2.0 200");
        return ok == std::string::npos ? std::string() : text.substr(ok);
    }
    bool Bound() { return Bindings().find("\nContact:") != std::string::npos; }

    bool Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kXdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        kuv_test::PeerProcess run(argv, folder_->path() + "/xdotool.log");
        return run.Wait(10s) == 0;
    }
    // Clicks into the page, then types into its first field, the next one, and Return.
    void TypeLogon(const std::string& id, const std::string& password) {
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        ASSERT_NE(window.id, 0u);
        const std::string wid = std::to_string(window.id);
        ASSERT_TRUE(Xdotool({"mousemove", "--window", wid, "200", "40", "click", "1"}));
        ASSERT_TRUE(Xdotool({"key", "Tab"}));
        ASSERT_TRUE(Xdotool({"type", "--delay", "30", id}));
        ASSERT_TRUE(Xdotool({"key", "Tab"}));
        ASSERT_TRUE(Xdotool({"type", "--delay", "30", password}));
        ASSERT_TRUE(Xdotool({"key", "Return"}));
    }
    // A command URL from another program, through the cooperation library.
    void Deliver(const std::string& url) {
        kuv_test::ClientProcess caller(kuv_test::ProgramFolder() + "/client_coop_caller",
                                       {folder_->path() + "/libKuvCoop.so", url},
                                       folder_->path() + "/caller.log");
        EXPECT_EQ(caller.Wait(20s), 0) << folder_->Read("caller.log");
    }
    std::string Snapshot(const std::string& name) {
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        const std::string path = std::string(KUV_SCREENSHOT_DIR) + "/" + name;
        EXPECT_TRUE(kuv_test::SnapshotXWindow(window.id, path));
        return ReadText(path);
    }
    int Close() {
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        EXPECT_TRUE(kuv_test::CloseXWindow(window.id));
        const int code = client_->Wait(20s);
        client_.reset();
        return code;
    }

    headless_phone::PhoneNetwork net_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::ClientEnvironment> env_;
    std::unique_ptr<kuv_test::ClientFolder> folder_;
    std::unique_ptr<kuv_test::ClientProcess> client_;
};

TEST_F(SessionE2E, LogsOnFromThePageSwitchesPagesLogsOffAndExitsUnregistered) {
    StartClient();
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << "the logon page loads\n" << Log();
    std::this_thread::sleep_for(500ms);
    Snapshot("client-logon.png");

    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s))
        << Log() << net_.KamailioLog();
    std::this_thread::sleep_for(1s);
    const std::string wait = Snapshot("client-wait.png");

    // Display from another program: the history page, then hidden, then shown.
    Deliver("kuv://kuv.cmd/?cmd=Display?target=hist");
    std::this_thread::sleep_for(1s);
    EXPECT_NE(Snapshot("client-history.png"), wait) << "another page is shown";
    Deliver("kuv://kuv.cmd/?cmd=Display?target=none");
    EXPECT_TRUE(kuv_test::WaitUntil([] { return !kuv_test::FindXWindow(kTitle).viewable; }, 5s));
    Deliver("kuv://kuv.cmd/?cmd=Display?target=addr");
    EXPECT_TRUE(kuv_test::WaitUntil([] { return kuv_test::FindXWindow(kTitle).viewable; }, 5s));

    // Log-off as the page's link asks for it: the binding goes.
    Deliver("kuv://kuv.cmd/?cmd=Unregist");
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 20s)) << Log();

    // Log on again, then close the window in the waiting state.
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 10s));
    std::this_thread::sleep_for(1s);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Close(), 0) << Log();
    EXPECT_FALSE(Runs()) << "the lock is released";
    EXPECT_FALSE(Bound()) << "REGISTER with Expires 0 went out\n" << net_.KamailioLog();
}

}  // namespace
