// waveIn capture: one thread per recording device reads the stream period by
// period and fills the queued buffers in order, handing each back to the
// owning window when it is full.
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/device.h"
#include "sound/mmsystem.h"
#include "sound/stream.h"
#include "win/window.h"

namespace kuv::sound {
namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kPeriodsPerSecond = 20;
// Two seconds of slack before the device drops frames.
constexpr std::uint32_t kPeriods = 40;
// Longest wait of one read, five periods of 50 ms. Capture looks at running_ only between reads,
// so a larger value would also make StopCapture wait longer in join.
constexpr milliseconds kReadLimit(250);

// One open recording handle. Callers' threads queue buffers and give commands, while the worker
// thread fills the buffer at the front. Where both mutexes are needed, control_ is taken before
// lock_, and lock_ is never held while the worker is joined: the worker takes lock_ itself, so
// joining under it could deadlock.
class WaveInDevice {
public:
    WaveInDevice(HWAVEIN handle, std::string device, const StreamFormat& format, HWND window)
        : handle_(handle), device_(std::move(device)), format_(format), window_(window) {}
    ~WaveInDevice() { StopCapture(); }

    // Refuses a buffer that is already queued, so one header cannot stand in the queue twice.
    // Allowed before Start and while capturing; the recorded count starts again at 0, so a buffer
    // that came back full can be queued again as it is.
    MMRESULT AddBuffer(WAVEHDR* header) {
        std::lock_guard<std::mutex> guard(lock_);
        if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
        if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
        header->dwBytesRecorded = 0;
        header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~static_cast<DWORD>(WHDR_DONE);
        header->lpNext = nullptr;
        queue_.push_back(header);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() {
        std::lock_guard<std::mutex> control(control_);
        // A second start is a no-op. It also protects worker_: assigning to a std::thread that is
        // still joinable ends the process, and running_ is false only before the first start or
        // once StopCapture has begun, which joins under the same control_.
        if (running_.load()) return MMSYSERR_NOERROR;
        if (OpenCapture(device_, format_, &stream_) != 0) return MMSYSERR_ERROR;
        // Set before the thread exists, or Capture could see false and leave its loop at once.
        running_.store(true);
        worker_ = std::thread([this] { Capture(); });
        return MMSYSERR_NOERROR;
    }

    // Hands back the buffer being filled when it holds data.
    MMRESULT Stop() {
        std::lock_guard<std::mutex> control(control_);
        // Joining first means the worker can no longer add to the front buffer when its count is
        // read below. Empty buffers stay queued for a later Start.
        StopCapture();
        std::lock_guard<std::mutex> guard(lock_);
        if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0) HandBackFront();
        return MMSYSERR_NOERROR;
    }

    // Hands back every queued buffer.
    MMRESULT Reset() {
        std::lock_guard<std::mutex> control(control_);
        StopCapture();
        std::lock_guard<std::mutex> guard(lock_);
        while (!queue_.empty()) HandBackFront();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close() {
        std::lock_guard<std::mutex> control(control_);
        // Two threads can both have found this device before it leaves the table; the flag gives
        // the second one an error instead of a second MM_WIM_CLOSE.
        if (closed_) return MMSYSERR_INVALHANDLE;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Queued buffers still belong to the device, so the caller has to call Reset before
            // closing.
            if (!queue_.empty()) return WAVERR_STILLPLAYING;
        }
        StopCapture();
        closed_ = true;
        Post(MM_WIM_CLOSE, 0);
        return MMSYSERR_NOERROR;
    }

    bool Queued(const WAVEHDR* header) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const WAVEHDR* queued : queue_)
            if (queued == header) return true;
        return false;
    }

    void Post(UINT message, LPARAM lParam) {
        if (window_ != nullptr)
            PostMessage(window_, message, reinterpret_cast<WPARAM>(handle_), lParam);
    }

