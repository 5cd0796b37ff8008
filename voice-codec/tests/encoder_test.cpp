/*
 * Tests the encoder from whole signals down to its single stages. Synthetic voice and noise go
 * through VoiceEncoder block by block, and the packets are checked against byte budgets, a fixed
 * silent packet and VoiceDecoder. The encoder carries its byte reservoir and filter history from
 * one packet to the next, so blocks must be fed in order and a test that needs a clean start makes
 * a new encoder. The later tests skip the signal path and hand made-up coefficients or frames to
 * the quantiser, the level search, the band shift and the choice of positions.
 */
#include "encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codec_status.h"
#include "decoder.h"
#include "tables.h"

namespace ymel2 {
namespace {

// The decoder tests expect these same nine bytes to decode to silence, so both sides are held to
// one reference packet.
const std::vector<std::uint8_t> kSilentPacket = {0x1C, 0x04, 0x92, 0x49, 0x24,
                                                 0x00, 0x00, 0x00, 0x00};

// A speech-like test signal: a gliding harmonic voice in syllables, with noisy gaps.
std::vector<std::int16_t> VoiceLike(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 600);
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = i / 11025.0;
        const double pitch = 120 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t);
        // The phase is summed sample by sample because the pitch glides between 80 and 160 Hz;
        // multiplying the current pitch by the time would bend the frequency far away from it.
        phase += 2 * std::numbers::pi * pitch / 11025.0;
        // The negative half of the sine is cut to 0, so about 3.1 times a second the voice gives
        // way to some 160 ms of pure noise.
        const double envelope = std::max(0.0, std::sin(2 * std::numbers::pi * 3.1 * t));
        double v = 0;
        for (int h = 1; h <= 12; ++h) {
            v += std::sin(h * phase) * 4000.0 / h;
        }
        v = v * envelope + noise(random) * (1 - envelope);
        // The harmonics reach at most about 12400, but normally distributed noise has no upper
        // bound, so the sum is limited before the cast.
        out[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
    }
    return out;
}

// With the sigma of 9000 used below, the limit is reached at about 3.6 sigma, so a few samples of
// the loud signal are really clipped.
std::vector<std::int16_t> Noise(int count, double sigma, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (auto& v : out) {
        v = static_cast<std::int16_t>(std::clamp(std::lround(noise(random)), -32767L, 32767L));
    }
    return out;
}

struct Encoded {
    std::vector<std::vector<std::uint8_t>> packets;
};

// Encodes a whole signal, checking the budget and reservoir after every packet.
Encoded EncodeChecked(const std::vector<std::int16_t>& samples) {
    VoiceEncoder encoder;
    encoder.ResetEncoder(16);
    Encoded result;
    std::uint8_t out[256];
    for (std::size_t pos = 0; pos < samples.size(); pos += kSamplesPerPacket) {
        // The reservoir has to be read before the call, which changes it. Bytes saved below the
        // average are added and bytes above it are taken out: with an average of 98, a 9-byte
        // packet adds 89, and a 108-byte packet needs at least 10 in store.
        const std::int32_t before = encoder.Reservoir();
        const int length =
            encoder.EncodePacket(samples.data() + pos, samples.size() - pos, out, sizeof out);
        EXPECT_GT(length, 0);
        if (length <= 0) {
            break;
        }
        EXPECT_LE(length, encoder.PeakBudget());
        EXPECT_LE(length, before + encoder.AverageBudget());
        EXPECT_GE(encoder.Reservoir(), 0);
        EXPECT_EQ(encoder.Reservoir() - before, encoder.AverageBudget() - length);
        result.packets.emplace_back(out, out + length);
    }
    return result;
}

TEST(Ymel2Encoder, BudgetsFollowTheRate) {
    VoiceEncoder encoder;
    encoder.ResetEncoder(16);
    EXPECT_EQ(encoder.AverageBudget(), 98);
    EXPECT_EQ(encoder.PeakBudget(), 108);
}

TEST(Ymel2Encoder, SilenceGivesNineBytePacketsAndFillsTheReservoir) {
    // ResetEncoder is not called here, so the expected 98 also shows that a new encoder starts
    // with the same average budget as ResetEncoder(16).
    VoiceEncoder encoder;
    const std::vector<std::int16_t> silence(kSamplesPerPacket * 5, 0);
    std::uint8_t out[256];
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(encoder.EncodePacket(silence.data(), kSamplesPerPacket, out, sizeof out), 9);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 9), kSilentPacket);
        // Each silent packet leaves 89 bytes, so the reservoir runs 89, 178 and so on up to 445;
        // it is not capped at these sizes.
        EXPECT_EQ(encoder.Reservoir(), (i + 1) * (98 - 9));
        EXPECT_EQ(std::count(encoder.Frame().flags, encoder.Frame().flags + 256, 1), 0);
    }
}

