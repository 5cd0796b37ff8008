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
        folder_->Write("KuvClient.ini",
                       "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n" + more);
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
        kuv_test::PeerProcess sipp({"/usr/bin/sipp",
                                    std::string(headless_phone::kProxyIp) + ":5060",
                                    "-sf",
                                    std::string(KUV_SCENARIOS) + "/query_binding.xml",
                                    "-s",
                                    "alice",
                                    "-au",
                                    "alice",
                                    "-ap",
                                    kPassword,
                                    "-i",
                                    "127.0.0.3",
                                    "-p",
                                    "5090",
                                    "-m",
                                    "1",
                                    "-timeout",
                                    "10s",
                                    "-timeout_error",
                                    "-trace_msg",
                                    "-message_file",
                                    file},
                                   folder_->path() + "/sipp.log");
        sipp.Wait(15s);
        const std::string text = ReadText(file);
        const std::size_t ok = text.rfind("SIP/2.0 200");
        return ok == std::string::npos ? std::string() : text.substr(ok);
    }
    bool Bound() { return Bindings().find("\nContact:") != std::string::npos; }

    // The visible windows with the program's title.
    std::vector<unsigned long> Windows() {
        const std::string file = folder_->path() + "/windows.txt";
        kuv_test::PeerProcess run({kXdotool, "search", "--onlyvisible", "--name", kTitle}, file);
        run.Wait(10s);
        std::vector<unsigned long> ids;
        std::ifstream in(file);
        for (unsigned long id = 0; in >> id;) ids.push_back(id);
        return ids;
    }

    // The first visible window with this title, 0 when none.
    unsigned long WindowNamed(const std::string& title) {
        const std::string file = folder_->path() + "/named.txt";
        kuv_test::PeerProcess run(
            {kXdotool, "search", "--onlyvisible", "--name", "^" + title + "$"}, file);
        run.Wait(10s);
        std::ifstream in(file);
        unsigned long id = 0;
        in >> id;
        return id;
    }
    // Clicks at a point given as fractions of the window's width and height.
    void ClickAt(unsigned long id, double fx, double fy) {
        const std::string file = folder_->path() + "/geometry.txt";
        kuv_test::PeerProcess run({kXdotool, "getwindowgeometry", std::to_string(id)}, file);
        run.Wait(10s);
        const std::string text = ReadText(file);
        int w = 0, h = 0;
        const std::size_t at = text.find("Geometry: ");
        ASSERT_NE(at, std::string::npos) << text;
        std::sscanf(text.c_str() + at + 10, "%dx%d", &w, &h);
        ASSERT_TRUE(Xdotool({"mousemove", "--window", std::to_string(id),
                             std::to_string(static_cast<int>(w * fx)),
                             std::to_string(static_cast<int>(h * fy)), "click", "1"}));
    }
    // The status bar's text field (right of its two toggles) differs between
    // two screenshots of the main window.
    bool StatusFieldsDiffer(const std::string& a, const std::string& b) {
        const std::string dir = std::string(KUV_SCREENSHOT_DIR) + "/";
        for (const std::string& name : {a, b}) {
            kuv_test::PeerProcess crop({"/usr/bin/convert", dir + name, "-crop", "180x20+50+298",
                                        "+repage", folder_->path() + "/status-" + name},
                                       folder_->path() + "/convert.log");
            if (crop.Wait(10s) != 0) return false;
        }
        kuv_test::PeerProcess compare(
            {"/usr/bin/compare", "-metric", "AE", folder_->path() + "/status-" + a,
             folder_->path() + "/status-" + b, "null:"},
            folder_->path() + "/compare.log");
        return compare.Wait(10s) == 1;
    }
    void SnapshotWindow(unsigned long id, const std::string& name) {
        EXPECT_TRUE(kuv_test::SnapshotXWindow(id, std::string(KUV_SCREENSHOT_DIR) + "/" + name));
    }

    bool Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kXdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        kuv_test::PeerProcess run(argv, folder_->path() + "/xdotool.log");
        return run.Wait(10s) == 0;
    }
    // Clicks into the page, types into its first field and the next one, then
    // clicks the page's button.
    void TypeLogon(const std::string& id, const std::string& password) {
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        ASSERT_NE(window.id, 0u);
        const std::string wid = std::to_string(window.id);
        ASSERT_TRUE(Xdotool({"mousemove", "--window", wid, "200", "40", "click", "1"}));
        ASSERT_TRUE(Xdotool({"key", "Tab"}));
        ASSERT_TRUE(Xdotool({"type", "--delay", "30", id}));
        ASSERT_TRUE(Xdotool({"key", "Tab"}));
        ASSERT_TRUE(Xdotool({"type", "--delay", "30", password}));
        // The "Log on" button, below the check box.
        ASSERT_TRUE(Xdotool({"mousemove", "--window", wid, "120", "181", "click", "1"}));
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
    EXPECT_TRUE(StatusFieldsDiffer("client-logon.png", "client-wait.png"))
        << "the status bar shows the waiting state's text";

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

TEST_F(SessionE2E, AWrongPasswordShowsItsBoxUntilItsTimeOutAndTheLogonPageAgain) {
    StartClient();
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", "not-the-password");
    // The box is a second window with the program's title.
    std::vector<unsigned long> windows;
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return (windows = Windows()).size() == 2; }, 20s))
        << windows.size() << " windows\n"
        << Log() << net_.KamailioLog().substr(0, 3000);
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return Windows().size() == 1; }, 10s));
    const auto open = std::chrono::steady_clock::now() - shown;
    EXPECT_GT(open, 3s) << "it closes after its time-out";
    EXPECT_FALSE(Bound());
    std::this_thread::sleep_for(1s);
    Snapshot("client-logon-again.png");
    EXPECT_TRUE(Ready()) << "the logon page is shown again";
    EXPECT_EQ(Close(), 0) << Log();
}

