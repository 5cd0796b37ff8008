/*
 * Tests the transform by its properties: how blocks are scaled, how close the FFT is to a direct
 * DFT, and whether a signal survives the round trip. The functions share a block-exponent
 * convention, in which returned exponents must be applied to the values before these are compared
 * or added. ForwardMdct feeds InverseMdct, whose shifted and limited output goes to OverlapAdd.
 * The overlap buffer carries half a block from one call to the next, so it is cleared first and
 * blocks are passed in order. Fixed random seeds make each run use the same data.
 */
#include "transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "fixed_point.h"

namespace ymel2 {
namespace {

TEST(Ymel2Transform, SilentBlockHasExponentMinus15) {
    std::int32_t x[kBlockSamples] = {};
    std::int32_t X[kCoefficients];
    // Filled with non-zero values so that the test fails if the silent case leaves the
    // coefficients unwritten.
    std::fill(std::begin(X), std::end(X), 7);
    EXPECT_EQ(ForwardMdct(x, X), -15);
    EXPECT_TRUE(std::all_of(std::begin(X), std::end(X), [](std::int32_t v) { return v == 0; }));
}

// A block is scaled up until its largest sample reaches 16384: doubling a block whose largest
// sample is below 16384 gives the same coefficients with an exponent one higher, and a block
// at 16384 or more is not scaled at all.
TEST(Ymel2Transform, InputShiftNormalisesTheBlock) {
    std::mt19937 random(3);
    std::int32_t x[kBlockSamples];
    std::int32_t doubled[kBlockSamples];
    for (int n = 0; n < kBlockSamples; ++n) {
        x[n] = static_cast<std::int32_t>(random() % 16000) - 8000;
        doubled[n] = 2 * x[n];
    }
    // The random samples stay within -8000 to 7999, so this one sets the peak. 9000 is shifted
    // once to 18000, which makes both calls transform identical data; only the input shift
    // differs, hence the exponents one apart.
    x[100] = 9000;
    doubled[100] = 18000;
    std::int32_t a[kCoefficients];
    std::int32_t b[kCoefficients];
    const int ea = ForwardMdct(x, a);
    const int eb = ForwardMdct(doubled, b);
    EXPECT_EQ(eb, ea + 1);
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), std::begin(b)));
    EXPECT_GE(eb, 0);  // no input shift, so e is the halving count
}

// An output sums 128 rotated points, each of magnitude at most 127 * 1.414, about 180. The total
// stays near 23000, inside 16 bits, so no stage has to halve.
TEST(Ymel2Transform, SmallFftInputNeedsNoHalving) {
    std::mt19937 random(11);
    std::int32_t re[kFftPoints];
    std::int32_t im[kFftPoints];
    for (int i = 0; i < kFftPoints; ++i) {
        re[i] = static_cast<std::int32_t>(random() % 255) - 127;
        im[i] = static_cast<std::int32_t>(random() % 255) - 127;
    }
    EXPECT_EQ(Fft128(re, im), 0);
}

// The FFT scaled by its halvings matches a direct DFT.
TEST(Ymel2Transform, FftMatchesDirectDft) {
    std::mt19937 random(5);
    std::int32_t re[kFftPoints];
    std::int32_t im[kFftPoints];
    std::vector<std::complex<double>> input(kFftPoints);
    for (int i = 0; i < kFftPoints; ++i) {
        re[i] = static_cast<std::int32_t>(random() % 8001) - 4000;
        im[i] = static_cast<std::int32_t>(random() % 8001) - 4000;
        input[static_cast<std::size_t>(i)] = {double(re[i]), double(im[i])};
    }
    const int h = Fft128(re, im);
    // Makes sure the input is loud enough to exercise the halvings, which the small-input test
    // never reaches.
    EXPECT_GT(h, 0);
    double largest = 0;
    double worst = 0;
    for (int k = 0; k < kFftPoints; ++k) {
        std::complex<double> sum = 0;
        for (int n = 0; n < kFftPoints; ++n) {
            sum += input[static_cast<std::size_t>(n)] *
                   std::polar(1.0, -2 * std::numbers::pi * k * n / kFftPoints);
        }
        const std::complex<double> got(std::ldexp(re[k], h), std::ldexp(im[k], h));
        largest = std::max(largest, std::abs(sum));
        worst = std::max(worst, std::abs(got - sum));
    }
    // The bound is relative to the largest bin because all bins share one exponent: a weak bin
    // carries the same rounding error as a strong one.
    EXPECT_LT(worst, largest * 0.005);
}

