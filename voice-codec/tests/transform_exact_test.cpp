// The transform against a plain, step-by-step model of its arithmetic: every product, shift
// and halving of the FFT and both MDCT directions must agree to the bit on random blocks of
// every magnitude, since encoder and decoder of stored messages depend on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>

#include "tables.h"
#include "transform.h"

namespace ymel2 {
namespace {

// Multiplies in 64 bits, then keeps the low 32, so an oversized product wraps instead of being
// limited.
std::int32_t Mul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(a * b);
}
// Adds both full products before the cut, so callers shift only once. With 16384 + 16384 the sum
// shifted by 15 gives 1, while shifting each product first would give 0.
std::int32_t Mac(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return static_cast<std::int32_t>(a * b + c * d);
}

// In-place radix-2 FFT: bit-reversed reordering, then seven butterfly stages. The block shares one
// exponent: the returned h counts the halvings, so the unscaled result is about re and im times
// 2^h.
int ModelFft(std::int32_t* re, std::int32_t* im) {
    for (int i = 0; i < kFftPoints; ++i) {
        int j = 0;
        for (int bit = 0; bit < 7; ++bit) {
            j |= ((i >> bit) & 1) << (6 - bit);
        }
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    int h = 0;
    for (int a = 1; a < kFftPoints; a *= 2) {
        // b turns the butterfly number into a sine table index. For a = 4 and k = 1 it is 16, an
        // eighth of the 128-step circle; 32 further on lies the cosine.
        const int b = 64 / a;
        for (int k = 0; k < a; ++k) {
            const std::int32_t c = kFftSine[k * b + 32];
            const std::int32_t s = kFftSine[k * b];
            for (int p = k; p < kFftPoints; p += 2 * a) {
                const int q = p + a;
                std::int32_t tr = re[q];
                std::int32_t ti = im[q];
                // Multiplying by the table's 32768 and shifting back would not be a plain copy for
                // large inputs: from 65536 upwards the 32-bit product wraps and changes the value.
                if (k != 0) {  // the first butterfly of a group has no rotation
                    tr = Mac(re[q], c, im[q], s) >> 15;
                    ti = Mac(im[q], c, -re[q], s) >> 15;
                }
                re[q] = re[p] - tr;
                re[p] = re[p] + tr;
                im[q] = im[p] - ti;
                im[p] = im[p] + ti;
            }
        }
        // Runs after each stage, not before the first, and repeats until every value fits 16 bits:
        // a peak of 100000 becomes 50000, then 25000, adding 2 to h. One value out of range halves
        // the whole block.
        for (;;) {
            bool outside = false;
            for (int i = 0; i < kFftPoints; ++i) {
                outside =
                    outside || re[i] < -32768 || re[i] > 32767 || im[i] < -32768 || im[i] > 32767;
            }
            if (!outside) {
                break;
            }
            for (int i = 0; i < kFftPoints; ++i) {
                // The shift rounds towards minus infinity, so -3 becomes -2 and -1 stays -1; a
                // division by two would give other bits.
                re[i] >>= 1;
                im[i] >>= 1;
            }
            ++h;
        }
    }
    return h;
}

// Turns each point clockwise by (i + 0.125) / 512 of a circle. Both MDCT directions apply it
// before and after the FFT. The old values are copied first because re[i] is overwritten before
// im[i] is computed.
void ModelTwiddle(std::int32_t* re, std::int32_t* im) {
    for (int i = 0; i < kFftPoints; ++i) {
        const std::int32_t r = re[i];
        const std::int32_t m = im[i];
        re[i] = Mac(r, kTwiddleCos[i], m, kTwiddleSin[i]) >> 15;
        im[i] = Mac(m, kTwiddleCos[i], -r, kTwiddleSin[i]) >> 15;
    }
}

// Normalises, windows and folds 512 samples into 128 complex points, then rotates, transforms and
// rotates again. The result h - s is the block exponent: halvings raise it, the input shift lowers
// it.
int ModelForward(const std::int32_t* x, std::int32_t* X) {
    std::int64_t m = 0;
    for (int n = 0; n < kBlockSamples; ++n) {
        // Widened to 64 bits so that negating the smallest 32-bit value cannot overflow.
        m = std::max(m, x[n] < 0 ? -static_cast<std::int64_t>(x[n]) : x[n]);
    }
    int s = 0;
    // Shifts until the peak reaches 16384: 9000 needs one shift, 511 needs six (32704). The cap of
    // 15 ends the loop for an all-zero block.
    while (s < 15 && (m << s) < 16384) {
        ++s;
    }
    std::int32_t u[kBlockSamples];
    for (int n = 0; n < kBlockSamples; ++n) {
        // The last quarter of the block comes first, negated, followed by samples 0 to 383.
        // Negating before the shift matters, since the shift rounds down.
        u[n] = n < 128 ? Mul((0 - x[n + 384]) << s, kWindow[n + 384]) >> 15
                       : Mul(x[n - 128] << s, kWindow[n - 128]) >> 15;
    }
    std::int32_t re[kFftPoints];
    std::int32_t im[kFftPoints];
    for (int i = 0; i < kFftPoints; ++i) {
        re[i] = u[2 * i] - u[511 - 2 * i];
        im[i] = u[255 - 2 * i] - u[256 + 2 * i];
    }
    ModelTwiddle(re, im);
    const int h = ModelFft(re, im);
    ModelTwiddle(re, im);
    for (int i = 0; i < kFftPoints; ++i) {
        // Even coefficients come from the real parts going up, odd ones from the negated imaginary
        // parts going down: X[1] is -im[127].
        X[2 * i] = re[i];
        X[2 * i + 1] = -im[127 - i];
    }
    return h - s;
}

// Unlike the forward direction there is no input shift, so the returned exponent is the FFT's
// halving count alone, and the caller shifts y left by it.
int ModelInverse(const std::int32_t* X, std::int32_t* y) {
    // The imaginary half must directly follow the real half, because the output loops index z
    // across both: z[128] is im[0].
    std::int32_t z[2 * kFftPoints];
    std::int32_t* re = z;
    std::int32_t* im = z + kFftPoints;
    for (int i = 0; i < kFftPoints; ++i) {
        re[i] = X[2 * i];
        im[i] = X[255 - 2 * i];
    }
    ModelTwiddle(re, im);
    const int h = ModelFft(re, im);
    ModelTwiddle(re, im);
    for (int j = 0; j < 192; ++j) {
        // Shifting by 22 removes the window's 15 fraction bits and divides by the 128 FFT points.
        // Negative terms are negated before the shift: a product of 1 then gives -1, not 0.
        y[2 * j] = Mul(kWindow[2 * j], z[64 + j]) >> 22;
        y[2 * j + 1] = (0 - Mul(kWindow[2 * j + 1], z[191 - j])) >> 22;
    }
    for (int k = 0; k < 64; ++k) {
        y[384 + 2 * k] = (0 - Mul(kWindow[384 + 2 * k], z[k])) >> 22;
        y[385 + 2 * k] = Mul(kWindow[385 + 2 * k], z[255 - k]) >> 22;
    }
    return h;
}

// Random values below `limit` in magnitude, some blocks sparse, some at the limit.
void Fill(std::mt19937& random, std::int32_t* v, int count, std::int32_t limit) {
    // Picks one form for the whole block: full-range noise, about one value in 16 non-zero, every
    // value at plus or minus the limit, or a single impulse.
    const int form = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        const auto r =
            static_cast<std::int32_t>(random() % (2u * static_cast<std::uint32_t>(limit) + 1)) -
            limit;
        switch (form) {
            case 0:
                v[i] = r;
                break;
            case 1:
                v[i] = random() % 16 == 0 ? r : 0;
                break;
            case 2:
                v[i] = r >= 0 ? limit : -limit;
                break;
            default:
                v[i] = i == 0 ? limit : 0;
                break;
        }
    }
}

// Two values of 16383 still add up within 16 bits, while two of 16384 already force a halving. At
// 1 << 29 the first stage reaches 2^30 at most, which still fits 32 bits.
constexpr std::int32_t kLimits[] = {1, 127, 511, 16383, 16384, 32767, 100000, 1 << 24, 1 << 29};

TEST(Ymel2TransformExact, FftMatchesTheModel) {
    std::mt19937 random(21);
    for (const std::int32_t limit : kLimits) {
        for (int trial = 0; trial < 60; ++trial) {
            std::int32_t re[kFftPoints];
            std::int32_t im[kFftPoints];
            Fill(random, re, kFftPoints, limit);
            Fill(random, im, kFftPoints, limit);
            // Both FFTs work in place, so the model needs its own copy taken before the first
            // call.
            std::int32_t mre[kFftPoints];
            std::int32_t mim[kFftPoints];
            std::copy(re, re + kFftPoints, mre);
            std::copy(im, im + kFftPoints, mim);
            ASSERT_EQ(Fft128(re, im), ModelFft(mre, mim)) << limit;
            ASSERT_TRUE(std::equal(re, re + kFftPoints, mre)) << limit;
            ASSERT_TRUE(std::equal(im, im + kFftPoints, mim)) << limit;
        }
    }
}

TEST(Ymel2TransformExact, ForwardMdctMatchesTheModel) {
    std::mt19937 random(22);
    // Samples as the encoder gives them: 16-bit at most, after its input shift 511 or less.
    for (const std::int32_t limit : {1, 2, 100, 511, 8191, 16383, 16384, 32767}) {
        for (int trial = 0; trial < 60; ++trial) {
            std::int32_t x[kBlockSamples];
            Fill(random, x, kBlockSamples, limit);
            std::int32_t got[kCoefficients];
            std::int32_t want[kCoefficients];
            ASSERT_EQ(ForwardMdct(x, got), ModelForward(x, want)) << limit;
            ASSERT_TRUE(std::equal(got, got + kCoefficients, want)) << limit;
        }
    }
}

TEST(Ymel2TransformExact, InverseMdctMatchesTheModel) {
    std::mt19937 random(23);
    // Coefficients as the decoder gives them: below 2^15 in magnitude.
    for (const std::int32_t limit : {1, 50, 1000, 16256, 24384, 32767}) {
        for (int trial = 0; trial < 60; ++trial) {
            std::int32_t X[kCoefficients];
            Fill(random, X, kCoefficients, limit);
            std::int32_t got[kBlockSamples];
            std::int32_t want[kBlockSamples];
            // The exponent must agree as well as the samples, because equal samples with different
            // exponents mean different loudness.
            ASSERT_EQ(InverseMdct(X, got), ModelInverse(X, want)) << limit;
            ASSERT_TRUE(std::equal(got, got + kBlockSamples, want)) << limit;
        }
    }
}

}  // namespace
}  // namespace ymel2
