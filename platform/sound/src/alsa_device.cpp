/*
 * Turns ALSA PCM devices into the capture and playback streams of sound/stream.h. Both open
 * functions go through one path that opens the device, negotiates its parameters and hands an
 * owning handle to a stream object, so a failure on the way closes the device and leaves the
 * caller's pointer alone. From then on the streams turn ALSA's error codes into the interface's
 * contract: a device that is not ready gives 0 frames, and an xrun or suspend is repaired inside
 * the call that meets it. The wait times are computed from the requested format and the frames
 * ALSA reports as available.
 */
#include "alsa_device.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kuv::sound {
namespace {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Settles the hardware parameters first, because the software thresholds use the period the device
// actually granted.
int Configure(snd_pcm_t* pcm, const StreamFormat& format, bool playback) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return kSoundErrNoDevice;
    const snd_pcm_format_t sample =
        format.sample == SampleFormat::S16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    // These must match exactly: samples are passed on unconverted, and a neighbouring rate would
    // upset pitch and pacing. Period and buffer sizes below may be rounded to what the device
    // offers.
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, sample) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, format.rate, 0) < 0)
        return kSoundErrFormat;
    snd_pcm_uframes_t period = format.periodFrames;
    snd_pcm_uframes_t buffer = format.BufferFrames();
    int dir = 0;
    if (snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 ||
        snd_pcm_hw_params(pcm, hw) < 0)
        return kSoundErrFormat;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 ||
        // Playback starts with its first period rather than with a full buffer.
        snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? period : 1) < 0 ||
        snd_pcm_sw_params(pcm, sw) < 0)
        return kSoundErrFormat;
    if (snd_pcm_prepare(pcm) < 0) return kSoundErrNoDevice;
    return 0;
}

int OpenPcm(const std::string& name, const StreamFormat& format, bool playback, PcmHandle* out) {
    if (!format.IsValid() || name.empty()) return kSoundErrBadArgument;
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, name.c_str(),
                     playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                     SND_PCM_NONBLOCK) < 0)
        return kSoundErrNoDevice;
    // Owned before Configure runs, so that its error return closes the device.
    PcmHandle pcm(raw);
    const int result = Configure(pcm.get(), format, playback);
    if (result != 0) return result;
    *out = std::move(pcm);
    return 0;
}

// Brings the device back after an xrun or a suspend; false when it cannot be.
bool Recover(snd_pcm_t* pcm, int error) {
    // The last argument keeps ALSA from printing the error. Errors it has no remedy for come back
    // negative.
    return snd_pcm_recover(pcm, error, 1) >= 0;
}

class AlsaCapture : public CaptureStream {
public:
    AlsaCapture(const StreamFormat& format, PcmHandle pcm) : format_(format), pcm_(std::move(pcm)) {
        snd_pcm_start(pcm_.get());
    }

    const StreamFormat& Format() const override { return format_; }

    long Read(void* data, std::size_t frames) override {
        if (frames == 0) return 0;
        if (data == nullptr) return kSoundErrBadArgument;
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm_.get(), data, frames);
        if (got >= 0) return static_cast<long>(got);
        if (got == -EAGAIN) return 0;
        // The exact loss is unknown, so one whole buffer is counted: 480 frames for 3 periods of
        // 160.
        if (got == -EPIPE) overruns_ += format_.BufferFrames();
        if (!Recover(pcm_.get(), static_cast<int>(got))) return kSoundErrIo;
        // Recovery from an xrun leaves the device prepared but not running; without a start, a
        // caller waiting for frames to become available would see none.
        snd_pcm_start(pcm_.get());
        return 0;
    }

    std::chrono::nanoseconds TimeUntilReadable(std::size_t frames) override {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_.get());
        if (avail < 0) {
            if (avail == -EPIPE) overruns_ += format_.BufferFrames();
            Recover(pcm_.get(), static_cast<int>(avail));
            snd_pcm_start(pcm_.get());
            return format_.FramesToTime(frames);
        }
        if (static_cast<std::size_t>(avail) >= frames) return std::chrono::nanoseconds(0);
        // With 160 frames wanted, 40 available and a rate of 8000, the missing 120 frames give 15
        // ms.
        return format_.FramesToTime(frames - static_cast<std::size_t>(avail));
    }

    std::uint64_t Overruns() const override { return overruns_; }

private:
    StreamFormat format_;
    PcmHandle pcm_;
    std::uint64_t overruns_ = 0;
};

class AlsaPlayback : public PlaybackStream {
public:
    AlsaPlayback(const StreamFormat& format, PcmHandle pcm)
        : format_(format), pcm_(std::move(pcm)) {}

    // Discards frames still queued, so drain first if the end must be heard. The handle closes
    // afterwards, when the members are destroyed.
    ~AlsaPlayback() override { snd_pcm_drop(pcm_.get()); }

    const StreamFormat& Format() const override { return format_; }

    long Write(const void* data, std::size_t frames) override {
        if (frames == 0) return 0;
        if (data == nullptr) return kSoundErrBadArgument;
        const void* samples = data;
        if (HasGain()) {
            // The caller's data stays unscaled, so frames not taken can be passed again without
            // applying the gain twice.
            scratch_.resize(frames * format_.FrameBytes());
            ApplyGain(format_, data, scratch_.data(), frames);
            samples = scratch_.data();
        }
        // The second attempt resends the same samples after a repaired underrun; if that fails too
        // but is repaired, 0 asks the caller to try later.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const snd_pcm_sframes_t put = snd_pcm_writei(pcm_.get(), samples, frames);
            if (put >= 0) return static_cast<long>(put);
            if (put == -EAGAIN) return 0;
            if (!Recover(pcm_.get(), static_cast<int>(put))) return kSoundErrIo;
        }
        return 0;
    }

    std::chrono::nanoseconds TimeUntilWritable(std::size_t frames) override {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_.get());
        if (avail < 0) {
            Recover(pcm_.get(), static_cast<int>(avail));
            return std::chrono::nanoseconds(0);
        }
        // More than a buffer never fits at once, so a request for 1000 frames with a 480-frame
        // buffer waits for 480.
        frames = std::min<std::size_t>(frames, format_.BufferFrames());
        if (static_cast<std::size_t>(avail) >= frames) return std::chrono::nanoseconds(0);
        return format_.FramesToTime(frames - static_cast<std::size_t>(avail));
    }

    std::size_t Queued() override {
        snd_pcm_sframes_t delay = 0;
        // A failed query or a negative delay, possible after an underrun, counts as nothing
        // queued.
        if (snd_pcm_delay(pcm_.get(), &delay) < 0 || delay < 0) return 0;
        return static_cast<std::size_t>(delay);
    }

private:
    StreamFormat format_;
    PcmHandle pcm_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

int OpenAlsaCapture(const std::string& name, const StreamFormat& format,
                    std::unique_ptr<CaptureStream>* out) {
    if (out == nullptr) return kSoundErrBadArgument;
    PcmHandle pcm;
    const int result = OpenPcm(name, format, false, &pcm);
    if (result != 0) return result;
    *out = std::make_unique<AlsaCapture>(format, std::move(pcm));
    return 0;
}

int OpenAlsaPlayback(const std::string& name, const StreamFormat& format,
                     std::unique_ptr<PlaybackStream>* out) {
    if (out == nullptr) return kSoundErrBadArgument;
    PcmHandle pcm;
    const int result = OpenPcm(name, format, true, &pcm);
    if (result != 0) return result;
    *out = std::make_unique<AlsaPlayback>(format, std::move(pcm));
    return 0;
}

}  // namespace kuv::sound