// Forward transform, the scaling of encoder and decoder, the inverse and the overlap-add
// rebuild the input 256 samples later with a gain of 1.
TEST(Ymel2Transform, ForwardInverseAndOverlapRebuildTheInput) {
    constexpr int kBlocks = 12;
    // Blocks of 512 samples advance by 256, so the last one needs an extra half block: block 11
    // starts at 2816 and ends at 3327, the final sample.
    std::vector<std::int32_t> input(static_cast<std::size_t>((kBlocks + 1) * kCoefficients));
    for (std::size_t n = 0; n < input.size(); ++n) {
        const double t = static_cast<double>(n);
        // The three amplitudes add up to 490, within the 511 limit of the samples the encoder
        // passes on.
        input[n] = static_cast<std::int32_t>(std::lround(
            300 * std::sin(t * 0.05) + 150 * std::sin(t * 0.71 + 1) + 40 * std::sin(t * 2.3)));
    }
    std::int16_t overlap[kCoefficients];
    ClearOverlap(overlap);
    double signal = 0;
    double error = 0;
    for (int b = 0; b < kBlocks; ++b) {
        std::int32_t X[kCoefficients];
        const int e = ForwardMdct(input.data() + b * kCoefficients, X);
        for (std::int32_t& c : X) {
            // Brings every block to a common scale, as the inverse takes no exponent. A quiet
            // block has a negative e and is shifted right, losing its lowest bits.
            c = e > 0 ? c << e : c >> -e;
        }
        std::int32_t y[kBlockSamples];
        const int h = InverseMdct(X, y);
        std::int16_t y16[kBlockSamples];
        for (int n = 0; n < kBlockSamples; ++n) {
            // Limiting has to come before the narrowing cast, which would otherwise wrap a loud
            // sample to the opposite sign.
            y16[n] = static_cast<std::int16_t>(LimitSample(y[n] << h));
        }
        std::int16_t out[kCoefficients];
        // Also needed for the first block, although its output is not measured: the call stores
        // the second half that block 1 adds to its own first half.
        OverlapAdd(y16, overlap, out);
        if (b == 0) {
            continue;  // the first half has no predecessor
        }
        for (int i = 0; i < kCoefficients; ++i) {
            // The output of block b rebuilds the first half of that block's input. It is complete
            // only once the second half has been read too, which is the 256-sample delay.
            const double x = input[static_cast<std::size_t>(b * kCoefficients + i)];
            signal += x * x;
            error += (x - out[i]) * (x - out[i]);
        }
    }
    const double snr = 10 * std::log10(signal / error);
    // 30 dB means the error energy is below a thousandth of the signal energy.
    EXPECT_GT(snr, 30.0) << "transform round trip SNR " << snr << " dB";
}

TEST(Ymel2Transform, OverlapAddLimitsAndKeepsTheSecondHalf) {
    std::int16_t overlap[kCoefficients];
    ClearOverlap(overlap);
    overlap[0] = 30000;
    overlap[1] = -30000;
    overlap[2] = 5;
    std::int16_t y16[kBlockSamples] = {};
    y16[0] = 5000;
    y16[1] = -5000;
    y16[2] = -7;
    y16[256] = 123;
    y16[511] = -321;
    std::int16_t out[kCoefficients];
    OverlapAdd(y16, overlap, out);
    // The sums are 35000 and -35000. Limiting is symmetric, so the negative side stops at -32767,
    // not -32768.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], -2);
    // The old overlap has been used up and replaced by samples 256 to 511 of the new block, ready
    // for the next call.
    EXPECT_EQ(overlap[0], 123);
    EXPECT_EQ(overlap[255], -321);
}

}  // namespace
}  // namespace ymel2
