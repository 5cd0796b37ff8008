// Two engines in a call over loopback with file devices: the tone each side
// captures is found in what the other side plays, for both G.711 laws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "audio_check.h"
#include "media/engine.h"
#include "sound/mmsystem.h"

namespace kuv::media {
namespace {

using std::chrono::milliseconds;
using namespace kuv::media::testing;

// One row of the table: payloadType is the RTP number given to Start (0 for PCMU, 8 for PCMA), and
// both sides use the same frameMs.
struct CallCase {
    const char* name;
    int payloadType;
    int frameMs;
    double toneA;  // what A sends
    double toneB;  // what B sends
};

// googletest finds this overload through the namespace of CallCase and prints the name instead of
// the raw bytes of the struct.
void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name;
}

class media_Call : public ::testing::TestWithParam<CallCase> {};

TEST_P(media_Call, ToneArrivesBothWays) {
    const CallCase c = GetParam();
    TempDir dir;
    WriteToneWav(dir.File("a-in.wav"), c.toneA, 1.0);
    WriteToneWav(dir.File("b-in.wav"), c.toneB, 1.0);
    Engine a({"file:" + dir.File("a-in.wav"), "file:" + dir.File("a-out.wav"), false});
    Engine b({"file:" + dir.File("b-in.wav"), "file:" + dir.File("b-out.wav"), false});
    ASSERT_EQ(a.Initialize(nullptr, nullptr), NSKENG_OK);
    ASSERT_EQ(b.Initialize(nullptr, nullptr), NSKENG_OK);
    std::int32_t frame = c.frameMs;
    // The size in bytes of the 32-bit option value.
    int size = 4;
    ASSERT_EQ(a.SetOption(NSKENG_OPTION_FRAME_LENGTH, &frame, &size), NSKENG_OK);
    ASSERT_EQ(b.SetOption(NSKENG_OPTION_FRAME_LENGTH, &frame, &size), NSKENG_OK);

    // Each engine gets its own loopback address. Both are prepared before either starts, because
    // each Start needs the port that the other side was given.
    const int channelA = a.Prepare(-1, -1, "127.0.0.55", 0, 0);
    const int channelB = b.Prepare(-1, -1, "127.0.0.56", 0, 0);
    ASSERT_GT(channelA, 0);
    ASSERT_GT(channelB, 0);
    unsigned short portA = 0;
    unsigned short portB = 0;
    ASSERT_EQ(a.GetLocalAddress(channelA, nullptr, 0, &portA), NSKENG_OK);
    ASSERT_EQ(b.GetLocalAddress(channelB, nullptr, 0, &portB), NSKENG_OK);
    ASSERT_EQ(a.Start(channelA, c.payloadType, "127.0.0.56", portB), NSKENG_OK);
    ASSERT_EQ(b.Start(channelB, c.payloadType, "127.0.0.55", portA), NSKENG_OK);
    // 1.2 seconds make 60 packets at 20 ms or 40 at 30 ms, so the limit of 20 below holds for both
    // frame lengths.
    std::this_thread::sleep_for(milliseconds(1200));

    ChannelStats statsA;
    ChannelStats statsB;
    ASSERT_EQ(a.GetStats(channelA, &statsA), NSKENG_OK);
    ASSERT_EQ(b.GetStats(channelB, &statsB), NSKENG_OK);
    EXPECT_GT(statsA.packetsReceived, 20u);
    EXPECT_GT(statsB.packetsReceived, 20u);
    EXPECT_EQ(statsA.packetsDropped, 0u);
    // Both channels are stopped before their output files are read back.
    ASSERT_EQ(a.Stop(channelA), NSKENG_OK);
    ASSERT_EQ(b.Stop(channelB), NSKENG_OK);

    const auto heardByA = ReadWavSamples(dir.File("a-out.wav"));
    const auto heardByB = ReadWavSamples(dir.File("b-out.wav"));
    // About a second each, less the jitter buffer's start.
    EXPECT_GT(heardByA.size(), 6000u);
    // 6000 samples are 0.75 seconds out of the 1.2 that the call lasts.
    EXPECT_GT(heardByB.size(), 6000u);
    EXPECT_GT(ToneShare(heardByB, c.toneA), 0.5);
    EXPECT_GT(ToneShare(heardByA, c.toneB), 0.5);
    // When both sides send the same tone, hearing oneself cannot be told from hearing the other,
    // so only the rows with two tones can check for it.
    if (c.toneA != c.toneB) {
        EXPECT_LT(ToneShare(heardByB, c.toneB), 0.05) << "B hears A, not itself";
        EXPECT_LT(ToneShare(heardByA, c.toneA), 0.05) << "A hears B, not itself";
    }
}

// The rows cover both G.711 laws with equal tones, then with different ones; the last also changes
// the frame from 20 to 30 ms, which is 240 samples instead of 160.
INSTANTIATE_TEST_SUITE_P(media_Table, media_Call,
                         ::testing::Values(CallCase{"pcmu1kHz", 0, 20, 1000, 1000},
                                           CallCase{"pcma1kHz", 8, 20, 1000, 1000},
                                           CallCase{"pcmuTwoTones", 0, 20, 1000, 600},
                                           CallCase{"pcmaTwoTones30ms", 8, 30, 1000, 600}),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and made of letters and digits.
                             return info.param.name;
                         });

}  // namespace
}  // namespace kuv::media