private:
    // Also works when capture never started or its thread has already returned. The order matters:
    // the worker reads through stream_ without a lock, so the stream may go only after the join.
    void StopCapture() {
        running_.store(false);
        if (worker_.joinable()) worker_.join();
        stream_.reset();
    }

    // Thread body. The read runs without lock_, so AddBuffer and Queued are not held up for a
    // whole period; the lock is taken only to copy the data out.
    void Capture() {
        const std::size_t frameBytes = format_.FrameBytes();
        std::vector<std::uint8_t> period(format_.periodFrames * frameBytes);
        while (running_.load()) {
            const long got = ReadFor(*stream_, period.data(), format_.periodFrames, kReadLimit);
            if (got < 0) return;  // the device failed; the owner stops or resets
            std::lock_guard<std::mutex> guard(lock_);
            // StopCapture clears running_ without taking lock_, so it is checked again here; a
            // period read during a stop is dropped.
            if (!running_.load()) return;
            Deliver(period.data(), static_cast<std::size_t>(got) * frameBytes);
        }
    }

    // Copies captured bytes into the queued buffers; what finds no buffer is lost.
    void Deliver(const std::uint8_t* data, std::size_t bytes) {
        // A period may end one buffer and begin the next. At 11025 Hz mono 16-bit a period is 551
        // frames, or 1102 bytes; after nine of them a 10000-byte buffer has room for 82, so 82
        // bytes fill it and the other 1020 go into the next buffer.
        while (bytes > 0 && !queue_.empty()) {
            WAVEHDR* header = queue_.front();
            const std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
            const std::size_t take = std::min(room, bytes);
            std::memcpy(header->lpData + header->dwBytesRecorded, data, take);
            header->dwBytesRecorded += static_cast<DWORD>(take);
            data += take;
            bytes -= take;
            if (header->dwBytesRecorded == header->dwBufferLength) HandBackFront();
        }
    }

    // Needs lock_ held and a non-empty queue. The header is unlinked and its flags are set before
    // the message is posted, because the window may queue the same buffer again as soon as it gets
    // it.
    void HandBackFront() {
        WAVEHDR* header = queue_.front();
        queue_.pop_front();
        header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
        Post(MM_WIM_DATA, reinterpret_cast<LPARAM>(header));
    }

    const HWAVEIN handle_;
    const std::string device_;
    const StreamFormat format_;
    const HWND window_;
    std::mutex control_;  // one operation at a time
    std::mutex lock_;     // the queue, shared with the capture thread
    // Headers and their memory belong to the caller; only the pointers are kept, so both must stay
    // valid until handed back.
    std::deque<WAVEHDR*> queue_;
    std::unique_ptr<CaptureStream> stream_;
    std::atomic<bool> running_{false};
    bool closed_ = false;  // under control_
    std::thread worker_;
};

// Open devices by handle; handle values are never reused.
class DeviceTable {
public:
    HWAVEIN Add(std::string device, const StreamFormat& format, HWND window) {
        std::lock_guard<std::mutex> guard(lock_);
        // Counting starts at 1, so a valid handle is never null.
        auto handle = reinterpret_cast<HWAVEIN>(++last_);
        devices_[handle] =
            std::make_shared<WaveInDevice>(handle, std::move(device), format, window);
        return handle;
    }
    // Returns shared ownership, so a device in use by one thread outlives its removal by another.
    std::shared_ptr<WaveInDevice> Find(HWAVEIN handle) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = devices_.find(handle);
        return it == devices_.end() ? nullptr : it->second;
    }
    void Remove(HWAVEIN handle) {
        // Declared outside the locked block so that the device, whose destructor may join a
        // thread, is destroyed after the table's lock is released.
        std::shared_ptr<WaveInDevice> device;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = devices_.find(handle);
            if (it == devices_.end()) return;
            device = std::move(it->second);
            devices_.erase(it);
        }
    }

private:
    std::mutex lock_;
    std::uintptr_t last_ = 0;
    std::map<HWAVEIN, std::shared_ptr<WaveInDevice>> devices_;
};

DeviceTable& Devices() {
    static DeviceTable table;
    return table;
}

