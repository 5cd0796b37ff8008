// The clock behind GetTickCount64, timer deadlines and the message pump.
//
// The process has one clock: by default the monotonic system clock. Tests install
// a VirtualClock before they create timers; it only moves when Advance is called,
// and every thread waiting in a message loop then re-checks its timers, so tests
// that drive time by hand are deterministic.
#pragma once

#include <memory>
#include <optional>

#include "win/types.h"

namespace win {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on this clock; never decreases.
    virtual ULONGLONG NowMs() const = 0;
    // How long a poll() may block (in real milliseconds, -1 for no limit) while
    // waiting for deadlineMs on this clock.
    virtual int PollTimeoutMs(ULONGLONG deadlineMs) const = 0;
};

// Time that moves only when told to. Waiting loops never block on real time for a
// virtual deadline: they sleep until Advance wakes them.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(ULONGLONG startMs = 1'000'000);
    ULONGLONG NowMs() const override;
    int PollTimeoutMs(ULONGLONG deadlineMs) const override;
    // Moves the time forward and wakes every thread's message loop.
    void Advance(ULONGLONG ms);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Installs the process clock (nullptr: the monotonic system clock again) and
// wakes every message loop. Install before creating timers: deadlines of timers
// already set are kept as they are.
void SetClock(std::shared_ptr<Clock> clock);
std::shared_ptr<Clock> CurrentClock();

// The poll() time-out for an optional deadline on the current clock.
int PollTimeoutFor(std::optional<ULONGLONG> deadlineMs);

}  // namespace win