TEST_F(SessionE2E, TheSavedUserLogsOnByItselfUnlessStartedWithD) {
    StartClient();
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << Log();
    std::this_thread::sleep_for(500ms);
    // Id, password and "Log on automatically" ticked with the space bar.
    const std::string wid = std::to_string(kuv_test::FindXWindow(kTitle).id);
    ASSERT_TRUE(Xdotool({"mousemove", "--window", wid, "200", "40", "click", "1"}));
    for (const std::vector<std::string>& keys :
         std::vector<std::vector<std::string>>{{"key", "Tab"},
                                               {"type", "--delay", "30", "alice"},
                                               {"key", "Tab"},
                                               {"type", "--delay", "30", kPassword},
                                               {"key", "Tab"},
                                               {"key", "space"},
                                               {"key", "Tab"},
                                               {"key", "Return"}}) {
        ASSERT_TRUE(Xdotool(keys));
    }
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    EXPECT_EQ(Close(), 0) << Log();
    ASSERT_FALSE(Bound());

    // The registry keeps the id and the password, the latter protected.
    std::string registry;
    for (const auto& entry : fs::recursive_directory_iterator(env_->configHome())) {
        if (entry.path().filename() == "registry.ini") registry = ReadText(entry.path());
    }
    EXPECT_NE(registry.find("YWxpY2U="), std::string::npos) << "alice in Base64\n" << registry;
    EXPECT_EQ(registry.find(kPassword), std::string::npos);
    EXPECT_EQ(registry.find("d29uZGVybGFuZA"), std::string::npos) << "not plain Base64 either";

    StartClient();
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << "logs on by itself\n"
                                                                      << Log();
    EXPECT_EQ(Close(), 0) << Log();

    StartClient({"-d"});
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << Log();
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(Bound()) << "-d shows the logon page instead";
    EXPECT_EQ(Close(), 0) << Log();
}

TEST_F(SessionE2E, ACommandLinkInAPageThatIsNotTheClientsIsRefused) {
    // The configured address book moves on to a page elsewhere, which asks for
    // a log-off as soon as it has loaded.
    const std::string web = folder_->path() + "/web";
    const std::string other = folder_->path() + "/other";
    fs::create_directories(web);
    fs::create_directories(other);
    kuv_test::WriteFile(web + "/addr.htm", "<html><body onload=\"location.href='file://" + other +
                                               "/page.htm'\">address book</body></html>");
    kuv_test::WriteFile(other + "/page.htm",
                        "<html><body onload=\"location.href='kuv://kuv.cmd/?cmd=Unregist'\">"
                        "not ours</body></html>");
    WriteSettings("addrurl=file://" + web + "/addr.htm\r\n");
    StartClient();
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    Deliver("kuv://kuv.cmd/?cmd=Display?target=addr");
    std::this_thread::sleep_for(3s);
    Snapshot("client-other-page.png");
    EXPECT_TRUE(Bound()) << "the link was dropped\n" << Log();
    EXPECT_EQ(Close(), 0) << Log();
}

