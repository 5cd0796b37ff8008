/*
 * Tests the streams that stand on files or on silence instead of sound hardware: their pacing in
 * real time, their buffer limits and the WAV data they read and write. Each test works in its own
 * temporary folder, writing input files with WavWriter and parsing output files back into samples.
 * Time checks are mostly lower bounds, since a busy machine can only make things later.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "sound/stream.h"
#include "sound/wav.h"

namespace kuv::sound {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class sound_FileStream : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/kuv-sound-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const char* name) const { return dir_ + "/" + name; }

    // Append counts bytes, hence two per sample. A failed ASSERT leaves only this helper, not the
    // test that called it.
    static void WriteWav(const std::string& path, const StreamFormat& format,
                         const std::vector<std::int16_t>& samples) {
        WavWriter writer;
        ASSERT_EQ(writer.Open(path, format), 0);
        ASSERT_EQ(writer.Append(samples.data(), samples.size() * 2), 0);
        ASSERT_EQ(writer.Close(), 0);
    }

    static std::vector<std::int16_t> ReadWav(const std::string& path, WavInfo* info) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_EQ(ParseWavHeader(image.data(), image.size(), info), 0);
        std::vector<std::int16_t> samples(info->dataBytes / 2);
        std::memcpy(samples.data(), image.data() + info->dataOffset, samples.size() * 2);
        return samples;
    }

    std::string dir_;
};

TEST_F(sound_FileStream, CaptureIsPacedAndStartsOverAtTheEnd) {
    StreamFormat format;  // 8 kHz mono, 160-frame periods, 3 periods
    std::vector<std::int16_t> pattern(100);
    // Samples run from 1 to 100, so none looks like silence and each position in the file can be
    // told apart.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::int16_t>(i + 1);
    WriteWav(Path("in.wav"), format, pattern);

    // Taken before the open, so the measured time cannot come out shorter than the stream's own.
    const auto opened = Clock::now();
    std::unique_ptr<CaptureStream> capture;
    ASSERT_EQ(OpenCapture("file:" + Path("in.wav"), format, &capture), 0);
    std::vector<std::int16_t> got(320);
    ASSERT_EQ(ReadFor(*capture, got.data(), 320, milliseconds(2000)), 320);
    EXPECT_GE(Clock::now() - opened, milliseconds(40)) << "320 frames at 8 kHz take 40 ms";
    // 320 frames go through the 100-frame file more than three times: frame 100 is the first
    // sample again, and frame 319 is pattern[19], or 20.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pattern[i % 100]) << i;

    // Drained, the next period is at most one period away.
    for (int i = 0; i < 100 && capture->Read(got.data(), got.size()) > 0; ++i) {
    }
    EXPECT_LE(capture->TimeUntilReadable(160), milliseconds(20));
    EXPECT_EQ(capture->Overruns(), 0u);
}

TEST_F(sound_FileStream, CaptureOverrunDropsOldest) {
    StreamFormat format;
    format.periodFrames = 80;  // buffer of 240 frames = 30 ms
    std::unique_ptr<CaptureStream> capture;
    ASSERT_EQ(OpenCapture("null", format, &capture), 0);
    // 80 ms at 8 kHz make 640 frames. The buffer keeps 240, so about 400 are lost; the check below
    // asks for 300 to leave some slack.
    usleep(80000);
    // Filled with 7 so that a 0 afterwards shows that the read really wrote silence.
    std::vector<std::int16_t> got(1000, 7);
    const long read = capture->Read(got.data(), got.size());
    EXPECT_EQ(read, 240) << "a late reader finds one buffer, not the whole backlog";
    EXPECT_GE(capture->Overruns(), 300u);
    EXPECT_EQ(got[0], 0) << "null capture is silence";
}

TEST_F(sound_FileStream, PlaybackIsPacedAndWritesWav) {
    StreamFormat format;
    std::vector<std::int16_t> sound(800);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::int16_t>(i * 3);
    {
        std::unique_ptr<PlaybackStream> playback;
        ASSERT_EQ(OpenPlayback("file:" + Path("out.wav"), format, &playback), 0);
        EXPECT_EQ(playback->Write(sound.data(), 800), 480) << "the device buffer holds 3 periods";
        // With 480 frames queued the buffer is full, and a write then takes nothing instead of
        // blocking.
        EXPECT_EQ(playback->Write(sound.data() + 480, 320), 0);
        EXPECT_GT(playback->TimeUntilWritable(160), milliseconds(0));
        const auto start = Clock::now();
        // The remaining 320 frames need two periods, 40 ms, to play out first. The clock started a
        // little after the first write, so 30 ms is asked for.
        ASSERT_EQ(WriteFor(*playback, sound.data() + 480, 320, milliseconds(2000)), 320);
        EXPECT_GE(Clock::now() - start, milliseconds(30));
        ASSERT_EQ(DrainFor(*playback, milliseconds(2000)), 0);
        EXPECT_EQ(playback->Queued(), 0u);
    }
    // The block above has closed the stream by now, so the file is read only after its writer is
    // gone.
    WavInfo info;
    const auto written = ReadWav(Path("out.wav"), &info);
    EXPECT_EQ(info.rate, 8000u);
    EXPECT_EQ(written, sound);
}

TEST_F(sound_FileStream, GainScalesPlayback) {
    StreamFormat format;
    std::vector<std::int16_t> sound(160, 10000);
    {
        std::unique_ptr<PlaybackStream> playback;
        ASSERT_EQ(OpenPlayback("file:" + Path("gain.wav"), format, &playback), 0);
        playback->SetGain(32767, 0);
        ASSERT_EQ(playback->Write(sound.data(), 160), 160);
    }
    WavInfo info;
    const auto written = ReadWav(Path("gain.wav"), &info);
    ASSERT_EQ(written.size(), 160u);
    // 10000 * 32767 / 65535 is 4999.9, which is cut to 4999 and not rounded. The mono sound
    // follows the first gain; the second, 0, would have silenced it.
    EXPECT_EQ(written[0], 4999);
}

TEST_F(sound_FileStream, FolderDeviceUsesFixedNames) {
    StreamFormat format;
    std::unique_ptr<CaptureStream> capture;
    ASSERT_EQ(OpenCapture("file:" + dir_, format, &capture), 0) << "no capture.wav: silence";
    std::unique_ptr<PlaybackStream> playback;
    ASSERT_EQ(OpenPlayback("file:" + dir_, format, &playback), 0);
    // Nothing was written, yet closing the stream must still leave a playback.wav.
    playback.reset();
    EXPECT_TRUE(std::filesystem::exists(Path("playback.wav")));

    std::vector<std::int16_t> ones(160, 1);
    WriteWav(Path("capture.wav"), format, ones);
    // The same folder now holds a capture.wav, so a new open must give its samples instead of
    // silence.
    ASSERT_EQ(OpenCapture("file:" + dir_, format, &capture), 0);
    std::vector<std::int16_t> got(160);
    ASSERT_EQ(ReadFor(*capture, got.data(), 160, milliseconds(2000)), 160);
    EXPECT_EQ(got, ones);
}

// Capture does not convert: a 16 kHz file is refused for an 8 kHz stream. A named file that is
// missing is an error, unlike a folder without capture.wav.
TEST_F(sound_FileStream, CaptureFileMustMatchFormat) {
    StreamFormat wide;
    wide.rate = 16000;
    WriteWav(Path("wide.wav"), wide, std::vector<std::int16_t>(320, 1));
    StreamFormat format;
    std::unique_ptr<CaptureStream> capture;
    EXPECT_EQ(OpenCapture("file:" + Path("wide.wav"), format, &capture), kSoundErrFormat);
    EXPECT_EQ(OpenCapture("file:" + Path("missing.wav"), format, &capture), kSoundErrNoDevice);
    std::ofstream(Path("junk.wav")) << "not a wave file";
    EXPECT_EQ(OpenCapture("file:" + Path("junk.wav"), format, &capture), kSoundErrFormat);
    EXPECT_EQ(capture, nullptr);
}

}  // namespace
}  // namespace kuv::sound
