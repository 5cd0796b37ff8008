// Capture and playback streams on a sound device. A stream never blocks in Read or
// Write: it moves what the device has ready or has room for, and tells how long
// until more is ready, so that one thread can serve several streams and sockets.
// The blocking helpers below serve callers that own a thread per stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/format.h"

namespace kuv::sound {

// Result codes: 0 or a count on success, one of these on failure.
enum : int {
    kSoundErrFailed = -1,
    kSoundErrBadArgument = -2,
    kSoundErrNoDevice = -3,  // the device cannot be opened
    kSoundErrFormat = -4,    // the device or file does not take this format
    kSoundErrIo = -5,        // reading or writing failed
    kSoundErrTimeout = -6,
};

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    [[nodiscard]] virtual const StreamFormat& Format() const = 0;
    // Copies up to `frames` frames that have been captured; returns the frames
    // copied (0 when none are ready yet) or a negative code.
    [[nodiscard]] virtual long Read(void* data, std::size_t frames) = 0;
    // Time until `frames` frames can be read; zero when they can now.
    [[nodiscard]] virtual std::chrono::nanoseconds TimeUntilReadable(std::size_t frames) = 0;
    // Frames lost because the reader fell more than a buffer behind.
    [[nodiscard]] virtual std::uint64_t Overruns() const = 0;
};

class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    [[nodiscard]] virtual const StreamFormat& Format() const = 0;
    // Queues up to `frames` frames for playing; returns the frames taken (0 when
    // the device buffer is full) or a negative code. The gain applies.
    [[nodiscard]] virtual long Write(const void* data, std::size_t frames) = 0;
    // Time until `frames` frames fit into the device buffer; zero when they do now.
    [[nodiscard]] virtual std::chrono::nanoseconds TimeUntilWritable(std::size_t frames) = 0;
    // Frames queued and not yet played.
    [[nodiscard]] virtual std::size_t Queued() = 0;
    // Software gain per channel, 0 (silent) to 65535 (unchanged); a mono stream
    // uses the left value. Takes effect for frames written afterwards.
    void SetGain(std::uint16_t left, std::uint16_t right);
    [[nodiscard]] std::uint16_t GainLeft() const { return gainLeft_; }
    [[nodiscard]] std::uint16_t GainRight() const { return gainRight_; }

protected:
    // Applies the gain to `frames` frames of `format`, from `in` into `out`.
    void ApplyGain(const StreamFormat& format, const void* in, void* out, std::size_t frames) const;
    [[nodiscard]] bool HasGain() const { return gainLeft_ != 65535 || gainRight_ != 65535; }

private:
    std::uint16_t gainLeft_ = 65535;
    std::uint16_t gainRight_ = 65535;
};

// Opens a stream on the named device (see device.h for the names). On success
// returns 0 and sets *out; otherwise returns a negative code and leaves *out.
[[nodiscard]] int OpenCapture(const std::string& device, const StreamFormat& format,
                              std::unique_ptr<CaptureStream>* out);
[[nodiscard]] int OpenPlayback(const std::string& device, const StreamFormat& format,
                               std::unique_ptr<PlaybackStream>* out);

// Reads exactly `frames` frames, waiting as the stream paces them; returns the
// frames read (fewer only at the time limit) or a negative code.
[[nodiscard]] long ReadFor(CaptureStream& stream, void* data, std::size_t frames,
                           std::chrono::milliseconds limit);
// Writes all `frames` frames, waiting for room; returns the frames written.
[[nodiscard]] long WriteFor(PlaybackStream& stream, const void* data, std::size_t frames,
                            std::chrono::milliseconds limit);
// Waits until every queued frame has been played; 0 or kSoundErrTimeout.
[[nodiscard]] int DrainFor(PlaybackStream& stream, std::chrono::milliseconds limit);

}  // namespace kuv::sound
