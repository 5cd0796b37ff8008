// The client end to end under a private Xvfb against Kamailio (registrar with
// digest), both inside a network namespace the test makes: the logon page
// after the start-up page, a log-on typed into the page, the binding seen by a
// query REGISTER, Display commands from another process, log-off from the
// page, a refused password, the saved user's automatic log-on and "-d", a
// command link from a page that is not the client's, and the exit in the
// waiting state that removes the binding and releases the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coop/kuv_coop.h"
#include "phone_network.h"
#include "sipp_peer.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
constexpr const char* kPassword = "wonderland";

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = headless_phone::MissingPrerequisite();
        if (missing.empty()) missing = kuv_test::MissingDesktopTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
        const std::string failed = net_.Start();
        ASSERT_TRUE(failed.empty()) << failed;
        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok());
        client_ = std::make_unique<kuv_test::DesktopClient>(xvfb_->display());
        ASSERT_TRUE(client_->ok());
        WriteSettings("");
    }

    void TearDown() override {
        client_.reset();
        xvfb_.reset();
    }

    // The client's settings: the SIP URI and authentication id of alice, and more.
    void WriteSettings(const std::string& more) {
        client_->WriteSettings(ReadText(net_.ProgramFolder() + "/config.ini"),
                               "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n" + more);
    }

    void StartClient(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(client_->Start(args)) << Log();
    }

    // The ready flag: set when the logon page has loaded (or the automatic log-on began).
    bool Ready() const { return client_->Ready(); }
    bool WaitReady(std::chrono::milliseconds limit) const { return client_->WaitReady(limit); }
    bool Runs() const {
        client_->Use();
        return KuvCoopDetectExecute() != FALSE;
    }

    std::string Log() const { return client_->Log(); }
    std::string Work(const std::string& name) const {
        return client_->folder().path() + "/" + name;
    }

    // Whether the registrar holds a binding for alice (a query REGISTER).
    bool Bound() { return kuv_e2e::RegistrarBinds(client_->folder().path(), "alice", kPassword); }

    // The client's visible windows with the program's title (its message boxes have it too).
    std::size_t Windows() const { return client_->Windows(kTitle).size(); }
    bool Shown(const std::string& title) const { return client_->Shown(title); }

    // The status bar's text field (right of its two toggles) differs between
    // two screenshots of the main window.
    bool StatusFieldsDiffer(const std::string& a, const std::string& b) {
        const std::string dir = std::string(KUV_SCREENSHOT_DIR) + "/";
        for (const std::string& name : {a, b}) {
            if (!kuv_test::CropStatusText(dir + name, Work("status-" + name), Work("convert.log")))
                return false;
        }
        return kuv_test::CompareImages(Work("status-" + a), Work("status-" + b),
                                       Work("compare.log")) == 1;
    }

    // Clicks into the page, types into its first field and the next one, then
    // clicks the page's button.
    void TypeLogon(const std::string& id, const std::string& password) {
        ASSERT_TRUE(client_->Click(kTitle, 200, 40));
        ASSERT_TRUE(client_->Key("Tab"));
        ASSERT_TRUE(client_->Type(id));
        ASSERT_TRUE(client_->Key("Tab"));
        ASSERT_TRUE(client_->Type(password));
        // The "Log on" button, below the check box.
        ASSERT_TRUE(client_->Click(kTitle, 120, 181));
    }
    // A command URL from another program, through the cooperation library.
    void Deliver(const std::string& url) { EXPECT_TRUE(client_->Deliver(url)) << Log(); }
    std::string Snapshot(const std::string& name, const std::string& title = kTitle) {
        const std::string path = std::string(KUV_SCREENSHOT_DIR) + "/" + name;
        EXPECT_TRUE(client_->Snapshot(title, path)) << title;
        return ReadText(path);
    }
    int Close() { return client_->Close(); }

    headless_phone::PhoneNetwork net_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::DesktopClient> client_;
};

TEST_F(SessionE2E, LogsOnFromThePageSwitchesPagesLogsOffAndExitsUnregistered) {
    StartClient();
    ASSERT_TRUE(WaitReady(30s)) << "the logon page loads\n" << Log();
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
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown(kTitle); }, 5s));
    Deliver("kuv://kuv.cmd/?cmd=Display?target=addr");
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return Shown(kTitle); }, 5s));

    // Log-off as the page's link asks for it: the binding goes.
    Deliver("kuv://kuv.cmd/?cmd=Unregist");
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 20s)) << Log();

    // Log on again, then close the window in the waiting state.
    ASSERT_TRUE(WaitReady(10s));
    std::this_thread::sleep_for(1s);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Close(), 0) << Log();
    EXPECT_FALSE(Runs()) << "the lock is released";
    // The unregistration leaves as the client ends; the registrar may take a moment to act on it.
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 5s))
        << "REGISTER with Expires 0 went out\n"
        << net_.KamailioLog();
}

