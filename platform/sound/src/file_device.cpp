/*
 * Simulates sound devices in software: a clock counts the frames that hardware would have moved,
 * and reads and writes are limited by that count. The streams do not block; a call moves what it
 * can now, possibly zero frames, and the caller sleeps for the time the stream reports before
 * trying again. Capture serves its sample bytes in a loop, or silence when it has none. Playback
 * keeps a virtual queue and passes the bytes to a WAV writer if it has one.
 */
#include "file_device.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "paced_clock.h"
#include "sound/wav.h"

namespace kuv::sound {
namespace {

// Capture files are read whole; this bounds the memory one stream takes.
constexpr std::size_t kMaxCaptureFileBytes = 64u << 20;

// Produces frames at the stream's rate; a reader more than one buffer behind
// loses the oldest frames, as a device overrun does.
class PacedCapture : public CaptureStream {
public:
    PacedCapture(const StreamFormat& format, std::vector<std::uint8_t> samples)
        : format_(format), samples_(std::move(samples)), clock_(format.rate) {
        // Frames start to accumulate at construction, so a late first read finds a backlog and may
        // already have lost frames.
        clock_.Start();
    }

    const StreamFormat& Format() const override { return format_; }

    long Read(void* data, std::size_t frames) override {
        if (data == nullptr && frames > 0) return kSoundErrBadArgument;
        // Available() may move position_ past lost frames, so it has to run before the copy below
        // uses position_.
        const std::size_t count = std::min<std::uint64_t>(frames, Available());
        auto* out = static_cast<std::uint8_t*>(data);
        const std::size_t frameBytes = format_.FrameBytes();
        std::size_t bytes = count * frameBytes;
        if (samples_.empty()) {
            // Unsigned 8-bit samples rest at 0x80, while 16-bit silence is all zero bytes.
            std::memset(out, format_.sample == SampleFormat::U8 ? 0x80 : 0, bytes);
        } else {
            // Wraps at the end of the samples. With 10 bytes stored, position 8 and 6 bytes
            // wanted, it copies 2, wraps to 0, copies 4 and ends at position 4.
            while (bytes > 0) {
                const std::size_t chunk = std::min(bytes, samples_.size() - position_);
                std::memcpy(out, samples_.data() + position_, chunk);
                out += chunk;
                bytes -= chunk;
                position_ = (position_ + chunk) % samples_.size();
            }
        }
        consumed_ += count;
        return static_cast<long>(count);
    }

    std::chrono::nanoseconds TimeUntilReadable(std::size_t frames) override {
        if (Available() >= frames) return std::chrono::nanoseconds(0);
        // The clock count at which the wanted frames are ready is everything taken so far plus the
        // request.
        return clock_.Until(consumed_ + frames);
    }

    std::uint64_t Overruns() const override { return overruns_; }

private:
    // Frames ready now; skips what no longer fits into the buffer.
    std::uint64_t Available() {
        const std::uint64_t produced = clock_.Elapsed();
        // Cannot go below zero: reads take no more than was ready, and the steady clock does not
        // run backwards.
        std::uint64_t ready = produced - consumed_;
        const std::uint64_t buffer = format_.BufferFrames();
        // With a buffer of 1000 frames, 1500 produced and 200 consumed, 1300 are ready; 300 count
        // as lost, consumed_ becomes 500 and 1000 remain.
        if (ready > buffer) {
            const std::uint64_t lost = ready - buffer;
            overruns_ += lost;
            consumed_ += lost;
            if (!samples_.empty()) {
                // The read position skips the lost frames too, so what is heard next still matches
                // the elapsed time.
                const std::uint64_t lostBytes = lost * format_.FrameBytes();
                position_ = static_cast<std::size_t>((position_ + lostBytes) % samples_.size());
            }
            ready = buffer;
        }
        return ready;
    }

    StreamFormat format_;
    std::vector<std::uint8_t> samples_;
    std::size_t position_ = 0;
    PacedClock clock_;
    // Frames read plus frames lost, on the same scale as the clock's count.
    std::uint64_t consumed_ = 0;
    std::uint64_t overruns_ = 0;
};

// Plays at the stream's rate from the first frame written; a writer that lets
// the queue run dry restarts the clock with its next write, as a device does
// after an underrun.
class PacedPlayback : public PlaybackStream {
public:
    PacedPlayback(const StreamFormat& format, std::unique_ptr<WavWriter> writer)
        : format_(format), writer_(std::move(writer)), clock_(format.rate) {}

    ~PacedPlayback() override {
        // Closing brings the sizes in the file's header up to the final length.
        if (writer_) writer_->Close();
    }

    const StreamFormat& Format() const override { return format_; }

