// Constant tables shared by the transform, the decoder and the encoder.
#pragma once

#include <cstdint>

namespace ymel2 {

// Sine window over one block of 512 samples, 16-bit.
extern const std::int16_t kWindow[512];
// Pre- and post-rotation of the MDCT: cos and sin of 2 pi (i + 1/8) / 512, 16-bit.
extern const std::int16_t kTwiddleCos[128];
extern const std::int16_t kTwiddleSin[128];
// sin(2 pi n / 128) scaled by 32768; the cosine of angle index m is kFftSine[m + 32].
extern const std::int32_t kFftSine[160];

// The rotations of the FFT in the order its stages use them: for the stage of span a (2, 4 .. 64)
// and k = 1 .. a - 1, entry a + k holds cosine kFftSine[k x 64 / a + 32] and sine
// kFftSine[k x 64 / a].
struct FftRotations {
    std::int32_t cosine[128];
    std::int32_t sine[128];
};
extern const FftRotations kFftStageRotations;

struct BitReversalPair {
    std::uint8_t first;
    std::uint8_t second;
};
// Every pair (i, j) with j the 7-bit reversal of i and i < j, in increasing order of i.
extern const BitReversalPair kBitReversalPairs[56];

// Quantiser steps, chosen per packet by the step index.
inline constexpr int kStepCount = 8;
inline constexpr std::int32_t kStep[kStepCount] = {16384, 24576, 32768, 40960,
                                                   49152, 65536, 81920, 98304};

// Level tables: A for positions 2 to 17, B for 18 to 123, C for 124 to 207.
inline constexpr int kLevelCountA = 23;
inline constexpr int kLevelCountB = 13;
inline constexpr int kLevelCountC = 9;
inline constexpr std::int16_t kLevelsA[kLevelCountA] = {-127, -96, -64, -48, -32, -24, -16, -12,
                                                        -10,  -8,  -6,  0,   6,   8,   10,  12,
                                                        16,   24,  32,  48,  64,  96,  127};
inline constexpr std::int16_t kLevelsB[kLevelCountB] = {-31, -16, -8, -4, -2, -1, 0,
                                                        1,   2,   4,  8,  16, 31};
inline constexpr std::int16_t kLevelsC[kLevelCountC] = {-31, -16, -8, -2, 0, 2, 8, 16, 31};

// Coded positions of a subframe, and the bands (positions first .. end - 1) that share a shift.
inline constexpr int kFirstCodedPosition = 2;
inline constexpr int kEndCodedPosition = 208;
inline constexpr int kFirstBandPosition = 18;
inline constexpr int kFirstTableCPosition = 124;
inline constexpr int kBandsPerSubframe = 8;
struct Band {
    int first;
    int end;
};
inline constexpr Band kBands[kBandsPerSubframe] = {{18, 26}, {26, 36},  {36, 48},   {48, 64},
                                                   {64, 88}, {88, 124}, {124, 166}, {166, 208}};

}  // namespace ymel2
