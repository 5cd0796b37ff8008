/*
 * Records from a WAV file that stands in for the capture device and checks what CKuvRecWave writes
 * and reports. The fixture prepares the source samples, names the capture file in the environment
 * and creates the recorder on the owner window. A test then calls RecInit, which creates the
 * output file, and RecStart, and pumps messages while progress is reported buffer by buffer. The
 * header sizes stay 0 until the recording ends, so CheckFinishedFile belongs after WaitForEnd.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ui-base/kuv_wave.h"
#include "wave_fixture.h"

namespace kuv::wave_testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr DWORD kRate = 11025;
// One second of 16-bit mono, 11025 * 2 = 22050 bytes, which is also what one full recording buffer
// holds.
constexpr std::size_t kSecondBytes = kRate * 2;

// Reads a little-endian value by starting at its highest byte: 36, 0, 0, 0 gives 36. The at() call
// throws on a short file instead of reading past its end.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(at + i);
    return value;
}

// The duration that soxi reads from the file, in seconds (-1 when it cannot).
double SoxiSeconds(const std::string& path) {
    const std::string command = "soxi -D '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double seconds = -1;
    // When soxi is absent or cannot read the file, no number arrives and the result is -1, which
    // fails the lower bounds in the tests.
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    ::pclose(pipe);
    return seconds;
}

// Exposes the data length so that a test can bring a recording to the RIFF limit.
class TestRecorder : public CKuvRecWave {
public:
    using CKuvRecWave::m_dwDataLength;
};

class wave_Recorder : public WaveFixture {
protected:
    void SetUp() override {
        WaveFixture::SetUp();
        kuv::sound::StreamFormat format;
        format.rate = kRate;
        // Eight seconds is well above the roughly three seconds of the longest finished recording
        // that is compared with this source.
        source_ = Ramp(kRate * 8);
        ASSERT_TRUE(WriteBytes(dir_.File("capture.wav"), WavImage(format, source_)));
        setenv(kuv::sound::kEnvCaptureFile, dir_.File("capture.wav").c_str(), 1);
        ASSERT_TRUE(recorder_.Create(&owner_));
    }

    [[nodiscard]] std::string Recorded() const { return dir_.File("rec.wav"); }

    // Asks for the same rate and channel count as the capture file, since the device refuses a
    // different rate. RecStart is not called when RecInit fails.
    bool Start(DWORD maxMs) {
        return recorder_.RecInit(Recorded().c_str(), 1, kRate, 16, maxMs) && recorder_.RecStart();
    }
    // Returns as soon as one end message is in the list, even an old one, so a test that records
    // twice must clear the list in between.
    bool WaitForEnd(milliseconds limit = milliseconds(20000)) {
        return PumpUntil([&] { return Count(recEnd_) > 0; }, limit);
    }

    // Checks the finished file: sizes that agree with its length, the format
    // asked for and samples equal to the start of the source. Returns the
    // number of data bytes.
    std::size_t CheckFinishedFile() {
        const auto bytes = ReadAll(Recorded());
        EXPECT_GE(bytes.size(), 44u);
        // EXPECT_GE does not leave the function, and with fewer than 44 bytes the subtraction
        // below would wrap round to a huge count.
        if (bytes.size() < 44) return 0;
        const std::size_t data = bytes.size() - 44;
        // The RIFF size leaves out its own 8 bytes, so it is 44 - 8 = 36 plus the data; one second
        // gives 36 + 22050 = 22086.
        EXPECT_EQ(U32At(bytes, 4), 36 + data);
        EXPECT_EQ(U32At(bytes, 16), 16u);
        EXPECT_EQ(U32At(bytes, 24), kRate);
        EXPECT_EQ(U32At(bytes, 40), data);
        kuv::sound::WavInfo info;
        const auto samples = Samples(bytes, &info);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(samples.size() * 2, data);
        // std::equal takes its length from the recording alone, so the source must be at least as
        // long.
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), source_.begin()))
            << "the recording differs from the source";
        return data;
    }

    std::vector<std::int16_t> source_;
    TestRecorder recorder_;
};

TEST_F(wave_Recorder, ThreeSecondLimitGivesThreeProgressReportsThenTheEnd) {
    ASSERT_TRUE(recorder_.RecInit(Recorded().c_str(), 1, kRate, 16, 3000));
    // While recording, every size field of the header is 0.
    std::vector<std::uint8_t> header;
    // Copies the file at the first progress report only, while the recording is still running and
    // its header is unfinished.
    window_.hook = [&](const Received& r) {
        if (r.message == recProgress_ && header.empty()) header = ReadAll(Recorded());
    };
    ASSERT_TRUE(recorder_.RecStart());
    ASSERT_TRUE(WaitForEnd());
    ASSERT_GE(header.size(), 44u);
    EXPECT_EQ(U32At(header, 4), 0u);
    EXPECT_EQ(U32At(header, 16), 0u);
    EXPECT_EQ(U32At(header, 40), 0u);

    const std::vector<UINT> expected{recProgress_, recProgress_, recProgress_, recEnd_};
    EXPECT_EQ(WaveMessages(), expected);
    const std::size_t data = CheckFinishedFile();
    // Three full seconds, and what the reset handed back of the next buffer.
    EXPECT_GE(data, 3 * kSecondBytes);
    // In numbers, from 66150 to under 77175 bytes: three buffers and less than half a second more.
    EXPECT_LT(data, 3 * kSecondBytes + kSecondBytes / 2);
    const double seconds = SoxiSeconds(Recorded());
    EXPECT_GT(seconds, 2.95);
    EXPECT_LT(seconds, 3.5);
}

TEST_F(wave_Recorder, StopAfterTwoAndAHalfSecondsKeepsThePartialBuffer) {
    ASSERT_TRUE(Start(10000));
    const auto started = Clock::now();
    // Pumping instead of sleeping lets the recorder handle its buffers in the meantime. The
    // predicate ends the wait at 2.5 s, just before the 2.6 s limit.
    PumpUntil([&] { return Clock::now() - started >= milliseconds(2500); }, milliseconds(2600));
    recorder_.RecStop();
    ASSERT_TRUE(WaitForEnd());
    const std::size_t data = CheckFinishedFile();
    // More than 44100 bytes proves that the partial buffer was kept; fewer than 66150 proves that
    // it was not padded to full length.
    EXPECT_GT(data, 2 * kSecondBytes);
    EXPECT_LT(data, 3 * kSecondBytes);
    // Two full buffers and the partial one were reported; the empty one the
    // reset handed back was not.
    const std::vector<UINT> expected{recProgress_, recProgress_, recProgress_, recEnd_};
    EXPECT_EQ(WaveMessages(), expected);
    EXPECT_GT(SoxiSeconds(Recorded()), 2.0);
}

TEST_F(wave_Recorder, NoLimitRecordsUntilStopped) {
    // The largest DWORD stands for no limit, so RecStop has to end this recording.
    ASSERT_TRUE(Start(0xFFFFFFFFu));
    ASSERT_TRUE(PumpUntil([&] { return Count(recProgress_) >= 1; }, milliseconds(20000)));
    recorder_.RecStop();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_GE(CheckFinishedFile(), kSecondBytes);
    // The recorder can record again, overwriting the file.
    window_.messages.clear();
    // Without the clearing just before, the first recording's end message would satisfy WaitForEnd
    // at once and the file would be checked too early.
    ASSERT_TRUE(Start(500));  // under one second: stops after the first buffer
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Count(recProgress_), 1);
    EXPECT_GE(CheckFinishedFile(), kSecondBytes);
}

TEST_F(wave_Recorder, RecInitWhileRecordingAbandonsItAndItsLateReports) {
    ASSERT_TRUE(Start(10000));
    ASSERT_TRUE(PumpUntil([&] { return Count(recProgress_) >= 1; }, milliseconds(20000)));
    // The call fails, yet it also ends the running recording, which is why the next Start can
    // succeed.
    EXPECT_FALSE(recorder_.RecInit(Recorded().c_str(), 1, kRate, 16, 2000));
    // The abandoned device's reports are still queued; a new recording must
    // not take them for its own.
    ASSERT_TRUE(Start(2000));
    ASSERT_TRUE(WaitForEnd());
    // A late end from the abandoned recording would show up as a second message or cut the new one
    // short; the size bounds below, 44100 to under 55125 bytes, catch the second case.
    EXPECT_EQ(Count(recEnd_), 1);
    const std::size_t data = CheckFinishedFile();
    EXPECT_GE(data, 2 * kSecondBytes);
    EXPECT_LT(data, 2 * kSecondBytes + kSecondBytes / 2);
}

TEST_F(wave_Recorder, DestroyingTheWindowWhileRecordingLeavesThePlaceholder) {
    ASSERT_TRUE(Start(10000));
    ASSERT_TRUE(PumpUntil([&] { return Count(recProgress_) >= 1; }, milliseconds(20000)));
    ASSERT_TRUE(recorder_.DestroyWindow());
    // Gives messages that were already under way time to arrive before their absence is checked.
    PumpUntil([] { return false; }, milliseconds(200));
    EXPECT_EQ(Count(recEnd_), 0);
    const auto bytes = ReadAll(Recorded());
    ASSERT_GE(bytes.size(), 44u + kSecondBytes);
    // Destroying the window does not fill in the sizes: the samples are in the file, but both
    // fields still hold the 0 written at the start.
    EXPECT_EQ(U32At(bytes, 4), 0u);
    EXPECT_EQ(U32At(bytes, 40), 0u);
}

TEST_F(wave_Recorder, RecordingThatWouldOverflowTheRiffSizesStopsCleanly) {
    ASSERT_TRUE(Start(0xFFFFFFFFu));
    ASSERT_TRUE(PumpUntil([&] { return Count(recProgress_) >= 1; }, milliseconds(20000)));
    // Pretend almost 4 GiB were written: the next buffer no longer fits.
    constexpr DWORD kNearLimit = 0xFFFFFFFFu - 36 - 1000;
    // Only 1000 bytes are left before 36 plus the data length passes 32 bits, so the next
    // 22050-byte buffer cannot be added.
    recorder_.m_dwDataLength = kNearLimit;
    ASSERT_TRUE(WaitForEnd());
    // The buffer that did not fit is not reported, so the count stays at the one from before the
    // change.
    EXPECT_EQ(Count(recProgress_), 1);
    // CheckFinishedFile cannot be used here, because the header now claims almost 4 GiB while the
    // real file is far shorter.
    const auto bytes = ReadAll(Recorded());
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(U32At(bytes, 40), kNearLimit);
    EXPECT_EQ(U32At(bytes, 4), 36 + kNearLimit);
}

TEST_F(wave_Recorder, RecStartNeedsAFile) {
    EXPECT_FALSE(recorder_.RecStart());
    struct stat info {};
    EXPECT_NE(::stat(Recorded().c_str(), &info), 0);
}

TEST_F(wave_Recorder, FormatTheDeviceRefusesFailsRecStartAndLeavesTheRecorderUsable) {
    // The capture file holds 11025 Hz mono: the device cannot give 8000 Hz.
    ASSERT_TRUE(recorder_.RecInit(Recorded().c_str(), 1, 8000, 16, 3000));
    // RecInit accepted 8000 Hz as a possible format; the device's refusal shows only when
    // recording starts.
    EXPECT_FALSE(recorder_.RecStart());
    ASSERT_TRUE(Start(1000));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_GE(CheckFinishedFile(), kSecondBytes);
}

TEST_F(wave_Recorder, FileIsCreatedAnewWithoutFollowingALink) {
    const std::string target = dir_.File("target.txt");
    ASSERT_TRUE(WriteBytes(target, {'k', 'e', 'e', 'p'}));
    ASSERT_EQ(::symlink(target.c_str(), Recorded().c_str()), 0);
    ASSERT_TRUE(recorder_.RecInit(Recorded().c_str(), 1, kRate, 16, 1000));
    // Had RecInit written through the link, these four bytes would have been replaced.
    EXPECT_EQ(ReadAll(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    struct stat info {};
    // lstat looks at the name itself, so a link left in place would not pass as a regular file.
    ASSERT_EQ(::lstat(Recorded().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(recorder_.RecInit(dir_.File("no/such/folder.wav").c_str(), 1, kRate, 16, 1000));
}

struct Impossible {
    const char* name;
    WORD channels;
    DWORD rate;
    DWORD bits;
};

class wave_RecorderFormat : public wave_Recorder,
                            public ::testing::WithParamInterface<Impossible> {};

// The stat call must fail: a refused format may not leave even an empty file behind.
TEST_P(wave_RecorderFormat, ImpossibleFormatCreatesNothing) {
    const Impossible& c = GetParam();
    EXPECT_FALSE(recorder_.RecInit(Recorded().c_str(), c.channels, c.rate, c.bits, 3000));
    EXPECT_FALSE(recorder_.RecStart());
    struct stat info {};
    EXPECT_NE(::stat(Recorded().c_str(), &info), 0);
}

// The last case fails on its byte rate: two channels of 16 bits make 4 bytes a frame, and 4 *
// 0xFFFFFFFF does not fit in 32 bits. The others each spoil one value of an otherwise usable mono
// recording.
INSTANTIATE_TEST_SUITE_P(wave, wave_RecorderFormat,
                         ::testing::Values(Impossible{"NoChannels", 0, kRate, 16},
                                           Impossible{"ThreeChannels", 3, kRate, 16},
                                           Impossible{"TwelveBits", 1, kRate, 12},
                                           Impossible{"ThirtyTwoBits", 1, kRate, 32},
                                           Impossible{"ZeroRate", 1, 0, 16},
                                           Impossible{"RateThatOverflows", 2, 0xFFFFFFFFu, 16}),
                         [](const ::testing::TestParamInfo<Impossible>& info) {
                             return info.param.name;
                         });

TEST_F(wave_Recorder, RecordedFilePlaysBack) {
    ASSERT_TRUE(Start(1000));
    ASSERT_TRUE(WaitForEnd());
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    // The player checks chunk sizes and format strictly, so its acceptance shows that the
    // recorder's header is complete.
    EXPECT_TRUE(player.PlayInit(Recorded().c_str(), FALSE));
}

}  // namespace
}  // namespace kuv::wave_testing
