// The instance lock and readiness flag between real processes.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "coop/kuv_coop.h"
#include "coop_process_fixture.h"
#include "win/window.h"

namespace {

using coop_test::kLineTimeoutMs;
using Clock = std::chrono::steady_clock;

// Checks that the instance lock has one holder at a time and that detecting a client, its
// readiness and its main window are separate conditions. Peer processes are driven by lines on
// their standard input, and a test waits for the reply line before it checks the new state. The
// same questions are put after a holder is killed and when one process does everything itself.
class CoopInstance : public coop_test::CoopProcesses {};

// Takes a plain function pointer, so the lambdas passed in can capture nothing and hand their
// result back through out. The steady clock is not moved by changes to the system time.
long MillisecondsOf(void (*work)(HWND*), HWND* out) {
    const auto start = Clock::now();
    work(out);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST_F(CoopInstance, NoClientMeansNothingToDetectOrWaitFor) {
    EXPECT_FALSE(KuvCoopDetectExecute());
    EXPECT_EQ(KuvCoopWaitReady(), nullptr);
}

TEST_F(CoopInstance, SecondLockFailsWhileTheHolderRunsAndReadinessIsSeen) {
    // The peer takes the lock but does not signal readiness until told, which keeps the two states
    // apart.
    auto holder = StartClient({"KUV_PEER_READY=0"});
    ASSERT_NE(holder, nullptr);

    EXPECT_EQ(KuvCoopLockExecute(), nullptr) << "a second lock while a process holds it";
    EXPECT_TRUE(KuvCoopDetectExecute()) << "the holder is seen before it is ready";

    HWND window = nullptr;
    const long notReadyMs = MillisecondsOf([](HWND* w) { *w = KuvCoopWaitReady(); }, &window);
    EXPECT_EQ(window, nullptr);
    // The 30 waits add up to 300 ms; the limit of 250 leaves some slack, and the ready case below
    // must stay under it.
    EXPECT_GE(notReadyMs, 250) << "gives up after its 30 waits of 10 ms";
    EXPECT_LT(notReadyMs, 3000);

    ASSERT_TRUE(holder->WriteLine("ready"));
    ASSERT_TRUE(holder->WaitForLine("ready", kLineTimeoutMs));
    const long readyMs = MillisecondsOf([](HWND* w) { *w = KuvCoopWaitReady(); }, &window);
    EXPECT_NE(window, nullptr) << "the ready client's main window";
    EXPECT_TRUE(IsWindow(window));
    EXPECT_LT(readyMs, 250) << "returns after the first wait";
    EXPECT_EQ(KuvCoopLockExecute(), nullptr) << "the first holder's event is untouched";

    ASSERT_TRUE(holder->WriteLine("notready"));
    ASSERT_TRUE(holder->WaitForLine("notready", kLineTimeoutMs));
    EXPECT_EQ(KuvCoopWaitReady(), nullptr);
    EXPECT_TRUE(KuvCoopDetectExecute());

    ASSERT_TRUE(holder->WriteLine("unlock"));
    ASSERT_TRUE(holder->WaitForLine("unlocked", kLineTimeoutMs));
    EXPECT_FALSE(KuvCoopDetectExecute()) << "the event ends with the holder's handle";
    HANDLE mine = KuvCoopLockExecute();
    EXPECT_NE(mine, nullptr);
    EXPECT_TRUE(KuvCoopUnlockExecute(mine));
}

TEST_F(CoopInstance, LockVanishesWhenTheHolderIsKilled) {
    auto holder = StartClient();
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->WaitForLine("ready", kLineTimeoutMs));
    EXPECT_NE(KuvCoopWaitReady(), nullptr);

    holder->Signal(SIGKILL);
    // A signal takes effect asynchronously, so the checks below must wait until the process has
    // ended.
    const auto status = holder->Wait(kLineTimeoutMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));

    EXPECT_FALSE(KuvCoopDetectExecute());
    EXPECT_EQ(KuvCoopWaitReady(), nullptr);
    HANDLE mine = KuvCoopLockExecute();
    ASSERT_NE(mine, nullptr) << "a new lock after the holder died";
    EXPECT_TRUE(KuvCoopDetectExecute());
    EXPECT_TRUE(KuvCoopSetReady(mine));
    EXPECT_TRUE(KuvCoopNotReady(mine));
    // Must come before the next client starts, or that client would report "busy" instead of
    // "locked".
    EXPECT_TRUE(KuvCoopUnlockExecute(mine));

    // A new holder in another process binds the window socket again.
    auto next = StartClient();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->WaitForLine("ready", kLineTimeoutMs));
    EXPECT_NE(KuvCoopWaitReady(), nullptr);
}

TEST_F(CoopInstance, InOneProcessTheSecondLockFailsToo) {
    HANDLE first = KuvCoopLockExecute();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KuvCoopLockExecute(), nullptr);
    EXPECT_TRUE(KuvCoopDetectExecute());
    EXPECT_TRUE(KuvCoopSetReady(first));
    EXPECT_EQ(KuvCoopWaitReady(), nullptr) << "ready, but no main window exists";
    EXPECT_TRUE(KuvCoopUnlockExecute(first));
    EXPECT_FALSE(KuvCoopDetectExecute());
    // The variable keeps its old value after the unlock, so this tries a handle that no longer
    // refers to the lock.
    EXPECT_FALSE(KuvCoopSetReady(first)) << "a closed handle";
}

}  // namespace
