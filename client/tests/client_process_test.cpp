// The client program end to end under a private Xvfb: start, the single
// instance and the hand-over of a second start's command URL, a start from a
// program outside the program folder, and the shut-down that releases the lock.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "coop_client.h"
#include "testing/client_fixture.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Orvik VoIP Software";
constexpr const char* kHistUrl = "kuv://kuv.cmd/?cmd=Display?target=hist";
// What the observing client writes for that URL.
constexpr const char* kHistText = "[KUV]\nCMD=Display\nTARGET=hist\n--\n";
// The cooperation library waits about 6.5 s for a client that is not ready.
constexpr auto kHandOverBound = 15s;

class ClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << "no Xvfb";
        env_ = std::make_unique<kuv_test::ClientEnvironment>(xvfb_.display());
    }
    void TearDown() override {
        // A client that is still up (a failed test) is closed by its pid.
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        if (window.pid > 0) kill(window.pid, SIGKILL);
        env_.reset();
    }

    // Starts the folder's client and waits for its window.
    std::unique_ptr<kuv_test::ClientProcess> StartClient(
        const kuv_test::ClientFolder& folder, const std::string& log,
        const std::vector<std::string>& args = {}) {
        auto client = std::make_unique<kuv_test::ClientProcess>(folder.client(), args,
                                                                folder.path() + "/" + log);
        EXPECT_TRUE(kuv_test::WaitUntil([] { return kuv_test::FindXWindow(kTitle).id != 0; }, 30s))
            << folder.Read(log);
        return client;
    }

    // Starts the folder's client once more with these arguments; its exit code.
    int SecondStart(const kuv_test::ClientFolder& folder, const std::vector<std::string>& args) {
        kuv_test::ClientProcess second(folder.client(), args, folder.path() + "/second.log");
        return second.Wait(kHandOverBound);
    }

    // Closes the window as the desktop does and waits for the client to end.
    int CloseClient(kuv_test::ClientProcess& client) {
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        EXPECT_NE(window.id, 0u);
        EXPECT_TRUE(kuv_test::CloseXWindow(window.id));
        return client.Wait(15s);
    }

    static bool ClientRuns() {
        CKuvCoopClient coop;
        return coop.DetectExecute() != FALSE;
    }

    kuv_test::XvfbServer xvfb_;
    std::unique_ptr<kuv_test::ClientEnvironment> env_;
};

TEST_F(ClientProcessTest, StartsOnceShowsItsWindowAndReleasesTheLockWhenClosed) {
    kuv_test::ClientFolder folder;
    ASSERT_TRUE(folder.ok());
    auto client = StartClient(folder, "first.log");
    EXPECT_TRUE(ClientRuns());
    const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
    EXPECT_TRUE(window.viewable);
    EXPECT_EQ(window.width, 240);
    EXPECT_EQ(window.height, 320);
    kuv_test::SnapshotXWindow(window.id, std::string(KUV_SCREENSHOT_DIR) + "/client-start.png");

    // A second start without arguments hands nothing over and ends.
    EXPECT_EQ(SecondStart(folder, {}), 0) << folder.Read("second.log");
    EXPECT_TRUE(ClientRuns());

    EXPECT_EQ(CloseClient(*client), 0) << folder.Read("first.log");
    EXPECT_FALSE(ClientRuns());

    // The lock was released: a third start takes it.
    auto third = StartClient(folder, "third.log");
    EXPECT_TRUE(ClientRuns());
    EXPECT_EQ(CloseClient(*third), 0) << folder.Read("third.log");
}

struct HandOver {
    const char* name;
    std::vector<std::string> args;
    std::string delivered;  // what the running client's handler made of it
};

TEST_F(ClientProcessTest, SecondStartHandsItsCommandLineToTheRunningClient) {
    const HandOver cases[] = {
        {"a command URL", {kHistUrl}, kHistText},
        {"in double quotes", {std::string("\"") + kHistUrl + "\""}, kHistText},
        {"in single quotes", {std::string("'") + kHistUrl + "'"}, kHistText},
        // Quotes that differ stay, so the text is no command URL: a bare header.
        {"in mixed quotes", {std::string("\"") + kHistUrl + "'"}, "[KUV]\n--\n"},
        {"no arguments", {}, ""},
    };
    kuv_test::ClientFolder folder("observed_client");
    ASSERT_TRUE(folder.ok());
    // A command URL on the first start's own command line is not run.
    auto client = StartClient(folder, "first.log", {kHistUrl});
    EXPECT_EQ(folder.Read("commands.txt"), "");
    for (const HandOver& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("commands.txt", "");
        EXPECT_EQ(SecondStart(folder, c.args), 0) << folder.Read("second.log");
        EXPECT_EQ(folder.Read("commands.txt"), c.delivered);
    }
    EXPECT_EQ(CloseClient(*client), 0) << folder.Read("first.log");
}

TEST_F(ClientProcessTest, HandOverToAClientThatIsNotReadyEndsWithinTheBound) {
    // The client shows its window but does not become ready in this build.
    kuv_test::ClientFolder folder;
    ASSERT_TRUE(folder.ok());
    auto client = StartClient(folder, "first.log");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SecondStart(folder, {kHistUrl}), 0) << folder.Read("second.log");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("hand-over to a client that is not ready ended after %lld ms\n",
                static_cast<long long>(took.count()));
    EXPECT_EQ(CloseClient(*client), 0) << folder.Read("first.log");
}

TEST_F(ClientProcessTest, ProgramOutsideTheFolderStartsTheClientThroughTheLibrary) {
    kuv_test::ClientFolder folder("observed_client");
    ASSERT_TRUE(folder.ok());
    const std::string caller = folder.InstallElsewhere("client_coop_caller");
    ASSERT_FALSE(caller.empty());
    ASSERT_FALSE(ClientRuns());
    kuv_test::ClientProcess call(caller, {folder.path() + "/libKuvCoop.so", kHistUrl},
                                 folder.path() + "/caller.log");
    EXPECT_EQ(call.Wait(30s), 0) << folder.Read("caller.log");
    EXPECT_TRUE(ClientRuns());
    EXPECT_EQ(folder.Read("commands.txt"), kHistText);
    const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
    ASSERT_NE(window.id, 0u);
    EXPECT_TRUE(kuv_test::CloseXWindow(window.id));
    EXPECT_TRUE(kuv_test::WaitUntil([] { return !ClientRuns(); }, 15s));
}

}  // namespace