TEST_F(SessionE2E, AWrongPasswordShowsItsBoxUntilItsTimeOutAndTheLogonPageAgain) {
    StartClient();
    ASSERT_TRUE(WaitReady(30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", "not-the-password");
    // The box is a second window with the program's title.
    std::size_t windows = 0;
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return (windows = Windows()) == 2; }, 20s))
        << windows << " windows\n"
        << Log() << net_.KamailioLog().substr(0, 3000);
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(kuv_test::WaitUntil([&] { return Windows() == 1; }, 10s));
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
    ASSERT_TRUE(WaitReady(30s)) << Log();
    std::this_thread::sleep_for(500ms);
    // Id, password and "Log on automatically" ticked with the space bar.
    ASSERT_TRUE(client_->Click(kTitle, 200, 40));
    ASSERT_TRUE(client_->Key("Tab"));
    ASSERT_TRUE(client_->Type("alice"));
    ASSERT_TRUE(client_->Key("Tab"));
    ASSERT_TRUE(client_->Type(kPassword));
    for (const char* key : {"Tab", "space", "Tab", "Return"}) ASSERT_TRUE(client_->Key(key));
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    EXPECT_EQ(Close(), 0) << Log();
    ASSERT_FALSE(Bound());

    // The registry keeps the id and the password, the latter protected.
    std::string registry;
    for (const auto& entry :
         fs::recursive_directory_iterator(client_->environment().configHome())) {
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
    ASSERT_TRUE(WaitReady(30s)) << Log();
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(Bound()) << "-d shows the logon page instead";
    EXPECT_EQ(Close(), 0) << Log();
}

TEST_F(SessionE2E, ACommandLinkInAPageThatIsNotTheClientsIsRefused) {
    // The configured address book moves on to a page elsewhere, which asks for
    // a log-off as soon as it has loaded.
    const std::string web = Work("web");
    const std::string other = Work("other");
    fs::create_directories(web);
    fs::create_directories(other);
    kuv_test::WriteFile(web + "/addr.htm", "<html><body onload=\"location.href='file://" + other +
                                               "/page.htm'\">address book</body></html>");
    kuv_test::WriteFile(other + "/page.htm",
                        "<html><body onload=\"location.href='kuv://kuv.cmd/?cmd=Unregist'\">"
                        "not ours</body></html>");
    WriteSettings("addrurl=file://" + web + "/addr.htm\r\n");
    StartClient();
    ASSERT_TRUE(WaitReady(30s)) << Log();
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
    ASSERT_TRUE(WaitReady(30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();

    // Log-off asks; No keeps the registration, Yes removes it.
    Deliver("kuv://kuv.cmd/?cmd=Unregist");
    ASSERT_TRUE(client_->WaitShown("Confirm logoff", 10s)) << Log();
    std::this_thread::sleep_for(500ms);
    Snapshot("client-confirm-logoff.png", "Confirm logoff");
    // No: cells 10 to 28 across, 8 to 13 down
    ASSERT_TRUE(client_->ClickAt("Confirm logoff", 0.5, 11.0 / 21.0));
    ASSERT_TRUE(client_->WaitGone("Confirm logoff", 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Bound()) << "No keeps the registration";
    Deliver("kuv://kuv.cmd/?cmd=Unregist");
    ASSERT_TRUE(client_->WaitShown("Confirm logoff", 10s));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(client_->ClickAt("Confirm logoff", 0.5, 16.5 / 21.0));  // Yes: cells 14 to 19 down
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 20s)) << Log();

    // Exit asks too; Yes ends the client and releases the lock.
    ASSERT_TRUE(WaitReady(10s));
    std::this_thread::sleep_for(1s);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    EXPECT_TRUE(kuv_test::CloseXWindow(client_->Window(kTitle).id));
    ASSERT_TRUE(client_->WaitShown("Confirm exit", 10s)) << Log();
    std::this_thread::sleep_for(500ms);
    Snapshot("client-confirm-exit.png", "Confirm exit");
    ASSERT_TRUE(client_->ClickAt("Confirm exit", 0.5, 16.5 / 21.0));
    EXPECT_EQ(client_->Wait(20s), 0) << Log();
    EXPECT_FALSE(Runs());
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 5s))
        << "unregistered on the way out";
}

TEST_F(SessionE2E, ARegistLinkForAnotherUserAsksToLogOffFromInsideTheNavigation) {
    // The configured address book asks, as soon as it has loaded, to log on as
    // another user: the log-off confirmation runs inside the browser's
    // navigation callback.
    const std::string web = Work("web");
    fs::create_directories(web);
    kuv_test::WriteFile(web + "/addr.htm",
                        "<html><body onload=\"location.href='kuv://kuv.cmd/"
                        "?cmd=Regist?id=bob?passwd=x?auto=0'\">address book</body></html>");
    WriteSettings("uselogoffdlg=1\r\naddrurl=file://" + web + "/addr.htm\r\n");
    StartClient();
    ASSERT_TRUE(WaitReady(30s)) << Log();
    std::this_thread::sleep_for(500ms);
    TypeLogon("alice", kPassword);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Bound(); }, 20s)) << Log();
    Deliver("kuv://kuv.cmd/?cmd=Display?target=addr");
    ASSERT_TRUE(client_->WaitShown("Confirm logoff", 10s)) << Log();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(client_->ClickAt("Confirm logoff", 0.5, 16.5 / 21.0));  // Yes
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Bound(); }, 20s)) << Log();
    // The window still answers: the logon page comes back after bob's refusal.
    EXPECT_TRUE(kuv_test::WaitUntil([&] { return Windows() == 1 && Ready(); }, 20s));
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(Close(), 0) << Log();
}

TEST_F(SessionE2E, AStartWithoutItsSipControlStaysOnTheStartUpPageAndStillExits) {
    fs::remove(Work("libKuvSipRoviv.so"));
    StartClient();
    std::this_thread::sleep_for(3s);
    Snapshot("client-startup.png");
    EXPECT_FALSE(Ready());
    EXPECT_EQ(Close(), 0) << Log();
    EXPECT_FALSE(Runs());
}

}  // namespace
