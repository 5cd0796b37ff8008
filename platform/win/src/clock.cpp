// The process clock: monotonic by default, virtual in tests.
#include "win/clock.h"

#include <time.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "window_internal.h"

namespace win {
namespace {

// Supplies the layer's time and turns deadlines into poll time-outs. One process-wide slot,
// guarded by a mutex, holds the current clock; readers get a shared_ptr copy, so a replaced clock
// lives until its last reader is done. Replacing the clock or advancing a virtual one wakes the
// queues, since waits computed from the old time no longer hold.
class MonotonicClock final : public Clock {
public:
    ULONGLONG NowMs() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<ULONGLONG>(ts.tv_sec) * 1000u +
               static_cast<ULONGLONG>(ts.tv_nsec) / 1'000'000u;
    }
    int PollTimeoutMs(ULONGLONG deadlineMs) const override {
        const ULONGLONG now = NowMs();
        if (deadlineMs <= now) return 0;
        const ULONGLONG wait = deadlineMs - now;
        // Capped at INT_MAX, about 24.8 days: a wait for a later deadline ends early and the clock
        // must be compared again.
        return wait > static_cast<ULONGLONG>(INT_MAX) ? INT_MAX : static_cast<int>(wait);
    }
};

struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<MonotonicClock>();
};

ClockSlot& Slot() {
    // Never destroyed: threads may still read the clock while the process exits.
    static auto* slot = new ClockSlot;
    return *slot;
}

}  // namespace

struct VirtualClock::State {
    std::atomic<ULONGLONG> now;
};

VirtualClock::VirtualClock(ULONGLONG startMs) : state_(std::make_shared<State>()) {
    state_->now.store(startMs);
}

ULONGLONG VirtualClock::NowMs() const {
    return state_->now.load();
}

int VirtualClock::PollTimeoutMs(ULONGLONG deadlineMs) const {
    // A future deadline gives -1, no time limit: real time never moves this clock, so the wake in
    // Advance has to end the wait.
    return deadlineMs <= NowMs() ? 0 : -1;
}

void VirtualClock::Advance(ULONGLONG ms) {
    state_->now.fetch_add(ms);
    detail::WakeAllQueues();
}

void SetClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(Slot().mutex);
        Slot().clock = clock ? std::move(clock) : std::make_shared<MonotonicClock>();
    }
    // Called after the mutex is released, so a woken queue can read the clock at once.
    detail::WakeAllQueues();
}

std::shared_ptr<Clock> CurrentClock() {
    std::lock_guard lock(Slot().mutex);
    return Slot().clock;
}

int PollTimeoutFor(std::optional<ULONGLONG> deadlineMs) {
    if (!deadlineMs) return -1;
    return CurrentClock()->PollTimeoutMs(*deadlineMs);
}

}  // namespace win

ULONGLONG GetTickCount64() {
    return win::CurrentClock()->NowMs();
}

DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu);
}
