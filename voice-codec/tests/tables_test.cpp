// Every transform table entry is recomputed in double precision and truncated towards zero.
#include "tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ymel2 {
namespace {

constexpr double kPi = std::numbers::pi;

// Scales to 1/32768 units and drops the fraction towards zero instead of rounding. The first
// window value is sin(pi * 0.5 / 512) = 0.003068, which scales to 100.53 and becomes 100; the two
// middle ones scale to 32767.85 and stay at 32767.
int Truncated(double v) {
    return static_cast<int>(std::trunc(32768.0 * v));
}

TEST(Ymel2Tables, WindowIsTruncatedSine) {
    for (int n = 0; n < 512; ++n) {
        EXPECT_EQ(kWindow[n], Truncated(std::sin(kPi * (n + 0.5) / 512))) << n;
    }
    EXPECT_EQ(kWindow[0], 100);
    EXPECT_EQ(kWindow[255], 32767);
    EXPECT_EQ(kWindow[256], 32767);
    EXPECT_EQ(kWindow[511], 100);
}

TEST(Ymel2Tables, TwiddlesAreTruncatedRotations) {
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(kTwiddleCos[i], Truncated(std::cos(2 * kPi * (i + 0.125) / 512))) << i;
        EXPECT_EQ(kTwiddleSin[i], Truncated(std::sin(2 * kPi * (i + 0.125) / 512))) << i;
    }
    EXPECT_EQ(kTwiddleCos[0], 32767);
    EXPECT_EQ(kTwiddleSin[0], 50);
}

// The 32 entries past the full circle repeat its first quarter, so index n + 32 gives the cosine
// of angle n without wrapping the index.
TEST(Ymel2Tables, FftSineCoversAQuarterTurnBeyondTheCircle) {
    for (int n = 0; n < 160; ++n) {
        EXPECT_EQ(kFftSine[n], Truncated(std::sin(2 * kPi * n / 128))) << n;
    }
    // A full 1.0 is stored as 32768, one more than a signed 16-bit value holds, so the entries
    // need a wider type.
    EXPECT_EQ(kFftSine[32], 32768);
    EXPECT_EQ(kFftSine[64], 0);
    EXPECT_EQ(kFftSine[96], -32768);
}

// A stage with half-size a keeps its rotations at a + k: stage 2 uses slot 3, stage 4 uses 5 to 7,
// stage 64 uses 65 to 127, so stages never share a slot. k = 0 is left out because that butterfly
// is not rotated.
TEST(Ymel2Tables, StageRotationsAreTheFftAnglesOfEachStage) {
    for (int a = 2; a < 128; a <<= 1) {
        for (int k = 1; k < a; ++k) {
            const double angle = 2 * kPi * k / (2 * a);
            EXPECT_EQ(kFftStageRotations.cosine[a + k], Truncated(std::cos(angle)))
                << a << " " << k;
            EXPECT_EQ(kFftStageRotations.sine[a + k], Truncated(std::sin(angle))) << a << " " << k;
        }
    }
}

TEST(Ymel2Tables, BitReversalPairsAreOrderedAndComplete) {
    auto reverse = [](int i) {
        int r = 0;
        for (int b = 0; b < 7; ++b) {
            r |= ((i >> b) & 1) << (6 - b);
        }
        return r;
    };
    int next = 0;
    for (int i = 0; i < 128; ++i) {
        // Lists each swap once, from its smaller index; index 1 pairs with 64. Of the 128
        // seven-bit indices 16 read the same reversed, leaving (128 - 16) / 2 = 56 pairs.
        if (i < reverse(i)) {
            ASSERT_LT(next, 56);
            EXPECT_EQ(kBitReversalPairs[next].first, i);
            EXPECT_EQ(kBitReversalPairs[next].second, reverse(i));
            ++next;
        }
    }
    EXPECT_EQ(next, 56);
}

TEST(Ymel2Tables, LevelTablesAreSymmetricAndIncreasing) {
    struct Case {
        const std::int16_t* table;
        int size;
        int largest;
    };
    for (const Case& c : {Case{kLevelsA, kLevelCountA, 127}, Case{kLevelsB, kLevelCountB, 31},
                          Case{kLevelsC, kLevelCountC, 31}}) {
        EXPECT_TRUE(std::is_sorted(c.table, c.table + c.size));
        // Zero sits in the exact middle, and the mirror check below then ties every negative level
        // to a positive one.
        EXPECT_EQ(c.table[c.size / 2], 0);
        EXPECT_EQ(c.table[c.size - 1], c.largest);
        for (int i = 0; i < c.size; ++i) {
            EXPECT_EQ(c.table[i], -c.table[c.size - 1 - i]);
        }
    }
}

TEST(Ymel2Tables, BandsTileThePositionsFrom18To207) {
    EXPECT_EQ(kBands[0].first, kFirstBandPosition);
    for (int b = 1; b < kBandsPerSubframe; ++b) {
        // A band's end is exclusive: it is also the first position of the next band, so no
        // position is skipped or coded twice.
        EXPECT_EQ(kBands[b].first, kBands[b - 1].end);
    }
    EXPECT_EQ(kBands[kBandsPerSubframe - 1].end, kEndCodedPosition);
    EXPECT_EQ(kStep[0], 16384);
    EXPECT_EQ(kStep[kStepCount - 1], 98304);
}

}  // namespace
}  // namespace ymel2
