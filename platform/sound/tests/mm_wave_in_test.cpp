/*
 * Tests the waveIn calls from open to close, with a WAV file as the recording device and a window
 * that records the messages it receives. The main test keeps two buffers going round through the
 * message hook and compares everything recorded with the source samples. Others cover buffers
 * handed back by stop and reset, refused buffers, and the formats and device numbers that open
 * accepts. Messages are posted, so tests must pump the queue before they look at them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "sound/device.h"
#include "sound/mmsystem.h"
#include "testing/mm_test_support.h"

namespace kuv::sound {
namespace {

using namespace kuv::sound::testing;
using std::chrono::milliseconds;

constexpr std::uint32_t kRate = 11025;

// Fills in the derived fields so that they agree with the basic ones: one channel of 16 bits at
// 11025 Hz gives a block align of 2 and 22050 bytes per second. Cases that need a contradiction
// change a field afterwards.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    return wfx;
}

class sound_mm_WaveIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        StreamFormat format;
        format.rate = kRate;
        // Six seconds, 66150 frames, is far more than any test records, so the file never starts
        // over during a comparison.
        source_ = Ramp(kRate * 6);
        const auto image = WavImage(format, source_);
        std::ofstream(dir_.File("capture.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        // Makes this file the capture device, which waveInOpen and waveInStart both look up
        // through the name chosen at open.
        setenv(kEnvCaptureFile, dir_.File("capture.wav").c_str(), 1);
    }
    void TearDown() override { unsetenv(kEnvCaptureFile); }

    // The header points into the vector beside it, so a Buffer must not be copied: the copy's
    // header would still point at the original's bytes.
    struct Buffer {
        std::vector<char> bytes;
        WAVEHDR header{};
        explicit Buffer(std::size_t size) : bytes(size) {
            header.lpData = bytes.data();
            header.dwBufferLength = static_cast<DWORD>(size);
        }
    };

    TempDir dir_;
    std::vector<std::int16_t> source_;
    RecordingWindow window_;
};

TEST_F(sound_mm_WaveIn, ReportsOpenDataAndCloseInOrderWithTheSourceData) {
    const WAVEFORMATEX wfx = Pcm(1, kRate, 16);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &wfx, reinterpret_cast<DWORD_PTR>(window_.Handle()),
                         0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // Buffers of 5000 frames: two are queued, and each is queued again when it comes back.
    constexpr std::size_t kFrames = 5000;
    Buffer first(2 * kFrames), second(2 * kFrames);
    std::vector<std::int16_t> recorded;
    int full = 0;
    // Stands for the application: it collects the data of each returned buffer and queues the
    // buffer again. It refers to this test's locals, so messages must be pumped while they are
    // alive.
    window_.hook = [&](const Received& r) {
        if (r.message != MM_WIM_DATA) return;
        auto* header = reinterpret_cast<WAVEHDR*>(r.lParam);
        EXPECT_EQ(reinterpret_cast<HWAVEIN>(r.wParam), device);
        EXPECT_TRUE(header->dwFlags & WHDR_DONE);
        EXPECT_FALSE(header->dwFlags & WHDR_INQUEUE);
        const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
        recorded.insert(recorded.end(), samples, samples + header->dwBytesRecorded / 2);
        // Only full buffers count. The first two go back into the queue and the third does not, so
        // one buffer, the fourth to be filled, is left with the device. A partly filled one is
        // never queued again.
        if (header->dwBytesRecorded == header->dwBufferLength && ++full < 3) {
            EXPECT_EQ(waveInAddBuffer(device, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    };
    for (Buffer* buffer : {&first, &second}) {
        ASSERT_EQ(waveInPrepareHeader(device, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(device, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // Being queued is enough to block unpreparing, even though capture has not started.
    EXPECT_EQ(waveInUnprepareHeader(device, &first.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    // Three buffers are 15000 frames, about 1.4 s of sound; the long limit only matters on a slow
    // machine.
    ASSERT_TRUE(PumpUntil([&] { return full >= 3; }, milliseconds(20000)));
    // The fourth buffer is being filled: stop hands it back partly filled
    // and close reports last.
    std::this_thread::sleep_for(milliseconds(200));
    // In those 200 ms the fourth buffer gets roughly 2200 of its 5000 frames. It is still queued,
    // so close is refused and the device goes on working.
    EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
    // Stop has already handed back the last buffer, so reset finds an empty queue and must not
    // post another data message.
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !window_.messages.empty() && window_.messages.back().message == MM_WIM_CLOSE;
        },
        milliseconds(5000)));

    std::vector<UINT> order;
    for (const Received& r : window_.messages) order.push_back(r.message);
    // Four data messages: three full buffers and the one that stop returned.
    const std::vector<UINT> expected{MM_WIM_OPEN, MM_WIM_DATA, MM_WIM_DATA,
                                     MM_WIM_DATA, MM_WIM_DATA, MM_WIM_CLOSE};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(first.header.dwFlags & WHDR_INQUEUE, 0u);
    EXPECT_EQ(second.header.dwFlags & WHDR_INQUEUE, 0u);
    // Three full buffers and part of the fourth, exactly as captured.
    ASSERT_GT(recorded.size(), 3 * kFrames);
    ASSERT_LT(recorded.size(), 4 * kFrames);
    // The source is longer than the recording, so stepping through both is within bounds. A
    // mismatch at the very end means that no frame was lost or repeated between buffers.
    const auto mismatch = std::mismatch(recorded.begin(), recorded.end(), source_.begin());
    EXPECT_EQ(mismatch.first - recorded.begin(), static_cast<std::ptrdiff_t>(recorded.size()));
    // A successful close removes the handle, so later calls no longer find a device.
    EXPECT_EQ(waveInStart(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(device), MMSYSERR_INVALHANDLE);
}

TEST_F(sound_mm_WaveIn, ResetHandsBackEveryBufferAndStopOnlyAFilledOne) {
    const WAVEFORMATEX wfx = Pcm(1, kRate, 16);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, 0, &wfx, reinterpret_cast<DWORD_PTR>(window_.Handle()), 0,
                         CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    Buffer a(4096), b(4096);
    for (Buffer* buffer : {&a, &b}) {
        ASSERT_EQ(waveInPrepareHeader(device, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(device, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // The same header again is refused; otherwise it would be handed back twice.
    EXPECT_EQ(waveInAddBuffer(device, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    // Never started: stop hands back nothing, reset both, in queue order.
    EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    // Four messages are due: open, two buffers and close. The exact count below shows that stop
    // added none.
    ASSERT_TRUE(PumpUntil([&] { return window_.messages.size() >= 4; }, milliseconds(5000)));
    ASSERT_EQ(window_.messages.size(), 4u);
    EXPECT_EQ(window_.messages[0].message, static_cast<UINT>(MM_WIM_OPEN));
    EXPECT_EQ(window_.messages[1].lParam, reinterpret_cast<LPARAM>(&a.header));
    EXPECT_EQ(window_.messages[2].lParam, reinterpret_cast<LPARAM>(&b.header));
    EXPECT_EQ(window_.messages[3].message, static_cast<UINT>(MM_WIM_CLOSE));
    // A buffer returned by reset without data is marked done with a length of 0, so readers must
    // go by dwBytesRecorded and not by the flag alone.
    EXPECT_EQ(a.header.dwBytesRecorded, 0u);
    EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
}

TEST_F(sound_mm_WaveIn, UnpreparedBufferIsRefused) {
    const WAVEFORMATEX wfx = Pcm(1, kRate, 16);
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &wfx, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Buffer a(64);
    // The refused buffer must not enter the queue, or the close below would report
    // WAVERR_STILLPLAYING.
    EXPECT_EQ(waveInAddBuffer(device, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

struct FormatCase {
    const char* name;
    WAVEFORMATEX wfx;
    MMRESULT expected;
};

// Reuses the capture file of the base fixture, which decides which format can be opened.
class sound_mm_WaveInFormat : public sound_mm_WaveIn,
                              public ::testing::WithParamInterface<FormatCase> {};

TEST_P(sound_mm_WaveInFormat, OpenChecksTheFormat) {
    HWAVEIN device = nullptr;
    const FormatCase& c = GetParam();
    // A query may pass no handle pointer, and it must give the same answer as the real open that
    // follows.
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.wfx, 0, 0, WAVE_FORMAT_QUERY), c.expected);
    const MMRESULT opened =
        waveInOpen(&device, WAVE_MAPPER, &c.wfx, reinterpret_cast<DWORD_PTR>(window_.Handle()), 0,
                   CALLBACK_WINDOW);
    EXPECT_EQ(opened, c.expected);
    // Only a successful open gives a handle that has to be closed.
    if (opened == MMSYSERR_NOERROR) {
        EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    }
}

// Takes the format by value, so the change touches only this case's copy. The lambdas capture
// nothing and so convert to the plain function pointer.
WAVEFORMATEX With(WAVEFORMATEX wfx, void (*change)(WAVEFORMATEX&)) {
    change(wfx);
    return wfx;
}

// OtherRate and Stereo are well-formed PCM and fail only when the device is opened. The bit depth,
// channel count, format tag, block align and byte rate cases are refused earlier, by the checks on
// the structure itself.
INSTANTIATE_TEST_SUITE_P(
    sound_mm, sound_mm_WaveInFormat,
    ::testing::Values(
        FormatCase{"SourceFormat", Pcm(1, kRate, 16), MMSYSERR_NOERROR},
        // The file device records only the format of its file.
        FormatCase{"OtherRate", Pcm(1, 8000, 16), WAVERR_BADFORMAT},
        FormatCase{"Stereo", Pcm(2, kRate, 16), WAVERR_BADFORMAT},
        FormatCase{"TwentyFourBits", Pcm(1, kRate, 24), WAVERR_BADFORMAT},
        FormatCase{"ThreeChannels", Pcm(3, kRate, 16), WAVERR_BADFORMAT},
        FormatCase{"ZeroRate", Pcm(1, 0, 16), WAVERR_BADFORMAT},
        FormatCase{"NotPcm", With(Pcm(1, kRate, 16), [](WAVEFORMATEX& w) { w.wFormatTag = 3; }),
                   WAVERR_BADFORMAT},
        FormatCase{"WrongBlockAlign",
                   With(Pcm(1, kRate, 16), [](WAVEFORMATEX& w) { w.nBlockAlign = 4; }),
                   WAVERR_BADFORMAT},
        FormatCase{"WrongByteRate",
                   With(Pcm(1, kRate, 16), [](WAVEFORMATEX& w) { w.nAvgBytesPerSec = 1; }),
                   WAVERR_BADFORMAT}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Needs no capture file, because both opens fail before a device is touched: number 1 is neither 0
// nor WAVE_MAPPER, and 12345 is not a window.
TEST(sound_mm_WaveInDevice, OnlyTheDefaultDeviceExists) {
    const WAVEFORMATEX wfx = Pcm(1, 8000, 16);
    HWAVEIN device = nullptr;
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    EXPECT_EQ(waveInOpen(&device, 1, &wfx, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInOpen(&device, 0, &wfx, 12345, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
}

}  // namespace
}  // namespace kuv::sound