// The stream format of a PCM wave format, or false when it is not one.
bool ToStreamFormat(const WAVEFORMATEX& wfx, StreamFormat* format) {
    if (wfx.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (wfx.wBitsPerSample != 8 && wfx.wBitsPerSample != 16) return false;
    if (wfx.nChannels < 1 || wfx.nChannels > 2) return false;
    // Both derived fields must agree with the basic ones: 16-bit stereo has an align of 4, and at
    // 11025 Hz a byte rate of 44100. A rate of 0 passes this test as 0 == 0, so refusing it is
    // left to IsValid or to opening the device.
    const std::uint32_t align = wfx.nChannels * (wfx.wBitsPerSample / 8u);
    if (wfx.nBlockAlign != align || wfx.nAvgBytesPerSec != wfx.nSamplesPerSec * align) return false;
    format->rate = wfx.nSamplesPerSec;
    format->channels = wfx.nChannels;
    format->sample = wfx.wBitsPerSample == 16 ? SampleFormat::S16 : SampleFormat::U8;
    // The division rounds down, 11025 / 20 = 551 frames; rates below 20 would give 0, hence the
    // minimum of 1.
    format->periodFrames = std::max<std::uint32_t>(1, wfx.nSamplesPerSec / kPeriodsPerSecond);
    format->periods = kPeriods;
    return format->IsValid();
}

MMRESULT FromSoundError(int error) {
    switch (error) {
        case kSoundErrFormat:
        case kSoundErrBadArgument:
            return WAVERR_BADFORMAT;
        case kSoundErrNoDevice:
            return MMSYSERR_NODRIVER;
        default:
            return MMSYSERR_ERROR;
    }
}

bool HeaderUsable(const WAVEHDR* header, UINT size) {
    return header != nullptr && size >= sizeof(WAVEHDR) && header->lpData != nullptr &&
           header->dwBufferLength > 0;
}

}  // namespace
}  // namespace kuv::sound

using kuv::sound::Devices;

UINT waveInGetNumDevs() {
    return 1;
}

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR, DWORD fdwOpen) {
    using namespace kuv::sound;
    if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (pwfx == nullptr) return MMSYSERR_INVALPARAM;
    // A query only asks whether the format would open: it needs no handle pointer, its window is
    // not checked, and it leaves no device behind.
    const bool query = (fdwOpen & WAVE_FORMAT_QUERY) != 0;
    if (!query && phwi == nullptr) return MMSYSERR_INVALPARAM;
    const DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
    if (callback != CALLBACK_NULL && callback != CALLBACK_WINDOW) return MMSYSERR_NOTSUPPORTED;
    HWND window = callback == CALLBACK_WINDOW ? reinterpret_cast<HWND>(dwCallback) : nullptr;
    if (callback == CALLBACK_WINDOW && !query && !IsWindow(window)) return MMSYSERR_INVALPARAM;

    StreamFormat format;
    if (!ToStreamFormat(*pwfx, &format)) return WAVERR_BADFORMAT;
    // The device is opened once to see that it takes the format; capture
    // itself begins with waveInStart.
    std::string device = ChooseDevice(Direction::Capture, "");
    std::unique_ptr<CaptureStream> probe;
    if (const int result = OpenCapture(device, format, &probe); result != 0)
        return FromSoundError(result);
    // Releases the device before Start opens it again.
    probe.reset();
    if (query) return MMSYSERR_NOERROR;

    HWAVEIN handle = Devices().Add(std::move(device), format, window);
    *phwi = handle;
    Devices().Find(handle)->Post(MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

// Preparing sets just the flag that AddBuffer asks for; the device itself keeps no record of it.
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    if (!Devices().Find(hwi)) return MMSYSERR_INVALHANDLE;
    if (!kuv::sound::HeaderUsable(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    auto device = Devices().Find(hwi);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // The device's own queue decides here, not the flags in the caller's header, so a stray
    // WHDR_INQUEUE bit is cleared below.
    if (device->Queued(pwh)) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED | WHDR_INQUEUE);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    auto device = Devices().Find(hwi);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!kuv::sound::HeaderUsable(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    return device->AddBuffer(pwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
    auto device = Devices().Find(hwi);
    return device ? device->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN hwi) {
    auto device = Devices().Find(hwi);
    return device ? device->Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi) {
    auto device = Devices().Find(hwi);
    return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInClose(HWAVEIN hwi) {
    auto device = Devices().Find(hwi);
    if (!device) return MMSYSERR_INVALHANDLE;
    const MMRESULT result = device->Close();
    // A refused close keeps the handle valid, so the caller can reset and try again.
    if (result == MMSYSERR_NOERROR) Devices().Remove(hwi);
    return result;
}
