// Starting the client when none runs: the client is the one beside the
// library, so each test puts a copy of the library and a stub client program
// into a folder of its own and sends through that copy.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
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
        ASSERT_TRUE(coop_test::CopyLibraryInto(programs_.path()));
        // The copy is loaded by name from the folder made the program folder.
        win::SetProgramFolderForTesting(programs_.path());
        library_ = LoadLibrary("KuvCoop.dll");
        ASSERT_NE(library_, nullptr);
        send_ = reinterpret_cast<KuvCoopSendKuvCommandProc>(
            GetProcAddress(library_, "KuvCoopSendKuvCommand"));
        ASSERT_NE(send_, nullptr);
        setenv("KUV_PEER_LOG", log_.c_str(), 1);
        setenv("KUV_PEER_LIFETIME_MS", "15000", 1);
    }
    void TearDown() override {
        if (library_ != nullptr) FreeLibrary(library_);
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
    // KuvCoopSendKuvCommand of the library copy.
    void Send(const std::string& url) { send_(url.c_str()); }
    static long MillisecondsSince(Clock::time_point start) {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    kuv_test::TempDir programs_;
    const std::string log_ = programs_.path() + "/client.log";
    HMODULE library_ = nullptr;
    KuvCoopSendKuvCommandProc send_ = nullptr;
};

TEST_F(CoopStart, StartsTheClientOnceWithTheFlagAndDeliversOnce) {
    InstallStub();
    const std::string url = "kuv://kuv.cmd/?cmd=Display?target=dial";
    Send(url);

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
    Send(url);
    const std::vector<std::string> after = Lines(kuv_test::ReadFile(log_));
    EXPECT_EQ(Count(after, "start"), 1);
    EXPECT_EQ(Count(after, "data "), 2);
}

TEST_F(CoopStart, MissingProgramReturnsWithinItsBound) {
    const auto start = Clock::now();
    Send("kuv://kuv.cmd/?cmd=Display?target=dial");
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_FALSE(KuvCoopDetectExecute());
}

TEST_F(CoopStart, ClientThatNeverBecomesReadyIsNotStartedAgain) {
    InstallStub();
    auto running = StartClient({"KUV_PEER_READY=0", "KUV_PEER_LOG="});
    ASSERT_NE(running, nullptr);

    const auto start = Clock::now();
    Send("kuv://kuv.cmd/?cmd=Display?target=dial");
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
    Send(url);
    later.join();
    EXPECT_TRUE(running->WaitForLine(DataLineFor(url), kLineTimeoutMs));
    EXPECT_EQ(kuv_test::ReadFile(log_), "") << "no client was started";
}

TEST_F(CoopStart, AProgramInstalledElsewhereStartsTheClientBesideTheLibrary) {
    InstallStub();
    // The caller lies in a folder of its own, with no client, and finds the
    // library where it is installed; no testing override is in force there.
    kuv_test::TempDir elsewhere;
    const std::string caller = elsewhere.path() + "/Caller";
    std::filesystem::copy_file(Peer(), caller);
    ASSERT_EQ(chmod(caller.c_str(), 0755), 0);
    const std::string url = "kuv://kuv.cmd/?cmd=Display?target=hist";
    auto sender = kuv_test::Subprocess::Start(caller, {"send", coop_test::Hex(url)},
                                              {"LD_LIBRARY_PATH=" + programs_.path()});
    ASSERT_NE(sender, nullptr);
    EXPECT_TRUE(sender->WaitForLine("sent", 20000));
    ASSERT_TRUE(sender->Wait(kLineTimeoutMs).has_value());

    const std::vector<std::string> lines = Lines(kuv_test::ReadFile(log_));
    EXPECT_EQ(Count(lines, "start -d"), 1) << "the client beside the library was started";
    EXPECT_EQ(Count(lines, "data "), 1);
    for (const std::string& line : lines) {
        if (line.rfind("data ", 0) == 0) {
            EXPECT_EQ(line, DataLineFor(url));
        }
    }
}

}  // namespace