TEST(Ymel2Encoder, RejectsEmptyInputAndSmallOutput) {
    VoiceEncoder encoder;
    const std::vector<std::int16_t> samples(kSamplesPerPacket, 100);
    std::uint8_t out[256];
    EXPECT_EQ(encoder.EncodePacket(samples.data(), 0, out, sizeof out), kStatusNoData);
    // An output one byte short of the 98-byte average budget is refused, even if the packet might
    // have come out smaller. The same encoder still works afterwards.
    EXPECT_EQ(encoder.EncodePacket(samples.data(), samples.size(), out, 97), kStatusOutputFull);
    EXPECT_GT(encoder.EncodePacket(samples.data(), samples.size(), out, 98), 0);
}

// Speech-like input and loud noise: every packet within its budget, the reservoir never below
// zero, at most 98 bytes per packet on average, and every packet decodes to its exact length.
TEST(Ymel2Encoder, PacketsStayWithinBudgetAndDecode) {
    // Four seconds of voice and one of noise are 55125 samples, or 72 packets with the last one
    // partly filled. The totals checked below are therefore at most 7056 and more than 5760 bytes.
    std::vector<std::int16_t> samples = VoiceLike(11025 * 4, 1);
    const std::vector<std::int16_t> loud = Noise(11025, 9000, 2);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const Encoded encoded = EncodeChecked(samples);
    std::size_t total = 0;
    VoiceDecoder decoder;
    std::int16_t pcm[kSamplesPerPacket];
    for (const auto& packet : encoded.packets) {
        total += packet.size();
        std::vector<std::uint8_t> withTail = packet;
        withTail.insert(withTail.end(), 50, 0xA5);  // the next packet's bytes must not matter
        EXPECT_EQ(decoder.DecodePacket(withTail.data(), withTail.size(), pcm, 768),
                  static_cast<int>(packet.size()));
    }
    EXPECT_LE(total, encoded.packets.size() * 98);
    EXPECT_GT(total, encoded.packets.size() * 80);  // the budget is used, not wasted
}

TEST(Ymel2Encoder, FullReservoirAllowsThePeakBudget) {
    VoiceEncoder encoder;
    const std::vector<std::int16_t> silence(kSamplesPerPacket, 0);
    const std::vector<std::int16_t> loud = Noise(kSamplesPerPacket, 8000, 3);
    std::uint8_t out[256];
    // Four silent packets store 4 x 89 = 356 bytes, far more than the 10 between average and peak,
    // so only the peak budget limits the loud packet.
    for (int i = 0; i < 4; ++i) {
        encoder.EncodePacket(silence.data(), silence.size(), out, sizeof out);
    }
    const int length = encoder.EncodePacket(loud.data(), loud.size(), out, sizeof out);
    EXPECT_GT(length, 98);
    EXPECT_LE(length, 108);
    // The real packet is shortened until its payload is below the 107-byte payload budget.
    EXPECT_LT(length - 1, 107);
}

// A short last block is padded with its last filtered sample.
TEST(Ymel2Encoder, ShortBlockIsPaddedWithItsLastSample) {
    // 500 samples end before sample 512, so the whole last third of the block, the part the
    // encoder keeps as history, is padding.
    const std::vector<std::int16_t> samples = Noise(500, 3000, 4);
    // The filters of the encoder: DC blocker, then pre-emphasis, limited to 16 bits.
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t e1 = 0;
    std::int32_t last = 0;
    for (const std::int16_t x : samples) {
        // Integer steps must match the encoder exactly. Two samples of 1000 give y = 1000 and then
        // 127000 >> 7 = 992; the pre-emphasis turns them into 1000 and (3968 - 3000) >> 2 = 242.
        const std::int32_t y = ((127 * y1) >> 7) - x1 + x;
        x1 = x;
        y1 = y;
        e1 = (4 * y - 3 * e1) >> 2;
        // Only the output is limited; e1 goes back into the filter unlimited, and limiting it
        // there would change the samples that follow.
        last = std::clamp(e1, -32767, 32767);
    }
    VoiceEncoder encoder;
    std::uint8_t out[256];
    ASSERT_GT(encoder.EncodePacket(samples.data(), samples.size(), out, sizeof out), 0);
    const std::int32_t* kept = encoder.History();  // samples 512 to 767 of the block
    EXPECT_TRUE(std::all_of(kept, kept + 256, [&](std::int32_t v) { return v == last; }));
}

TEST(Ymel2Encoder, SameInputSameBytes) {
    const std::vector<std::int16_t> samples = VoiceLike(11025 * 2, 9);
    // EncodeChecked makes its own encoder, so no reservoir or filter state passes from the first
    // run to the second.
    const Encoded a = EncodeChecked(samples);
    const Encoded b = EncodeChecked(samples);
    EXPECT_EQ(a.packets, b.packets);
}

struct StepCase {
    std::int32_t largest;
    int stepIndex;
};

TEST(Ymel2Encoder, StepIsTheFirstAboveTheLargestCoefficient) {
    // The step must be strictly larger than the magnitude: 24575 fits below 24576 and takes index
    // 1, while 24576 itself moves on to 2. Index 0 is not chosen even for silence, and anything
    // from 81920 up stays at the last index, 7.
    for (const StepCase& c :
         {StepCase{0, 1}, StepCase{16384, 1}, StepCase{24575, 1}, StepCase{24576, 2},
          StepCase{-40000, 3}, StepCase{81919, 6}, StepCase{81920, 7}, StepCase{500000, 7}}) {
        SubframeCoefficients X = {};
        // One coefficient in one subframe is enough to set the step for the whole packet.
        X[1][100] = c.largest;
        PacketFrame frame;
        QuantiseFrame(X, frame);
        EXPECT_EQ(frame.stepIndex, c.stepIndex) << c.largest;
        EXPECT_EQ(frame.step, kStep[c.stepIndex]);
    }
}

