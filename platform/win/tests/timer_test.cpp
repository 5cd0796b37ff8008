// Timers on the virtual clock: due times, replacing, callbacks, killing.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "test_window.h"
#include "win/clock.h"

namespace {

using win_test::Handler;
using win_test::MakeWindow;

struct Tick {
    HWND hwnd;
    UINT_PTR id;
};
// A TIMERPROC is a plain function without a context pointer, so its ticks are collected in a
// global that SetUp empties for each test.
std::vector<Tick> gCallbackTicks;

void RecordTick(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, UINT{WM_TIMER});
    gCallbackTicks.push_back({hwnd, id});
}

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        gCallbackTicks.clear();
        clock_ = std::make_shared<win::VirtualClock>();
        // Installed before any timer is set, so that due times are counted in virtual time and
        // move only with Advance.
        win::SetClock(clock_);
        handler_ = [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Records what reaches the window procedure, which leaves out timers that have a
            // callback.
            if (m == WM_TIMER) windowTicks_.push_back(w);
            return DefWindowProc(h, m, w, l);
        };
        hwnd_ = MakeWindow(&handler_);
        ASSERT_NE(hwnd_, nullptr);
    }
    void TearDown() override {
        // The window goes first, while handler_ still exists; the clock is put back last so later
        // tests do not run on this one.
        DestroyWindow(hwnd_);
        win_test::DrainQueue();
        win::SetClock(nullptr);
    }

    // The WM_TIMER messages that are due now, taken and dispatched.
    std::vector<UINT_PTR> TakeTicks() {
        std::vector<UINT_PTR> ids;
        MSG msg{};
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Noted before dispatch, so callback timers are listed here too, while windowTicks_
            // holds only those the window received.
            if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
            DispatchMessage(&msg);
        }
        return ids;
    }
    bool TickPending() {
        MSG msg{};
        // Looks at timer messages without removing them, so a test can check for a tick and then
        // see what KillTimer does to it.
        return PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) != FALSE;
    }

    std::shared_ptr<win::VirtualClock> clock_;
    Handler handler_;
    std::vector<WPARAM> windowTicks_;
    HWND hwnd_ = nullptr;
};

TEST_F(Timers, FireWhenDueThenRestart) {
    ASSERT_EQ(SetTimer(hwnd_, 1, 100, nullptr), 1u);
    // One short of the period, so nothing is due; the next single millisecond completes 100. The
    // second round shows the period starting afresh after the tick.
    clock_->Advance(99);
    EXPECT_TRUE(TakeTicks().empty());
    clock_->Advance(1);
    EXPECT_EQ(TakeTicks(), (std::vector<UINT_PTR>{1}));
    EXPECT_EQ(windowTicks_, (std::vector<WPARAM>{1}));
    clock_->Advance(99);
    EXPECT_TRUE(TakeTicks().empty());
    clock_->Advance(1);
    EXPECT_EQ(TakeTicks(), (std::vector<UINT_PTR>{1}));
}

TEST_F(Timers, KeepAtMostOneTickPending) {
    SetTimer(hwnd_, 1, 100, nullptr);
    // Ten periods pass without a look at the queue, yet one tick comes out: missed periods are
    // merged, not stored up.
    clock_->Advance(1000);
    EXPECT_EQ(TakeTicks(), (std::vector<UINT_PTR>{1}));
}

TEST_F(Timers, SettingAgainReplacesPeriodAndRestarts) {
    SetTimer(hwnd_, 1, 100, nullptr);
    clock_->Advance(60);
    ASSERT_EQ(SetTimer(hwnd_, 1, 300, nullptr), 1u);
    // Time is now 160, past the old deadline of 100. The new one is 60 + 300 = 360, so 199 more
    // gives 359 and the last 1 reaches it.
    clock_->Advance(100);
    EXPECT_TRUE(TakeTicks().empty()) << "the old period no longer counts";
    clock_->Advance(199);
    EXPECT_TRUE(TakeTicks().empty());
    clock_->Advance(1);
    EXPECT_EQ(TakeTicks(), (std::vector<UINT_PTR>{1}));
}

