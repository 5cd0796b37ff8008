/*
 * Opens a stream for a device string: "null" gives silence or discards the sound, a "file:" prefix
 * leads to a WAV file, and any other string goes to ALSA. It also applies software gain for
 * playback streams and turns partial reads and writes into calls with a time limit. Those helpers
 * repeat the stream call, add up the frames moved and sleep for as long as the stream suggests,
 * until they are done, fail or run out of time.
 */
#include "sound/stream.h"

#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "alsa_device.h"
#include "file_device.h"

namespace kuv::sound {
namespace {

constexpr const char* kFilePrefix = "file:";
constexpr const char* kNullDevice = "null";

bool IsFolder(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined counts as not a folder and is then opened as a file.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool FilePath(const std::string& device, std::string* path) {
    const std::size_t prefix = std::strlen(kFilePrefix);
    // Strings shorter than the prefix simply compare unequal. A bare "file:" matches with an empty
    // path, which the callers reject.
    if (device.compare(0, prefix, kFilePrefix) != 0) return false;
    *path = device.substr(prefix);
    return true;
}

// A gain of 65535 leaves the sample unchanged; 1000 at gain 32768 becomes 500. The division rounds
// toward zero.
std::int32_t Scale(std::int32_t sample, std::uint16_t gain) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(sample) * gain) / 65535);
}

// Sleeps for `wait`, at most until `deadline`; false when the deadline passed.
bool SleepBefore(std::chrono::nanoseconds wait, std::chrono::steady_clock::time_point deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto cap = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    // At least 0.1 ms, so that a wait of zero does not spin; the cap is applied last, so the
    // deadline wins over that minimum.
    std::this_thread::sleep_for(std::min(std::max(wait, std::chrono::nanoseconds(100000)), cap));
    return true;
}

}  // namespace

void PlaybackStream::SetGain(std::uint16_t left, std::uint16_t right) {
    gainLeft_ = left;
    gainRight_ = right;
}

void PlaybackStream::ApplyGain(const StreamFormat& format, const void* in, void* out,
                               std::size_t frames) const {
    const std::size_t samples = frames * format.channels;
    for (std::size_t i = 0; i < samples; ++i) {
        // Stereo samples are interleaved, so odd indexes are the right channel. Mono uses the left
        // gain.
        const std::uint16_t gain = (format.channels == 2 && (i & 1)) ? gainRight_ : gainLeft_;
        if (format.sample == SampleFormat::S16) {
            std::int16_t value;
            // Copied through memcpy because the caller's bytes need not be aligned for 16-bit
            // access.
            std::memcpy(&value, static_cast<const std::uint8_t*>(in) + 2 * i, 2);
            value = static_cast<std::int16_t>(Scale(value, gain));
            std::memcpy(static_cast<std::uint8_t*>(out) + 2 * i, &value, 2);
        } else {
            // Unsigned samples are scaled around their midpoint of 128: 228 is 100 above it, half
            // gain makes that 50, and the result is 178.
            const std::int32_t centred = static_cast<const std::uint8_t*>(in)[i] - 128;
            static_cast<std::uint8_t*>(out)[i] =
                static_cast<std::uint8_t>(Scale(centred, gain) + 128);
        }
    }
}

int OpenCapture(const std::string& device, const StreamFormat& format,
                std::unique_ptr<CaptureStream>* out) {
    // Checked before any branch, since the silent stream is built without a check of its own.
    if (out == nullptr || !format.IsValid()) return kSoundErrBadArgument;
    if (device == kNullDevice) {
        *out = MakeSilenceCapture(format);
        return 0;
    }
    std::string path;
    if (FilePath(device, &path)) {
        if (path.empty()) return kSoundErrBadArgument;
        if (IsFolder(path)) {
            const std::string file = path + "/capture.wav";
            // A folder without a recording acts as a silent input, whereas a capture.wav that
            // exists but cannot be used is reported as an error.
            if (!Exists(file)) {
                *out = MakeSilenceCapture(format);
                return 0;
            }
            return OpenWavCapture(file, format, out);
        }
        return OpenWavCapture(path, format, out);
    }
    return OpenAlsaCapture(device, format, out);
}

int OpenPlayback(const std::string& device, const StreamFormat& format,
                 std::unique_ptr<PlaybackStream>* out) {
    if (out == nullptr || !format.IsValid()) return kSoundErrBadArgument;
    if (device == kNullDevice) {
        *out = MakeDiscardPlayback(format);
        return 0;
    }
    std::string path;
    if (FilePath(device, &path)) {
        if (path.empty()) return kSoundErrBadArgument;
        // A folder receives a fixed file name, so a later playback into it replaces the earlier
        // one.
        if (IsFolder(path)) return OpenWavPlayback(path + "/playback.wav", format, out);
        return OpenWavPlayback(path, format, out);
    }
    return OpenAlsaPlayback(device, format, out);
}

// Returns the frames read, fewer than asked when time runs out. A stream error is returned in
// place of the count, even after some frames have arrived.
long ReadFor(CaptureStream& stream, void* data, std::size_t frames,
             std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::size_t frameBytes = stream.Format().FrameBytes();
    std::size_t done = 0;
    while (done < frames) {
        const long got =
            stream.Read(static_cast<std::uint8_t*>(data) + done * frameBytes, frames - done);
        if (got < 0) return got;
        done += static_cast<std::size_t>(got);
        // The deadline is tested after the read, so a limit of zero still makes one attempt.
        if (done < frames && !SleepBefore(stream.TimeUntilReadable(frames - done), deadline)) break;
    }
    return static_cast<long>(done);
}

long WriteFor(PlaybackStream& stream, const void* data, std::size_t frames,
              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::size_t frameBytes = stream.Format().FrameBytes();
    const std::size_t period = stream.Format().periodFrames;
    std::size_t done = 0;
    while (done < frames) {
        const long put =
            stream.Write(static_cast<const std::uint8_t*>(data) + done * frameBytes, frames - done);
        if (put < 0) return put;
        done += static_cast<std::size_t>(put);
        // Waits for room for one period at most, because the whole remainder may be larger than
        // the buffer. With 2000 frames left and a period of 441 it wakes once 441 fit.
        if (done < frames &&
            !SleepBefore(stream.TimeUntilWritable(std::min(period, frames - done)), deadline))
            break;
    }
    return static_cast<long>(done);
}

int DrainFor(PlaybackStream& stream, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const std::size_t queued = stream.Queued();
        if (queued == 0) return 0;
        // The queue's playing time is only an estimate, so the queue is checked again after each
        // sleep.
        if (!SleepBefore(stream.Format().FramesToTime(queued), deadline)) return kSoundErrTimeout;
    }
}

}  // namespace kuv::sound
