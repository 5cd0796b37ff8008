/*
 * Tests PlaySound, the wave-out volume and the message beep by sending playback to a WAV file and
 * comparing its samples with the image that was played. Images are built in memory from a ramp, so
 * lost, repeated or reordered samples show up. Asynchronous cases sleep for longer than the sound
 * needs and then stop it before reading the file. The last suite spoils valid images one field at
 * a time.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "sound/device.h"
#include "sound/mmsystem.h"
#include "testing/mm_test_support.h"

namespace kuv::sound {
namespace {

using namespace kuv::sound::testing;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class sound_mm_PlaySound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        // Playback picks this file over any other device, so the tests need no sound hardware.
        setenv(kEnvPlayFile, Out().c_str(), 1);
        format_.rate = 8000;
    }
    void TearDown() override {
        // Stops a sound that is still playing before its output file and folder go away. The
        // volume is process-wide, so it too must be put back for the next test.
        PlaySound(nullptr, nullptr, 0);
        waveOutSetVolume(nullptr, 0xFFFFFFFFu);
        unsetenv(kEnvPlayFile);
    }

    [[nodiscard]] std::string Out() const { return dir_.File("out.wav"); }
    std::vector<std::int16_t> Played(WavInfo* info) const { return Samples(ReadAll(Out()), info); }
    static LPCSTR Image(const std::vector<std::uint8_t>& image) {
        return reinterpret_cast<LPCSTR>(image.data());
    }

    TempDir dir_;
    StreamFormat format_;
};

TEST_F(sound_mm_PlaySound, SyncSoundBlocksForItsLengthAndPlaysItsSamples) {
    const auto samples = Ramp(3200);  // 0.4 s
    const auto image = WavImage(format_, samples);
    const auto start = Clock::now();
    ASSERT_TRUE(PlaySound(Image(image), nullptr, SND_MEMORY | SND_NODEFAULT));
    const auto took = Clock::now() - start;
    // 3200 frames at 8 kHz last 400 ms; the bound is 100 ms lower for slack, yet still far above a
    // call that returns at once.
    EXPECT_GE(took, milliseconds(300));
    EXPECT_LT(took, milliseconds(5000));
    WavInfo info;
    EXPECT_EQ(Played(&info), samples);
    EXPECT_EQ(info.rate, 8000u);
}

TEST_F(sound_mm_PlaySound, AsyncSoundKeepsItsOwnCopyOfTheImage) {
    const auto samples = Ramp(1600);
    auto image = std::make_unique<std::vector<std::uint8_t>>(WavImage(format_, samples));
    ASSERT_TRUE(PlaySound(Image(*image), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT));
    image.reset();  // the caller frees its image at once
    // The sound lasts 0.2 s, so it has ended well before the stop below, which would otherwise cut
    // it short.
    std::this_thread::sleep_for(milliseconds(600));
    PlaySound(nullptr, nullptr, 0);
    WavInfo info;
    EXPECT_EQ(Played(&info), samples);
}

TEST_F(sound_mm_PlaySound, LoopRepeatsUntilStopped) {
    const auto samples = Ramp(800);  // 0.1 s
    const auto image = WavImage(format_, samples);
    ASSERT_TRUE(PlaySound(Image(image), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP));
    std::this_thread::sleep_for(milliseconds(700));
    // A sound with SND_NOSTOP does not interrupt it.
    EXPECT_FALSE(PlaySound(Image(image), nullptr, SND_MEMORY | SND_ASYNC | SND_NOSTOP));
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(PlaySound(nullptr, nullptr, 0));
    WavInfo info;
    const auto played = Played(&info);
    // About 0.8 s of a 0.1 s sound allows some eight passes; four are enough here. The modulo
    // below also proves that passes join without a gap, and it accepts a last pass that was cut
    // off.
    ASSERT_GE(played.size(), 4 * samples.size());
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], samples[i % samples.size()]) << "at " << i;
    // Stopped: nothing more is written.
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(Out().c_str(), &before), 0);
    // A loop still running would add about three more passes in this time, so the file would grow.
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_EQ(stat(Out().c_str(), &after), 0);
    EXPECT_EQ(before.st_size, after.st_size);
}

TEST_F(sound_mm_PlaySound, LoopNeedsAsync) {
    const auto image = WavImage(format_, Ramp(80));
    // A synchronous loop would never return, so the combination must be refused.
    EXPECT_FALSE(PlaySound(Image(image), nullptr, SND_MEMORY | SND_LOOP | SND_NODEFAULT));
}

TEST_F(sound_mm_PlaySound, VolumeScalesEachChannel) {
    StreamFormat stereo = format_;
    stereo.channels = 2;
    // Interleaved stereo: 1600 samples are 800 frames, with left at even and right at odd
    // positions.
    const std::vector<std::int16_t> samples(1600, 10000);
    const auto image = WavImage(stereo, samples);
    // The low word is the left channel and the high word the right. 0x8000 of 65535 turns 10000
    // into 5000, and 0x4000 turns it into 2500, so swapped channels would be noticed.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x40008000u), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x40008000u);
    ASSERT_TRUE(PlaySound(Image(image), nullptr, SND_MEMORY));
    WavInfo info;
    const auto played = Played(&info);
    ASSERT_EQ(played.size(), samples.size());
    EXPECT_EQ(played[0], 10000 * 0x8000 / 65535);  // left, low word
    EXPECT_EQ(played[1], 10000 * 0x4000 / 65535);  // right, high word
}

TEST_F(sound_mm_PlaySound, MessageBeepTonePlaysInPlaceOfTheSound) {
    const auto image = WavImage(format_, Ramp(800));
    ASSERT_TRUE(PlaySound(Image(image), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP));
    std::this_thread::sleep_for(milliseconds(200));
    ASSERT_TRUE(PlayMessageBeep(MB_ICONASTERISK));
    std::this_thread::sleep_for(milliseconds(800));
    WavInfo info;
    const auto played = Played(&info);
    // The loop ran at 8000 Hz, so this rate shows that the beep took over the output file.
    EXPECT_EQ(info.rate, 22050u);  // the tone, not the looping image
    // Between 2205 and 22050 samples, so the tone lasts from 0.1 s to 1 s; the peak check below
    // rules out silence.
    EXPECT_GT(played.size(), 22050u / 10);
    EXPECT_LT(played.size(), 22050u);
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 5000);
}

// A named way to damage a valid image in place.
struct BadImage {
    const char* name;
    void (*spoil)(std::vector<std::uint8_t>&);
};

// Adds the parameter to the existing fixture, so setup, output file and cleanup are shared.
class sound_mm_PlaySoundBadImage : public sound_mm_PlaySound,
                                   public ::testing::WithParamInterface<BadImage> {};

TEST_P(sound_mm_PlaySoundBadImage, IsRefusedAndPlaysTheDefaultUnlessTold) {
    auto image = WavImage(format_, Ramp(800));
    GetParam().spoil(image);
    EXPECT_FALSE(PlaySound(Image(image), nullptr, SND_MEMORY | SND_NODEFAULT));
    struct stat info {};
    // With SND_NODEFAULT the refused image must not even create the output file.
    EXPECT_NE(stat(Out().c_str(), &info), 0);
    // The result is still false although a sound is heard: it tells about the requested image, not
    // about the default played in its place.
    EXPECT_FALSE(PlaySound(Image(image), nullptr, SND_MEMORY));
    WavInfo played;
    EXPECT_FALSE(Played(&played).empty());  // the default sound
    EXPECT_EQ(played.rate, 22050u);
}

// The indexes follow the plain 44-byte WAV header: the RIFF size is at 4 to 7 with the low byte
// first, the bits per sample at 34 and the data chunk's name at 36. Setting byte 7 to 0x7F claims
// about 2 GB, far more than the image holds.
INSTANTIATE_TEST_SUITE_P(
    sound_mm, sound_mm_PlaySoundBadImage,
    ::testing::Values(BadImage{"NotRiff", [](std::vector<std::uint8_t>& i) { i[0] = 'X'; }},
                      BadImage{"HugeRiffSize", [](std::vector<std::uint8_t>& i) { i[7] = 0x7F; }},
                      BadImage{"TinyRiffSize",
                               [](std::vector<std::uint8_t>& i) {
                                   // A RIFF size of 20 ends at offset 28, in the middle of the
                                   // format chunk, which runs to 36.
                                   i[4] = 20;
                                   i[5] = i[6] = i[7] = 0;
                               }},
                      BadImage{"TwentyFourBits", [](std::vector<std::uint8_t>& i) { i[34] = 24; }},
                      BadImage{"NoDataChunk", [](std::vector<std::uint8_t>& i) { i[36] = 'x'; }}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return info.param.name; });

}  // namespace
}  // namespace kuv::sound
