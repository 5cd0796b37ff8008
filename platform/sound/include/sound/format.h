// Formats of sound streams: PCM at a given rate, channel count and sample width,
// moved in periods of a fixed number of frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kuv::sound {

enum class SampleFormat {
    S16,  // signed 16-bit little-endian
    U8,   // unsigned 8-bit
};

struct StreamFormat {
    std::uint32_t rate = 8000;
    std::uint16_t channels = 1;
    SampleFormat sample = SampleFormat::S16;
    // Frames moved per period; the stream's pace is one period every
    // periodFrames / rate seconds.
    std::uint32_t periodFrames = 160;
    // Periods the device buffer holds (capture backlog, playback queue).
    std::uint32_t periods = 3;

    [[nodiscard]] std::size_t BytesPerSample() const { return sample == SampleFormat::S16 ? 2 : 1; }
    [[nodiscard]] std::size_t FrameBytes() const { return BytesPerSample() * channels; }
    [[nodiscard]] std::uint32_t BufferFrames() const { return periodFrames * periods; }
    [[nodiscard]] std::chrono::nanoseconds FramesToTime(std::uint64_t frames) const {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(frames * 1000000000ull / rate));
    }
    // True when the numbers can describe a real stream.
    [[nodiscard]] bool IsValid() const {
        return rate >= 1000 && rate <= 192000 && channels >= 1 && channels <= 2 &&
               periodFrames > 0 && periodFrames <= rate && periods >= 2 && periods <= 64;
    }
};

}  // namespace kuv::sound
