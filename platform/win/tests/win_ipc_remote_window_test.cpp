// Windows of another process: FindWindow finds them through the holder's
// socket, SendMessage(WM_COPYDATA) reaches their handler and brings its result
// back, sends time out, the listener refuses other users and bad frames, and a
// crowd of senders at once is served in full by a bounded number of threads.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win/ipc.h"
#include "win/sync.h"
#include "win/window.h"
#include "win_ipc_fixture.h"

namespace {

using win_ipc_test::kLineTimeoutMs;
using Clock = std::chrono::steady_clock;

// The fixture starts win_ipc_peer in serve mode, so each test has one live window in another
// process. A test looks it up with FindWindow, sends to it through SendText, and then reads the
// peer's standard output to see what its handler received. Tests about the listener itself go
// round the library: they start a second win_ipc_peer in raw mode, which writes a hand-made frame
// to the peer's socket and prints the answer. A message counts as not delivered when the peer
// prints no line within a short wait.
constexpr char kClass[] = "WIN_IPC_PEER";

class RemoteWindow : public win_ipc_test::SessionTest {
protected:
    // The base SetUp comes first because it sets XDG_RUNTIME_DIR, and the peer has to be started
    // with the same session directory as this process. The peer prints "ready" only after it holds
    // the session event and has created its window, so a FindWindow in the test body cannot run
    // too early.
    void SetUp() override {
        SessionTest::SetUp();
        peer_ = kuv_test::Subprocess::Start(Peer(), {"serve", "PEER", kClass});
        ASSERT_NE(peer_, nullptr);
        ASSERT_TRUE(peer_->WaitForLine("ready", kLineTimeoutMs));
    }
    // The timeout override outlives a single test in this process. Resetting it here also covers a
    // test that a failed ASSERT ends early.
    void TearDown() override { win::SetRemoteSendTimeoutForTesting(0); }

    // Sends text with its terminating zero, since the peer's handler reads lpData as a C string.
    // The copy exists because lpData needs a writable pointer; it stays alive for the whole
    // synchronous call. The result is the handler's dwData + cbData, or 0 when the send fails.
    LRESULT SendText(HWND hwnd, ULONG_PTR dwData, const std::string& text) {
        std::string copy = text;
        COPYDATASTRUCT data{dwData, static_cast<DWORD>(copy.size() + 1), copy.data()};
        return SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    // The socket carries the name of the session event that the peer was told to serve, here PEER.
    std::string SocketPath() const { return SessionDir() + "/PEER.sock"; }

    // Being a member of the derived class, it is destroyed before the base's runtime_ directory
    // object.
    std::unique_ptr<kuv_test::Subprocess> peer_;
};

TEST_F(RemoteWindow, FoundByClassAndTitleAndServedWithTheHandlersResult) {
    HWND hwnd = FindWindow(kClass, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(FindWindow(kClass, nullptr), hwnd) << "one handle per remote window";
    // The peer registered "WIN_IPC_PEER" with the title "peer"; both are given here in the
    // opposite case.
    EXPECT_EQ(FindWindow("win_ipc_peer", "PEER"), hwnd) << "compared without regard to case";
    EXPECT_EQ(FindWindow(kClass, "other"), nullptr);
    EXPECT_EQ(FindWindow("NO_SUCH_CLASS", nullptr), nullptr);

    // "hello" is 5 characters plus the zero, so cbData is 6 and the handler returns 40 + 6 = 46.
    EXPECT_EQ(SendText(hwnd, 40, "hello"), 46) << "dwData + cbData from the handler";
    // A wait of 0 is enough: the handler prints its line before it returns, and SendText has
    // already brought back that return value.
    EXPECT_EQ(peer_->ReadLine(0), "copydata 40 6 hello");
}

TEST_F(RemoteWindow, OnlyCopyDataCrosses) {
    HWND hwnd = FindWindow(kClass, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 2), 0);
    // A posted message would be handled after the call returns, when the sender's COPYDATASTRUCT
    // may be gone, so posting is refused even for the one message that can be sent.
    EXPECT_FALSE(PostMessage(hwnd, WM_COPYDATA, 0, 0));

    // One byte above the limit, the smallest size that must be refused.
    std::string big(KUV_REMOTE_COPYDATA_MAX + 1, 'b');
    COPYDATASTRUCT data{1, static_cast<DWORD>(big.size()), big.data()};
    EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
    // A length of 4 with no data behind it must fail in the call and not be read.
    COPYDATASTRUCT none{1, 4, nullptr};
    EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(peer_->ReadLine(200), std::nullopt) << "nothing was sent";
}

TEST_F(RemoteWindow, SendTimesOutInsteadOfHanging) {
    HWND hwnd = FindWindow(kClass, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // The limit of 300 ms is far below the handler's 3 s sleep, and the bound of 2500 ms below
    // lies between the two. A send that waited for the handler would therefore miss it, while a
    // slow machine still has room.
    win::SetRemoteSendTimeoutForTesting(300);
    const auto start = Clock::now();
    EXPECT_EQ(SendText(hwnd, 7, "slow"), 0);  // the handler sleeps 3 s
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));