namespace kuv::media {
namespace {

using std::chrono::milliseconds;
using namespace kuv::media::testing;

// The level (root mean square) of samples [from, to).
double Level(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    // Summed as double, since a few squares of 16-bit values would already overflow an int. A sine
    // with a peak of 8000 gives about 5657, and an empty range gives 0. The caller must keep the
    // range inside the samples.
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// The low 16 bits of volume are the left channel and the high 16 bits the right, each from 0 to
// 0xFFFF.
struct VolumeCase {
    const char* name;
    std::uint32_t volume;  // set in the middle of the call
    double ratio;          // the level afterwards against the level before
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.name;
}

class media_Volume : public ::testing::TestWithParam<VolumeCase> {
protected:
    // Runs even after a failed ASSERT, so a lowered volume does not carry over into later tests.
    void TearDown() override { waveOutSetVolume(nullptr, 0xFFFFFFFFu); }
};

// A tone from A is played by B at full volume, then at the wave-out volume
// set during the call: the level B plays changes by the volume's share.
TEST_P(media_Volume, TheCallIsPlayedAtTheWaveOutVolume) {
    const VolumeCase c = GetParam();
    TempDir dir;
    // Two seconds of tone outlast the call of 700 + 800 ms, so a drop in level cannot come from
    // the tone ending.
    WriteToneWav(dir.File("a-in.wav"), 1000, 2.0);
    // Sound goes one way only: A has no player and B no recording, so B's file holds nothing but
    // what it received from A.
    Engine a({"file:" + dir.File("a-in.wav"), "null", false});
    Engine b({"null", "file:" + dir.File("b-out.wav"), false});
    ASSERT_EQ(a.Initialize(nullptr, nullptr), NSKENG_OK);
    ASSERT_EQ(b.Initialize(nullptr, nullptr), NSKENG_OK);
    const int channelA = a.Prepare(-1, -1, "127.0.0.57", 0, 0);
    const int channelB = b.Prepare(-1, -1, "127.0.0.58", 0, 0);
    ASSERT_GT(channelA, 0);
    ASSERT_GT(channelB, 0);
    unsigned short portA = 0;
    unsigned short portB = 0;
    ASSERT_EQ(a.GetLocalAddress(channelA, nullptr, 0, &portA), NSKENG_OK);
    ASSERT_EQ(b.GetLocalAddress(channelB, nullptr, 0, &portB), NSKENG_OK);
    // Starts from a known full volume, which the level before the change is measured against.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
    ASSERT_EQ(a.Start(channelA, 0, "127.0.0.58", portB), NSKENG_OK);
    ASSERT_EQ(b.Start(channelB, 0, "127.0.0.57", portA), NSKENG_OK);
    std::this_thread::sleep_for(milliseconds(700));
    ASSERT_EQ(waveOutSetVolume(nullptr, c.volume), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(milliseconds(800));
    ASSERT_EQ(a.Stop(channelA), NSKENG_OK);
    ASSERT_EQ(b.Stop(channelB), NSKENG_OK);

    // 8000 samples a second: before is 0.2-0.5 s, after is 1.0 s to the end
    // (the change is played within 0.7 s plus the jitter buffer's delay).
    const auto heard = ReadWavSamples(dir.File("b-out.wav"));
    // Keeps both ranges below inside the recording: with more than 10000 samples, the second one
    // covers at least 8000 to 9600, or 0.2 seconds.
    ASSERT_GT(heard.size(), 10000u);
    const double before = Level(heard, 1600, 4000);
    // Leaves out the last 400 samples (50 ms), so that the end of the call does not affect the
    // level.
    const double after = Level(heard, 8000, heard.size() - 400);
    // The expected level is near 5657. This check also keeps a silent recording from becoming a
    // division by zero.
    ASSERT_GT(before, 3000) << "the tone was not heard at full volume";
    // Printed before the check, so the measured levels show up in passing runs too.
    std::printf("[ figures  ] %s: level %.0f before, %.0f after (ratio %.3f)\n", c.name, before,
                after, after / before);
    EXPECT_NEAR(after / before, c.ratio, 0.03);
}

// Each ratio is the low word divided by 0xFFFF: 0xB332 is 45874, and 45874 / 65535 is 0.70. The
// row 0xFFFF4000 has different words, and its 0.25 shows that mono follows the left one; the right
// one would give 1.0.
INSTANTIATE_TEST_SUITE_P(media_Table, media_Volume,
                         ::testing::Values(VolumeCase{"full", 0xFFFFFFFFu, 1.0},
                                           VolumeCase{"half", 0x80008000u, 0.5},
                                           VolumeCase{"tenthStepSeven", 0xB332B332u, 0.7},
                                           VolumeCase{"leftWordForMono", 0xFFFF4000u, 0.25},
                                           VolumeCase{"silent", 0x00000000u, 0.0}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kuv::media
