// A frame clock on the monotonic clock, for devices that are not hardware: it
// says how many frames a device running at the stream's rate has moved since it
// started, so that file and null devices keep real time.
#pragma once

#include <chrono>
#include <cstdint>

namespace kuv::sound {

class PacedClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit PacedClock(std::uint32_t rate) : rate_(rate) {}

    void Start() { start_ = Clock::now(); }
    // Frames elapsed since Start.
    [[nodiscard]] std::uint64_t Elapsed() const {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
        return ns <= 0 ? 0 : static_cast<std::uint64_t>(ns) * rate_ / 1000000000ull;
    }
    // Time from now until `frames` frames have elapsed since Start.
    [[nodiscard]] std::chrono::nanoseconds Until(std::uint64_t frames) const {
        const auto at = start_ + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                     (frames * 1000000000ull + rate_ - 1) / rate_));
        const auto left = at - Clock::now();
        return left.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(left)
                                : std::chrono::nanoseconds(0);
    }

private:
    std::uint32_t rate_;
    Clock::time_point start_{};
};

}  // namespace kuv::sound