TEST_F(Timers, CallbackTimersReachTheCallbackNotTheWindow) {
    // Two timers fall due together and differ only in having a callback, so each list must hold
    // exactly one of them.
    SetTimer(hwnd_, 2, 50, RecordTick);
    SetTimer(hwnd_, 3, 50, nullptr);
    clock_->Advance(50);
    TakeTicks();
    ASSERT_EQ(gCallbackTicks.size(), 1u);
    EXPECT_EQ(gCallbackTicks[0].hwnd, hwnd_);
    EXPECT_EQ(gCallbackTicks[0].id, 2u);
    EXPECT_EQ(windowTicks_, (std::vector<WPARAM>{3}));
}

TEST_F(Timers, SettingACallbackOnAWindowTimerMovesItsTicks) {
    SetTimer(hwnd_, 4, 50, nullptr);
    // Window and id are the same, so this replaces the first timer and its destination; one tick
    // results, not two.
    SetTimer(hwnd_, 4, 50, RecordTick);
    clock_->Advance(50);
    TakeTicks();
    EXPECT_EQ(gCallbackTicks.size(), 1u);
    EXPECT_TRUE(windowTicks_.empty());
}

// One way of owning a timer: on a window with or without a callback, or on the thread with a
// callback.
struct KillCase {
    const char* name;
    bool onWindow;
    TIMERPROC proc;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillTimers : public Timers, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillTimers, DropThePendingTick) {
    const auto& c = GetParam();
    HWND owner = c.onWindow ? hwnd_ : nullptr;
    // For a timer without a window the system picks the id, so the returned value and not 5 has to
    // be passed to KillTimer.
    const UINT_PTR id = SetTimer(owner, 5, 40, c.proc);
    ASSERT_NE(id, 0u);
    clock_->Advance(40);
    // Makes sure a tick is really waiting, otherwise the check after KillTimer would prove
    // nothing.
    ASSERT_TRUE(TickPending());
    ASSERT_TRUE(KillTimer(owner, id));
    EXPECT_FALSE(TickPending());
    // Ten more periods of 40 show that the timer itself is gone, not just its pending tick.
    clock_->Advance(400);
    EXPECT_TRUE(TakeTicks().empty());
    EXPECT_TRUE(gCallbackTicks.empty());
    EXPECT_TRUE(windowTicks_.empty());
    EXPECT_FALSE(KillTimer(owner, id)) << "already gone";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KillTimers,
                         ::testing::Values(KillCase{"window", true, nullptr},
                                           KillCase{"windowCallback", true, RecordTick},
                                           KillCase{"threadCallback", false, RecordTick}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Timers, ACallbackTickTakenBeforeKillTimerIsNotDelivered) {
    SetTimer(hwnd_, 6, 40, RecordTick);
    clock_->Advance(40);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    KillTimer(hwnd_, 6);
    // The message has already left the queue, so KillTimer cannot withdraw it; dispatch has to
    // notice that the timer no longer exists and skip the callback.
    DispatchMessage(&msg);
    EXPECT_TRUE(gCallbackTicks.empty());
}

TEST_F(Timers, ComeAfterPostedMessages) {
    SetTimer(hwnd_, 1, 10, nullptr);
    clock_->Advance(10);
    // Posted after the timer fell due, yet it is returned first: timer messages give way to posted
    // ones whatever their age.
    PostMessage(hwnd_, WM_APP, 0, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT{WM_APP});
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT{WM_TIMER});
}

