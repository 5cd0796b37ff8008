/*
 * Keeps one current sound for the process and synthesizes the beep tones. A new request raises the
 * stop flag of the previous sound, joins its worker thread if there is one, and then plays on a
 * new worker or on the calling thread. The playing loop checks its flag between writes and short
 * sleeps. One lock guards the current state and the worker; it is released while a synchronous
 * sound plays, so that other threads can stop or query it.
 */
#include "process_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "sound/device.h"
#include "sound/mmsystem.h"
#include "sound/stream.h"

namespace kuv::sound {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A device that takes no frames for this long is given up.
constexpr milliseconds kStallLimit(2000);
// Longest single wait, so that a stop is seen promptly.
constexpr nanoseconds kMaxWait = milliseconds(10);

// Each playback gets its own pair of flags, so a late signal to an old sound cannot touch its
// successor.
struct SoundState {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
};

// The low 16 bits are the left gain and the high 16 bits the right: 0x8000FFFF is full left and
// half right.
void ApplyVolume(PlaybackStream& stream, std::uint32_t volume) {
    stream.SetGain(static_cast<std::uint16_t>(volume & 0xFFFF),
                   static_cast<std::uint16_t>(volume >> 16));
}

void WaitAtMost(nanoseconds wait) {
    // The lower bound of 0.2 ms keeps the loops from spinning when a stream reports no wait but
    // still takes nothing.
    std::this_thread::sleep_for(std::clamp(wait, nanoseconds(200000), kMaxWait));
}

// Writes the frames period by period so that a stop takes effect within one
// period, then waits until the device has played them.
void PlayFrames(const PcmSound& sound, bool loop, const SoundState& state) {
    const std::size_t frameBytes = sound.format.FrameBytes();
    // A trailing partial frame is dropped by the division.
    const std::size_t total = sound.samples.size() / frameBytes;
    if (total == 0) return;
    std::unique_ptr<PlaybackStream> stream;
    if (OpenPlayback(ChooseDevice(Direction::Playback, ""), sound.format, &stream) != 0) return;
    std::uint32_t volume = WaveOutVolume();
    ApplyVolume(*stream, volume);

    const std::size_t period = sound.format.periodFrames;
    std::size_t position = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (!state.stop.load()) {
        // Wrapping before the chunk is computed means a write never asks for zero frames, so a
        // return of 0 really means a full device.
        if (position == total) {
            if (!loop) break;
            position = 0;
        }
        // The volume is read again on each pass, so a change reaches a sound already playing, from
        // the next write on.
        if (const std::uint32_t now = WaveOutVolume(); now != volume) {
            volume = now;
            ApplyVolume(*stream, volume);
        }
        // 1000 frames with a period of 441 go out as 441, 441 and 118 if each write is taken
        // whole.
        const std::size_t chunk = std::min(period, total - position);
        const long put = stream->Write(sound.samples.data() + position * frameBytes, chunk);
        if (put < 0) return;
        if (put > 0) {
            position += static_cast<std::size_t>(put);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        // Measured from the last accepted frame, so a long sound is not cut off while the device
        // keeps moving.
        if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) return;
        WaitAtMost(stream->TimeUntilWritable(chunk));
    }
    // A full buffer's playing time plus the stall limit: 5 periods of 441 frames at 22050 Hz are
    // 100 ms, so about 2.1 s.
    const auto drainDeadline = std::chrono::steady_clock::now() +
                               sound.format.FramesToTime(sound.format.BufferFrames()) + kStallLimit;
    while (!state.stop.load() && std::chrono::steady_clock::now() < drainDeadline) {
        const std::size_t queued = stream->Queued();
        if (queued == 0) break;
        WaitAtMost(sound.format.FramesToTime(queued));
    }
}

class ProcessPlayer {
public:
    // The worker must be joined before its std::thread is destroyed, or the program would
    // terminate.
    ~ProcessPlayer() { Stop(); }