    // Accepts only as many frames as the virtual queue has room for; 0 means full, a negative
    // value is an error code.
    long Write(const void* data, std::size_t frames) override {
        if (data == nullptr && frames > 0) return kSoundErrBadArgument;
        const std::size_t count = std::min<std::size_t>(frames, Room());
        if (count == 0) return 0;
        // Also true for the first write, when both counts are 0. Setting base_ keeps Played()
        // continuous: after 500 frames have been written and played, it goes on from 500 plus the
        // newly elapsed frames.
        if (Played() >= written_) {
            // Idle or ran dry: the device starts again with this write.
            clock_.Start();
            base_ = written_;
        }
        if (writer_) {
            const std::size_t bytes = count * format_.FrameBytes();
            int result;
            if (HasGain()) {
                // The caller's data is const, so the gain is applied to a copy; the buffer is kept
                // between writes.
                scratch_.resize(bytes);
                ApplyGain(format_, data, scratch_.data(), count);
                result = writer_->Append(scratch_.data(), bytes);
            } else {
                result = writer_->Append(data, bytes);
            }
            // Each period reaches the file as it is written, so that the
            // file grows in real time for whoever follows it.
            if (result == 0) result = writer_->Flush();
            if (result != 0) return result;
        }
        written_ += count;
        return static_cast<long>(count);
    }

    std::chrono::nanoseconds TimeUntilWritable(std::size_t frames) override {
        const std::size_t room = Room();
        if (room >= frames) return std::chrono::nanoseconds(0);
        // Room can never exceed the whole buffer, so a larger request waits for an empty queue
        // instead.
        if (frames > format_.BufferFrames()) frames = format_.BufferFrames();
        // Room grows by one frame for every frame played.
        return clock_.Until(Played() - base_ + (frames - room));
    }

    std::size_t Queued() override { return static_cast<std::size_t>(written_ - Played()); }

private:
    std::uint64_t Played() const {
        // The clock has not been started before the first write, so its count means nothing yet.
        if (written_ == 0) return 0;
        // The clock runs on after the queue is empty, so the count is capped at what was written.
        return std::min<std::uint64_t>(written_, base_ + clock_.Elapsed());
    }
    std::size_t Room() {
        const std::size_t queued = Queued();
        return queued >= format_.BufferFrames() ? 0 : format_.BufferFrames() - queued;
    }

    StreamFormat format_;
    std::unique_ptr<WavWriter> writer_;
    PacedClock clock_;
    std::uint64_t written_ = 0;
    std::uint64_t base_ = 0;  // frames written before the clock last started
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

int OpenWavCapture(const std::string& path, const StreamFormat& format,
                   std::unique_ptr<CaptureStream>* out) {
    if (out == nullptr || !format.IsValid()) return kSoundErrBadArgument;
    std::ifstream in(path, std::ios::binary);
    if (!in) return kSoundErrNoDevice;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The limit is checked before the buffer is allocated; a failed tellg gives -1.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxCaptureFileBytes) return kSoundErrFormat;
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(image.data()), size)) return kSoundErrIo;
    WavInfo info;
    if (ParseWavHeader(image.data(), image.size(), &info) != 0) return kSoundErrFormat;
    // Samples are handed out unconverted, so rate, channels and sample type must match exactly.
    // Period sizes have no counterpart in the file and are not compared.
    if (info.rate != format.rate || info.channels != format.channels ||
        info.sample != format.sample)
        return kSoundErrFormat;
    // The parser has already clipped the data to the image and to whole frames, so both ends are
    // in range and looping stays frame-aligned. An empty data chunk yields a stream of silence.
    std::vector<std::uint8_t> samples(
        image.begin() + static_cast<std::ptrdiff_t>(info.dataOffset),
        image.begin() + static_cast<std::ptrdiff_t>(info.dataOffset + info.dataBytes));
    *out = std::make_unique<PacedCapture>(format, std::move(samples));
    return 0;
}

std::unique_ptr<CaptureStream> MakeSilenceCapture(const StreamFormat& format) {
    // An empty sample vector is what makes the stream produce silence.
    return std::make_unique<PacedCapture>(format, std::vector<std::uint8_t>());
}

int OpenWavPlayback(const std::string& path, const StreamFormat& format,
                    std::unique_ptr<PlaybackStream>* out) {
    if (out == nullptr || !format.IsValid()) return kSoundErrBadArgument;
    auto writer = std::make_unique<WavWriter>();
    const int result = writer->Open(path, format);
    // On failure *out is left untouched.
    if (result != 0) return result;
    *out = std::make_unique<PacedPlayback>(format, std::move(writer));
    return 0;
}

std::unique_ptr<PlaybackStream> MakeDiscardPlayback(const StreamFormat& format) {
    // Without a writer the stream still fills and drains its queue in real time, but drops the
    // bytes.
    return std::make_unique<PacedPlayback>(format, nullptr);
}

}  // namespace kuv::sound