TEST(Ymel2Encoder, QuantiserTruncatesTowardsZeroAndLimits) {
    SubframeCoefficients X = {};
    // This value drives the step to 98304 for the whole frame, so the other results in this test
    // depend on it as well.
    X[0][2] = 500000;   // clipped to step - 1: (98303 << 7) / 98304 = 127
    X[0][3] = -500000;  // -127
    X[0][20] = -1000;   // (-1000 << 9) / 98304 = -5.2 -> -5
    X[2][207] = 98303;  // 511
    X[1][0] = 5000;     // never coded
    PacketFrame frame;
    QuantiseFrame(X, frame);
    EXPECT_EQ(frame.values[0][2], 127);
    EXPECT_EQ(frame.values[0][3], -127);
    // A right shift in place of the division would round -5.2 down to -6.
    EXPECT_EQ(frame.values[0][20], -5);
    EXPECT_EQ(frame.values[2][207], 511);
    EXPECT_EQ(frame.values[1][0], 0);
}

struct LevelCase {
    int value;
    int level;
};

TEST(Ymel2Encoder, NearestLevelSendsHalfWayDown) {
    for (const LevelCase& c : {LevelCase{-100, -31}, LevelCase{-24, -31}, LevelCase{-23, -16},
                               LevelCase{0, 0}, LevelCase{1, 1}, LevelCase{2, 2}, LevelCase{3, 2},
                               LevelCase{23, 16}, LevelCase{24, 31}, LevelCase{400, 31}}) {
        // NearestLevel returns an index, which the table turns back into a level. Between 16 and
        // 31 the middle is 23.5, so 23 gives 16 and 24 gives 31; values beyond the table, such as
        // 400, end at its outermost level.
        EXPECT_EQ(kLevelsB[NearestLevel(kLevelsB, kLevelCountB, c.value)], c.level) << c.value;
    }
    EXPECT_EQ(kLevelsA[NearestLevel(kLevelsA, kLevelCountA, 111)], 96);
    EXPECT_EQ(kLevelsA[NearestLevel(kLevelsA, kLevelCountA, 112)], 127);
    // -5 lies exactly between -8 and -2 and goes to the lower level, not to the one nearer zero.
    EXPECT_EQ(kLevelsC[NearestLevel(kLevelsC, kLevelCountC, -5)], -8);
    EXPECT_EQ(kLevelsC[NearestLevel(kLevelsC, kLevelCountC, -4)], -2);
}

struct ShiftCase {
    int largest;
    int shift;
};

TEST(Ymel2Encoder, BandShiftBringsTheBandBelow32) {
    for (const ShiftCase& c : {ShiftCase{0, 0}, ShiftCase{31, 0}, ShiftCase{32, 1},
                               ShiftCase{-64, 2}, ShiftCase{255, 3}, ShiftCase{511, 4}}) {
        PacketFrame frame;
        // Position 170 lies inside the band from 166 up to 208. The shift is the smallest that
        // brings the magnitude below 32: 255 >> 2 is 63, still too large, and 255 >> 3 is 31, so
        // 3.
        frame.values[2][170] = static_cast<std::int16_t>(c.largest);
        EXPECT_EQ(BandShift(frame, 2, 166, 208), c.shift) << c.largest;
    }
}

// Two positions of equal energy behind stronger ones: with room for only one, the lower.
TEST(Ymel2Encoder, EqualEnergyPrefersTheLowerPosition) {
    bool sawOne = false;
    // The budget at which exactly one of the two positions fits is not known beforehand, so it is
    // searched for byte by byte.
    for (int budget = 39; budget < 120 && !sawOne; ++budget) {
        // SelectCoefficients marks its choice in the frame's flags, so every budget needs a newly
        // filled frame.
        PacketFrame frame;
        frame.stepIndex = 2;
        for (int k = 0; k < kSubframes; ++k) {
            for (int p = 2; p < 18; ++p) {
                frame.values[k][p] = static_cast<std::int16_t>(p % 2 == 0 ? 127 : -127);
            }
            // Equal magnitudes with opposite signs have the same energy, so only the position can
            // decide between 30 and 60.
            frame.values[k][60] = 31;
            frame.values[k][30] = -31;
        }
        VoiceEncoder encoder;
        std::uint8_t out[256];
        ASSERT_GT(encoder.SelectCoefficients(frame, out, budget), 0);
        if (frame.flags[30] + frame.flags[60] == 1) {
            EXPECT_EQ(frame.flags[30], 1) << budget;
            sawOne = true;
        }
    }
    // Without this check the test would pass even if no budget ever separated the two positions.
    EXPECT_TRUE(sawOne);
}

}  // namespace
}  // namespace ymel2
