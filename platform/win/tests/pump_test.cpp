// The pump interface: an installed pump drives the thread's loops, nested ones
// included, and a backend can dispatch the queue itself.
#include "win/pump.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "test_window.h"
#include "win/clock.h"

namespace {

using win_test::Handler;
using win_test::MakeWindow;

// Counts the waits and lets a hook act as the "backend events" of each wait.
class ScriptedPump : public win::MessagePump {
public:
    // Records the call, runs the hook, then blocks on the wake descriptor. The hook comes before
    // poll, so a message it posts makes the descriptor readable and ends the wait at once.
    void WaitForWork(int wakeFd, std::optional<ULONGLONG> deadlineMs) override {
        ++waits;
        // Keeps just the latest deadline, which lets a test check what the queue asked for in its
        // last wait.
        lastDeadline = deadlineMs;
        if (onWait) onWait();
        pollfd fd{wakeFd, POLLIN, 0};
        poll(&fd, 1, win::PollTimeoutFor(deadlineMs));
    }
    void DispatchReadyEvents() override { ++peeks; }
    int waits = 0;
    int peeks = 0;
    std::optional<ULONGLONG> lastDeadline;
    std::function<void()> onWait;
};

TEST(Pump, TheInstalledPumpDrivesNestedLoops) {
    auto owned = std::make_unique<ScriptedPump>();
    // Ownership passes to the thread below, so the test keeps this plain pointer to read the
    // counters. It is good only until the pump is replaced at the end.
    ScriptedPump* pump = owned.get();
    win::SetThreadMessagePump(std::move(owned));
    EXPECT_EQ(&win::ThreadMessagePump(), pump);

    // Time stands still unless a test advances it, so the 500 ms timer never comes due here and
    // its deadline can be compared exactly.
    auto clock = std::make_shared<win::VirtualClock>();
    win::SetClock(clock);
    int nestedWaits = -1;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP) {
            // A modal loop inside a handler: it waits through the same pump.
            const int before = pump->waits;
            MSG msg{};
            while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != WM_APP + 1) {
                DispatchMessage(&msg);
            }
            // A difference, so that waits of the outer loop before the handler ran are not
            // counted.
            nestedWaits = pump->waits - before;
            // Ends the outer loop once the handler returns, and its exit code 3 shows up in the
            // final wParam.
            PostQuitMessage(3);
        }
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    SetTimer(hwnd, 1, 500, nullptr);
    // Each wait of the nested loop is where "backend events" happen: the
    // first one ends the modal loop.
    pump->onWait = [&] {
        pump->onWait = nullptr;
        PostMessage(hwnd, WM_APP + 1, 0, 0);
    };
    PostMessage(hwnd, WM_APP, 0, 0);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    EXPECT_EQ(msg.wParam, 3u);
    // The nested loop finds the queue empty once, waits, and gets WM_APP + 1 from the hook. A
    // nested loop that bypassed the pump would leave this at 0.
    EXPECT_EQ(nestedWaits, 1);
    // The timer was set for 500 ms and the clock has not moved, so the wait had to be limited to
    // now + 500.
    EXPECT_EQ(pump->lastDeadline, std::optional<ULONGLONG>(clock->NowMs() + 500));
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) == FALSE);
    EXPECT_GE(pump->peeks, 1);
    DestroyWindow(hwnd);
    win::SetClock(nullptr);
    win::SetThreadMessagePump(nullptr);
}

TEST(Pump, ABackendCanWatchTheQueueAndDispatchIt) {
    auto clock = std::make_shared<win::VirtualClock>();
    win::SetClock(clock);
    std::vector<UINT> handled;
    bool repost = true;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_APP || m == WM_TIMER) handled.push_back(m);
        if (m == WM_APP && repost) PostMessage(h, WM_APP, 0, 0);  // re-posts itself
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    const int fd = win::ThreadQueueWakeFd();
    // Creating the window must leave nothing pending, or the checks after the post would prove
    // nothing.
    EXPECT_FALSE(win::ThreadQueueHasWork());
    SetTimer(hwnd, 1, 100, nullptr);
    EXPECT_EQ(win::ThreadQueueNextDeadline(), std::optional<ULONGLONG>(clock->NowMs() + 100));

    // Joined at once, so the message is already queued when the descriptor is polled with a zero
    // timeout.
    std::thread([&] { PostMessage(hwnd, WM_APP, 0, 0); }).join();
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1) << "a post from another thread makes the descriptor readable";
    EXPECT_TRUE(win::ThreadQueueHasWork());
    // Brings the 100 ms timer due, so one posted message and one timer are ready for the same
    // round.
    clock->Advance(100);
    // The handler posts WM_APP again while this round runs. The new message has to wait for the
    // next round, otherwise the call would never end and the timer would never get its turn.
    EXPECT_TRUE(win::DispatchPendingMessages());
    EXPECT_EQ(handled, (std::vector<UINT>{WM_APP, WM_TIMER})) << "one round, no starvation";
    EXPECT_EQ(poll(&pfd, 1, 0), 1) << "the re-posted message keeps it readable";

    repost = false;
    PostQuitMessage(4);
    int code = 0;
    // The re-posted WM_APP is still queued ahead of the quit, so several rounds may be needed. The
    // limit of 10 turns a quit that is never reported into a failure instead of a hang.
    for (int round = 0; round < 10 && win::DispatchPendingMessages(&code); ++round) {
    }
    EXPECT_EQ(code, 4);
    DestroyWindow(hwnd);
    win::SetClock(nullptr);
}

}  // namespace
