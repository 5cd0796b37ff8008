// Starting the client when none runs, with a stub client program in a program
// folder of the test's own.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coop/kuv_coop.h"
#include "coop_process_fixture.h"
#include "win/module.h"

namespace {

using coop_test::DataLineFor;
using coop_test::kLineTimeoutMs;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

class CoopStart : public coop_test::CoopProcesses {
protected:
    void SetUp() override {
        CoopProcesses::SetUp();
        win::SetProgramFolderForTesting(programs_.path());
        setenv("KUV_PEER_LOG", log_.c_str(), 1);
        setenv("KUV_PEER_LIFETIME_MS", "15000", 1);
    }
    void TearDown() override {
        win::SetProgramFolderForTesting("");
        // The started stub is no child of this process: end it by its pid.
        for (const std::string& line : Lines(kuv_test::ReadFile(log_))) {
            if (line.rfind("pid ", 0) == 0) kill(std::stoi(line.substr(4)), SIGKILL);
        }
    }
    void InstallStub() {
        const std::string stub = programs_.path() + "/KuvClient";
        ASSERT_EQ(symlink(Peer().c_str(), stub.c_str()), 0);
    }
    static long MillisecondsSince(Clock::time_point start) {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    kuv_test::TempDir programs_;
    const std::string log_ = programs_.path() + "/client.log";
};

TEST_F(CoopStart, StartsTheClientOnceWithTheFlagAndDeliversOnce) {
    InstallStub();
    const std::string url = "kuv://kuv.cmd/?cmd=Display?target=dial";
    KuvCoopSendKuvCommand(url.c_str());

    const std::vector<std::string> lines = Lines(kuv_test::ReadFile(log_));
    EXPECT_EQ(Count(lines, "start"), 1);
    EXPECT_EQ(Count(lines, "start -d"), 1) << "started without automatic logon";
    ASSERT_EQ(Count(lines, "data "), 1);
    for (const std::string& line : lines) {
        if (line.rfind("data ", 0) == 0) {
            EXPECT_EQ(line, DataLineFor(url));
        }
    }
    EXPECT_EQ(lines.back(), "handled") << "the call returned after the command ran";

    // Detached: in a session of its own, and never a child left to reap here.
    pid_t pid = 0;
    for (const std::string& line : lines) {
        if (line.rfind("pid ", 0) == 0) pid = std::stoi(line.substr(4));
    }
    ASSERT_GT(pid, 0);
    EXPECT_NE(getsid(pid), getsid(0)) << "a session of its own";
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The running client takes the next command without a second start.
    KuvCoopSendKuvCommand(url.c_str());
    const std::vector<std::string> after = Lines(kuv_test::ReadFile(log_));
    EXPECT_EQ(Count(after, "start"), 1);
    EXPECT_EQ(Count(after, "data "), 2);
}

TEST_F(CoopStart, MissingProgramReturnsWithinItsBound) {
    const auto start = Clock::now();
    KuvCoopSendKuvCommand("kuv://kuv.cmd/?cmd=Display?target=dial");
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_FALSE(KuvCoopDetectExecute());
}

TEST_F(CoopStart, ClientThatNeverBecomesReadyIsNotStartedAgain) {
    InstallStub();
    auto running = StartClient({"KUV_PEER_READY=0", "KUV_PEER_LOG="});
    ASSERT_NE(running, nullptr);

    const auto start = Clock::now();
    KuvCoopSendKuvCommand("kuv://kuv.cmd/?cmd=Display?target=dial");
    const long waited = MillisecondsSince(start);
    EXPECT_GE(waited, 3000) << "waited for readiness";
    EXPECT_LT(waited, 15000) << "within its bound";
    EXPECT_EQ(kuv_test::ReadFile(log_), "") << "no client was started";
    EXPECT_EQ(running->ReadLine(0), std::nullopt) << "nothing was delivered";
}

TEST_F(CoopStart, ClientThatBecomesReadyLateGetsTheCommand) {
    InstallStub();
    auto running = StartClient({"KUV_PEER_READY=0", "KUV_PEER_LOG="});
    ASSERT_NE(running, nullptr);
    std::thread later([&] {
        usleep(1000 * 1000);
        running->WriteLine("ready");
    });
    const std::string url = "kuv://kuv.cmd/?cmd=Display?target=addr";
    KuvCoopSendKuvCommand(url.c_str());
    later.join();
    EXPECT_TRUE(running->WaitForLine(DataLineFor(url), kLineTimeoutMs));
    EXPECT_EQ(kuv_test::ReadFile(log_), "") << "no client was started";
}

}  // namespace