TEST_F(SessionE2E, LogoffAndExitAskFirst) {
    WriteSettings("uselogoffdlg=1\r\nuseexitdlg=1\r\n");
    StartClient();
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();

    // Log-off asks; No keeps the registration, Yes removes it.
    Deliver("kuv://kuv.cmd/?cmd=Unregist");
    unsigned long dialog = 0;
    ASSERT_TRUE(
        kuv_test::WaitUntil([&] { return (dialog = WindowNamed("Confirm logoff")) != 0; }, 10s))
        << Log();
    std::this_thread::sleep_for(500ms);
    SnapshotWindow(dialog, "client-confirm-logoff.png");
    ClickAt(dialog, 0.5, 11.0 / 21.0);  // No: cells 10 to 28 across, 8 to 13 down
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return WindowNamed("Confirm logoff") == 0; }, 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Bound()) << "No keeps the registration";
    Deliver("kuv://kuv.cmd/?cmd=Unregist");
    ASSERT_TRUE(
        kuv_test::WaitUntil([&] { return (dialog = WindowNamed("Confirm logoff")) != 0; }, 10s));
    std::this_thread::sleep_for(500ms);
    ClickAt(dialog, 0.5, 16.5 / 21.0);  // Yes: cells 14 to 19 down
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 20s)) << Log();

    // Exit asks too; Yes ends the client and releases the lock.
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 10s));
    std::this_thread::sleep_for(1s);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    EXPECT_TRUE(kuv_test::CloseXWindow(kuv_test::FindXWindow(kTitle).id));
    ASSERT_TRUE(
        kuv_test::WaitUntil([&] { return (dialog = WindowNamed("Confirm exit")) != 0; }, 10s))
        << Log();
    std::this_thread::sleep_for(500ms);
    SnapshotWindow(dialog, "client-confirm-exit.png");
    ClickAt(dialog, 0.5, 16.5 / 21.0);
    EXPECT_EQ(client_->Wait(20s), 0) << Log();
    client_.reset();
    EXPECT_FALSE(Runs());
    EXPECT_FALSE(Bound()) << "unregistered on the way out";
}

TEST_F(SessionE2E, ARegistLinkForAnotherUserAsksToLogOffFromInsideTheNavigation) {
    // The configured address book asks, as soon as it has loaded, to log on as
    // another user: the log-off confirmation runs inside the browser's
    // navigation callback.
    const std::string web = folder_->path() + "/web";
    fs::create_directories(web);
    kuv_test::WriteFile(web + "/addr.htm",
                        "<html><body onload=\"location.href='kuv://kuv.cmd/"
                        "?cmd=Regist?id=bob?passwd=x?auto=0'\">address book</body></html>");
    WriteSettings("uselogoffdlg=1\r\naddrurl=file://" + web + "/addr.htm\r\n");
    StartClient();
    ASSERT_TRUE(kuv_test::WaitUntil(Ready, 30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    Deliver("kuv://kuv.cmd/?cmd=Display?target=addr");
    unsigned long dialog = 0;
    ASSERT_TRUE(
        kuv_test::WaitUntil([&] { return (dialog = WindowNamed("Confirm logoff")) != 0; }, 10s))
        << Log();
    std::this_thread::sleep_for(500ms);
    ClickAt(dialog, 0.5, 16.5 / 21.0);  // Yes
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 20s)) << Log();
    // The window still answers: the logon page comes back after bob's refusal.
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return Windows().size() == 1 && Ready(); }, 20s));
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(Close(), 0) << Log();
}

TEST_F(SessionE2E, AStartWithoutItsSipControlStaysOnTheStartUpPageAndStillExits) {
    fs::remove(fs::path(folder_->path()) / "libKuvSipRoviv.so");
    StartClient();
    std::this_thread::sleep_for(3s);
    Snapshot("client-startup.png");
    EXPECT_FALSE(Ready());
    EXPECT_EQ(Close(), 0) << Log();
    EXPECT_FALSE(Runs());
}

}  // namespace