TEST_F(Timers, ThreadTimersGetNewIdsUnlessTheIdIsTheirs) {
    const UINT_PTR first = SetTimer(nullptr, 0, 30, RecordTick);
    const UINT_PTR second = SetTimer(nullptr, 12345, 30, RecordTick);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(second, 12345u) << "an id that is not one of this thread's gets a new one";
    // This id now belongs to the thread, so the call keeps it and moves its deadline to 60. After
    // 30 only the second timer is due, which explains the single tick.
    EXPECT_EQ(SetTimer(nullptr, first, 60, RecordTick), first);
    clock_->Advance(30);
    TakeTicks();
    ASSERT_EQ(gCallbackTicks.size(), 1u);
    EXPECT_EQ(gCallbackTicks[0].hwnd, nullptr);
    EXPECT_EQ(gCallbackTicks[0].id, second);
    KillTimer(nullptr, first);
    KillTimer(nullptr, second);
}

TEST_F(Timers, DieWithTheirWindow) {
    HWND other = MakeWindow(&handler_);
    SetTimer(other, 1, 10, nullptr);
    // Destroying the window removes its timers, so reaching the deadline gives nothing, and its
    // handle is refused for new ones.
    DestroyWindow(other);
    clock_->Advance(10);
    EXPECT_TRUE(TakeTicks().empty());
    SetLastError(0);
    EXPECT_EQ(SetTimer(other, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
}

// Set from another thread without waiting for the owner; the owner's loop,
// asleep in GetMessage, wakes when virtual time reaches the deadline.
TEST_F(Timers, SetFromAnotherThreadReachesAWaitingLoop) {
    std::promise<WPARAM> ticked;
    // A promise can be fulfilled once only, so a second tick before KillTimer must not reach
    // set_value.
    bool once = false;
    Handler remoteHandler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER && !once) {
            once = true;
            ticked.set_value(w);
        }
        return DefWindowProc(h, m, w, l);
    };
    // Declared after the handler and so destroyed before it: the loop is joined while the handler
    // still exists.
    win_test::UiThread ui;
    HWND there = nullptr;
    ui.Run([&] { there = MakeWindow(&remoteHandler); });
    ASSERT_EQ(SetTimer(there, 9, 100, nullptr), 9u);
    auto future = ticked.get_future();
    clock_->Advance(100);
    // The limit is in real time, because the other thread needs a moment to wake although virtual
    // time has already moved.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), 9u);
    EXPECT_TRUE(KillTimer(there, 9));
    ui.Run([&] { DestroyWindow(there); });
}

TEST(Clock, TickCountsFollowTheInstalledClock) {
    // Starts just above 32 bits, so the two counters differ: GetTickCount keeps the low half, 5,
    // and GetTickCount64 the whole value. Ten more turns the 5 into 0xF.
    auto clock = std::make_shared<win::VirtualClock>(0x1'0000'0005ull);
    win::SetClock(clock);
    EXPECT_EQ(GetTickCount64(), 0x1'0000'0005ull);
    EXPECT_EQ(GetTickCount(), 5u);
    clock->Advance(10);
    EXPECT_EQ(GetTickCount64(), 0x1'0000'000Full);
    win::SetClock(nullptr);
    const ULONGLONG a = GetTickCount64();
    const ULONGLONG b = GetTickCount64();
    // With the installed clock removed no exact value is known, so only the order of two readings
    // is checked.
    EXPECT_LE(a, b);
}

TEST(RealClockTimers, GetMessageWakesForADeadline) {
    int ticks = 0;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The third tick posts the quit message, which makes GetMessage return 0 and ends the
        // loop.
        if (m == WM_TIMER && ++ticks == 3) PostQuitMessage(0);
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    // The start is read before the timer is set: a millisecond that passes between the two
    // would otherwise make three 10 ms periods measure 29 ms on a loaded machine.
    const ULONGLONG start = GetTickCount64();
    SetTimer(hwnd, 1, 10, nullptr);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    EXPECT_EQ(ticks, 3);
    // Three periods of 10 ms set a lower bound of 30; there is no upper bound, since a busy
    // machine may take longer.
    EXPECT_GE(GetTickCount64() - start, 30u);
    DestroyWindow(hwnd);
}

}  // namespace