    DWORD_PTR result = 1;
    // With the override cleared, the 200 ms given to SendMessageTimeout is the limit under test.
    // The peer may still be asleep over the first message; this send times out either way.
    win::SetRemoteSendTimeoutForTesting(0);
    std::string copy = "slow";
    COPYDATASTRUCT data{7, 5, copy.data()};
    EXPECT_EQ(SendMessageTimeout(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                 200, &result),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
}

TEST_F(RemoteWindow, WindowOfADeadProcessIsGone) {
    HWND hwnd = FindWindow(kClass, nullptr);
    ASSERT_NE(hwnd, nullptr);
    peer_->Signal(SIGKILL);
    // SIGKILL takes effect asynchronously, so the test waits for the process to end before
    // sending. Otherwise the send could still reach a live peer.
    ASSERT_TRUE(peer_->Wait(kLineTimeoutMs).has_value());
    EXPECT_EQ(SendText(hwnd, 1, "late"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(hwnd)) << "the handle dies with its process";
    EXPECT_EQ(FindWindow(kClass, nullptr), nullptr);
}

TEST_F(RemoteWindow, ListenerAnswersBadFramesWithoutDelivering) {
    HWND hwnd = FindWindow(kClass, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // The handle this process got is not the peer's own; ask for one by frame.
    auto raw = [&](const std::string& kind, const std::string& target, const std::string& len) {
        auto client = kuv_test::Subprocess::Start(Peer(), {"raw", SocketPath(), kind, target, len});
        EXPECT_NE(client, nullptr);
        return client ? client->ReadLine(kLineTimeoutMs).value_or("") : std::string();
    };
    // The helper prints "closed" when no complete reply arrives, which includes its own 5 s
    // receive timeout; the 10 s line timeout leaves room for that.
    EXPECT_EQ(raw("badmagic", "1", "4"), "closed");
    // The helper sends at most 4096 payload bytes whatever length the header claims, so the reply
    // has to come from the header alone.
    EXPECT_EQ(raw("copydata", "1", std::to_string(KUV_REMOTE_COPYDATA_MAX + 1)), "reply 2 0")
        << "an oversized frame is refused before it is read";
    // The header is valid and the length is small, so the frame gets as far as the window lookup.
    // That is answered with status 1, unlike the status 2 for an oversized frame.
    EXPECT_EQ(raw("copydata", "12345", "4"), "reply 1 0") << "no such window there";
    EXPECT_EQ(peer_->ReadLine(200), std::nullopt);
}

TEST_F(RemoteWindow, AnotherUserIsRefusedAtTheSocket) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    // Let the other user reach the socket itself, past the folder's protection,
    // so that the listener's own check of the peer is what refuses it.
    ASSERT_EQ(chmod(runtime_.path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(SessionDir().c_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on it. If the file system still blocked
    // the other user, the helper would print "noconnect" and the check for "closed" below would
    // fail.
    ASSERT_EQ(chmod(SocketPath().c_str(), 0777), 0);
    auto other = kuv_test::Subprocess::Start(
        "/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", Peer(), "raw",
                             SocketPath(), "copydata", "1", "4"});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->ReadLine(kLineTimeoutMs), "closed");
    EXPECT_EQ(peer_->ReadLine(200), std::nullopt) << "nothing reached the handler";

    // The same frame from the same user as the peer gets a reply about the missing window, which
    // shows that the refusal above came from the sender's identity and not from the frame.
    auto same = kuv_test::Subprocess::Start(Peer(), {"raw", SocketPath(), "copydata", "1", "4"});
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->ReadLine(kLineTimeoutMs), "reply 1 0") << "the same user is answered";
    // Puts back the owner-only mode the library gives its session directory.
    ASSERT_EQ(chmod(SessionDir().c_str(), 0700), 0);
}

// The number of threads of a process, 0 when it cannot be read.
int ThreadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The number starts after the 8 characters of "Threads:"; atoi skips the white space in
        // between.
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

TEST_F(RemoteWindow, ThousandSendersAtOnceAreEachServedOnceByFewThreads) {
    constexpr int kSenders = 1000;
    HWND hwnd = FindWindow(kClass, nullptr);
    ASSERT_NE(hwnd, nullptr);
    const int idleThreads = ThreadsOf(peer_->pid());
    // A count of 0 means that the process status could not be read, which would make the later
    // comparison meaningless.
    ASSERT_GT(idleThreads, 0);

    std::atomic<bool> flooding{true};
    std::atomic<int> mostThreads{0};
    std::thread sampler([&] {
        while (flooding) {
            // Only the sampler thread writes mostThreads, so a separate load and store lose no
            // update.
            mostThreads = std::max(mostThreads.load(), ThreadsOf(peer_->pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Holds every sender back until all 1000 threads exist, so that their sends start together and
    // not as the loop creates them.
    std::latch start(kSenders);
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int i = 1; i <= kSenders; ++i) {
        senders.emplace_back([&, i] {
            start.arrive_and_wait();
            const std::string text = "n" + std::to_string(i);
            // Each sender has its own expected result, so a reply handed to the wrong sender is
            // likely to show. For i = 7 the text is "n7", cbData is 3 and the result must be 10.
            if (SendText(hwnd, i, text) == static_cast<LRESULT>(i + text.size() + 1)) ++answered;
        });
    }
    for (std::thread& t : senders) t.join();
    // The flag falls only after all senders have finished, so sampling covers the whole flood; the
    // sampler is joined before mostThreads is read.
    flooding = false;
    sampler.join();

    EXPECT_EQ(answered, kSenders) << "every sender got its handler's result";
    // A multiset keeps duplicates, so a message delivered twice has a count of 2 and is not taken
    // as served once.
    std::multiset<std::string> seen;
    while (auto line = peer_->ReadLine(0)) seen.insert(*line);
    int once = 0;
    for (int i = 1; i <= kSenders; ++i) {
        const std::string text = "n" + std::to_string(i);
        const std::string line =
            "copydata " + std::to_string(i) + " " + std::to_string(text.size() + 1) + " " + text;
        once += seen.count(line) == 1;
    }
    EXPECT_EQ(once, kSenders) << "each delivery reached the handler exactly once";
    // Together with the count above, this rules out extra lines that match no sender.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSenders));
    // The idle count was taken after FindWindow had reached the peer, so the difference is the
    // growth under load: at most 8 more threads for 1000 senders.
    EXPECT_LE(mostThreads - idleThreads, 8) << "connections are served by a bounded set of threads";
}

}  // namespace