    bool Play(std::shared_ptr<const PcmSound> sound, bool loop, bool async) {
        // Rejected before anything is stopped, so an invalid request leaves the current sound
        // playing.
        if (!sound || !sound->format.IsValid() || (loop && !async)) return false;
        auto state = std::make_shared<SoundState>();
        {
            std::lock_guard<std::mutex> guard(lock_);
            StopLocked();
            current_ = state;
            if (async) {
                // The captured shared pointers keep the samples and flags alive after this call
                // returns. The worker sets `done` itself, so Playing() turns false without a join.
                worker_ = std::thread([sound, loop, state] {
                    PlayFrames(*sound, loop, *state);
                    state->done.store(true);
                });
                return true;
            }
        }
        // Runs outside the lock; holding it would make Stop() wait for the very sound it should
        // end.
        PlayFrames(*sound, false, *state);
        state->done.store(true);
        std::lock_guard<std::mutex> guard(lock_);
        // Another thread may have installed a newer sound meanwhile, and that one must stay
        // current.
        if (current_ == state) current_.reset();
        return true;
    }

    void Stop() {
        std::lock_guard<std::mutex> guard(lock_);
        StopLocked();
    }

    bool Playing() {
        std::lock_guard<std::mutex> guard(lock_);
        return current_ && !current_->done.load();
    }

private:
    // The worker never takes the lock, so it can be joined under it.
    void StopLocked() {
        // The flag goes up before the join, otherwise a looping worker would never end. A
        // synchronous sound is only signalled here, not waited for.
        if (current_) current_->stop.store(true);
        if (worker_.joinable()) worker_.join();
        current_.reset();
    }

    std::mutex lock_;
    std::shared_ptr<SoundState> current_;
    std::thread worker_;
};

ProcessPlayer& Player() {
    static ProcessPlayer player;
    return player;
}

struct Tone {
    double hertz;
    int ms;
};

// Appends the tones one after another as 16-bit mono samples.
std::shared_ptr<const PcmSound> MakeTone(std::initializer_list<Tone> tones) {
    auto sound = std::make_shared<PcmSound>();
    sound->format.rate = 22050;
    sound->format.channels = 1;
    sound->format.sample = SampleFormat::S16;
    sound->format.periodFrames = 441;
    sound->format.periods = 5;
    const double rate = sound->format.rate;
    for (const Tone& tone : tones) {
        // 110 ms at 22050 Hz is 2425 frames after truncation, with a fade of 242 frames at each
        // end.
        const int frames = static_cast<int>(rate * tone.ms / 1000);
        const int fade = std::max(1, frames / 10);
        for (int i = 0; i < frames; ++i) {
            // Rises from 0 to 1 over the first tenth and falls again over the last, which avoids
            // clicks at the joins.
            const double envelope = std::min({1.0, double(i) / fade, double(frames - i) / fade});
            // The factor 0.3 keeps the peak near 9830, well inside the 16-bit range.
            const double value = 0.3 * envelope * std::sin(2 * M_PI * tone.hertz * i / rate);
            const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
            sound->samples.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            sound->samples.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return sound;
}

}  // namespace

bool PlayProcessSound(std::shared_ptr<const PcmSound> sound, bool loop, bool async) {
    return Player().Play(std::move(sound), loop, async);
}

void StopProcessSound() {
    Player().Stop();
}

bool ProcessSoundPlaying() {
    return Player().Playing();
}

std::shared_ptr<const PcmSound> BeepTone(unsigned type) {
    // Only the icon bits select a tone, so button flags in the low bits do not matter. Each tone
    // is built on first use and then shared read-only.
    switch (type & 0xF0) {
        case MB_ICONASTERISK: {
            static const auto tone = MakeTone({{880, 110}, {1320, 140}});
            return tone;
        }
        case MB_ICONEXCLAMATION: {
            static const auto tone = MakeTone({{660, 220}});
            return tone;
        }
        case MB_ICONHAND: {
            static const auto tone = MakeTone({{440, 120}, {330, 200}});
            return tone;
        }
        case MB_ICONQUESTION: {
            static const auto tone = MakeTone({{990, 160}});
            return tone;
        }
        default: {
            static const auto tone = MakeTone({{750, 150}});
            return tone;
        }
    }
}

}  // namespace kuv::sound
