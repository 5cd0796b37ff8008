#include "transform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "fixed_point.h"
#include "tables.h"

namespace ymel2 {

namespace {

// x for x >= 0 and -x - 1 below: a value fits in 16 bits exactly when its folded magnitude is
// below 2^15, and halving a value halves its folded magnitude (both round towards minus
// infinity). The OR of folded magnitudes has the highest bit of the largest of them.
inline std::uint32_t Folded(std::int32_t x) {
    return static_cast<std::uint32_t>(x ^ (x >> 31));
}

// The halvings after which every value of a set fits in 16 bits, from the OR of their folded
// magnitudes: the same count as halving all of them until none lies outside.
inline int HalvingsFor(std::uint32_t folded) {
    return std::max(0, static_cast<int>(std::bit_width(folded)) - 15);
}

// The index i with its seven bits reversed.
constexpr std::array<std::uint8_t, kFftPoints> kBitReversed = [] {
    std::array<std::uint8_t, kFftPoints> table{};
    for (int i = 0; i < kFftPoints; ++i) {
        int j = 0;
        for (int bit = 0; bit < 7; ++bit) {
            j |= ((i >> bit) & 1) << (6 - bit);
        }
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(j);
    }
    return table;
}();

// One radix-2 stage of span kSpan over z (128 real parts, then 128 imaginary parts) held in
// bit-reversed order, reading every value shifted right by `shift`. Returns the OR of the
// folded magnitudes of its results.
template <int kSpan>
std::uint32_t FftStage(std::int32_t* z, int shift) {
    std::int32_t* re = z;
    std::int32_t* im = z + kFftPoints;
    std::uint32_t folded = 0;
    for (int g = 0; g < kFftPoints; g += 2 * kSpan) {
        for (int k = 0; k < kSpan; ++k) {
            const int p = g + k;
            const int q = p + kSpan;
            const std::int32_t rp = re[p] >> shift;
            const std::int32_t ip = im[p] >> shift;
            std::int32_t tr = re[q] >> shift;
            std::int32_t ti = im[q] >> shift;
            if (k != 0) {  // the first butterfly of a group has no rotation
                const std::int32_t cosine = kFftStageRotations.cosine[kSpan + k];
                const std::int32_t sine = kFftStageRotations.sine[kSpan + k];
                const std::int32_t r = tr;
                tr = SumOfProducts(r, cosine, ti, sine) >> 15;
                ti = SumOfProducts(ti, cosine, -r, sine) >> 15;
            }
            const std::int32_t sumRe = rp + tr;
            const std::int32_t sumIm = ip + ti;
            const std::int32_t differenceRe = rp - tr;
            const std::int32_t differenceIm = ip - ti;
            re[p] = sumRe;
            im[p] = sumIm;
            re[q] = differenceRe;
            im[q] = differenceIm;
            folded |= Folded(sumRe) | Folded(sumIm) | Folded(differenceRe) | Folded(differenceIm);
        }
    }
    return folded;
}

// One stage of span kSpan (1 to 64) over z held in natural order (element i holds the value
// that bit-reversed order puts at position reverse(i)). The butterfly partners of the stage lie
// 64 / kSpan apart there, and each block of 128 / kSpan elements shares one rotation (k = the
// block number with its bits reversed), so the inner loops run over contiguous elements.
template <int kSpan>
std::uint32_t FftStageNatural(std::int32_t* z, int shift) {
    constexpr int kHalf = 64 / kSpan;
    constexpr int kBits = std::countr_zero(static_cast<unsigned>(kSpan));
    std::int32_t* re = z;
    std::int32_t* im = z + kFftPoints;
    std::uint32_t folded = 0;
    for (int block = 0; block < kSpan; ++block) {
        const int k = kBits == 0 ? 0 : kBitReversed[static_cast<std::size_t>(block)] >> (7 - kBits);
        const int first = block * 2 * kHalf;
        const std::int32_t cosine = kFftStageRotations.cosine[kSpan + k];
        const std::int32_t sine = kFftStageRotations.sine[kSpan + k];
        for (int p = first; p < first + kHalf; ++p) {
            const int q = p + kHalf;
            const std::int32_t rp = re[p] >> shift;
            const std::int32_t ip = im[p] >> shift;
            std::int32_t tr = re[q] >> shift;
            std::int32_t ti = im[q] >> shift;
            if (k != 0) {  // the first block has no rotation
                const std::int32_t r = tr;
                tr = SumOfProducts(r, cosine, ti, sine) >> 15;
                ti = SumOfProducts(ti, cosine, -r, sine) >> 15;
            }
            const std::int32_t sumRe = rp + tr;
            const std::int32_t sumIm = ip + ti;
            const std::int32_t differenceRe = rp - tr;
            const std::int32_t differenceIm = ip - ti;
            re[p] = sumRe;
            im[p] = sumIm;
            re[q] = differenceRe;
            im[q] = differenceIm;
            folded |= Folded(sumRe) | Folded(sumIm) | Folded(differenceRe) | Folded(differenceIm);
        }
    }
    return folded;
}

// The seven FFT stages on z (real parts, then imaginary parts) in natural order. The values of
// a stage are halved until they fit in 16 bits; instead of a pass of its own, each stage reads
// the values of the one before shifted right by that stage's halvings. The halvings of the last
// stage are left to the caller in `pending`. Returns all halvings.
//
// The early stages, whose partners lie far apart, run on natural order; then the values are
// brought into bit-reversed order, where the partners of the late stages lie in contiguous
// runs. The result is in natural order of the transform.
int FftStages(std::int32_t* z, int& pending) {
    int halvings = 0;
    int shift = 0;
    auto stage = [&](std::uint32_t folded) {
        shift = HalvingsFor(folded);
        halvings += shift;
    };
    stage(FftStageNatural<1>(z, shift));
    stage(FftStageNatural<2>(z, shift));
    stage(FftStageNatural<4>(z, shift));
    stage(FftStageNatural<8>(z, shift));
    for (const BitReversalPair& pair : kBitReversalPairs) {
        std::swap(z[pair.first], z[pair.second]);
        std::swap(z[kFftPoints + pair.first], z[kFftPoints + pair.second]);
    }
    stage(FftStage<16>(z, shift));
    stage(FftStage<32>(z, shift));
    stage(FftStage<64>(z, shift));
    pending = shift;
    return halvings;
}

// Rotates every complex value, first shifted right by `shift`, by the MDCT twiddle of its
// index.
void Twiddle(const std::int32_t* re, const std::int32_t* im, int shift, std::int32_t* outRe,
             std::int32_t* outIm) {
    for (int i = 0; i < kFftPoints; ++i) {
        const std::int32_t c = kTwiddleCos[i];
        const std::int32_t d = kTwiddleSin[i];
        const std::int32_t r = re[i] >> shift;
        const std::int32_t m = im[i] >> shift;
        outRe[i] = SumOfProducts(r, c, m, d) >> 15;
        outIm[i] = SumOfProducts(m, c, -r, d) >> 15;
    }
}

}  // namespace

int Fft128(std::int32_t* re, std::int32_t* im) {
    std::int32_t z[2 * kFftPoints];
    std::copy(re, re + kFftPoints, z);
    std::copy(im, im + kFftPoints, z + kFftPoints);
    int pending = 0;
    const int halvings = FftStages(z, pending);
    for (int i = 0; i < kFftPoints; ++i) {
        re[i] = z[i] >> pending;
        im[i] = z[kFftPoints + i] >> pending;
    }
    return halvings;
}

int ForwardMdct(const std::int32_t* x, std::int32_t* X) {
    // Scale the block up so that its largest sample reaches at least 16384 (at most 15 times):
    // the OR of the magnitudes has the bit width of the largest.
    std::uint32_t magnitudes = 0;
    for (int n = 0; n < kBlockSamples; ++n) {
        const std::uint32_t v = static_cast<std::uint32_t>(x[n]);
        magnitudes |= x[n] < 0 ? 0u - v : v;
    }
    const int s = std::max(0, 15 - static_cast<int>(std::bit_width(magnitudes)));

    // Rotate and window: u[n] = -x[n + 384] w[n + 384] for n < 128, x[n - 128] w[n - 128] from
    // there on. With a shift, the shifted samples fit in 16 bits (the largest is below 32768),
    // which lets the products be taken from 16-bit operands.
    std::int32_t u[kBlockSamples];
    if (s > 0) {
        auto product = [&](std::int32_t v, int n) {
            return (static_cast<std::int16_t>(v << s) * static_cast<std::int32_t>(kWindow[n])) >>
                   15;
        };
        for (int n = 0; n < 128; ++n) {
            u[n] = product(0 - x[n + 384], n + 384);
        }
        for (int n = 128; n < kBlockSamples; ++n) {
            u[n] = product(x[n - 128], n - 128);
        }
    } else {
        for (int n = 0; n < 128; ++n) {
            u[n] = Product(0 - x[n + 384], kWindow[n + 384]) >> 15;
        }
        for (int n = 128; n < kBlockSamples; ++n) {
            u[n] = Product(x[n - 128], kWindow[n - 128]) >> 15;
        }
    }
    // Fold into 128 complex values.
    std::int32_t foldRe[kFftPoints];
    std::int32_t foldIm[kFftPoints];
    for (int i = 0; i < kFftPoints; ++i) {
        foldRe[i] = u[2 * i] - u[511 - 2 * i];
        foldIm[i] = u[255 - 2 * i] - u[256 + 2 * i];
    }

    std::int32_t z[2 * kFftPoints];
    Twiddle(foldRe, foldIm, 0, z, z + kFftPoints);
    int pending = 0;
    const int h = FftStages(z, pending);
    Twiddle(z, z + kFftPoints, pending, foldRe, foldIm);

    for (int i = 0; i < kFftPoints; ++i) {
        X[2 * i] = foldRe[i];
        X[2 * i + 1] = -foldIm[127 - i];
    }
    return h - s;
}

int InverseMdct(const std::int32_t* X, std::int32_t* y) {
    std::int32_t inRe[kFftPoints];
    std::int32_t inIm[kFftPoints];
    for (int i = 0; i < kFftPoints; ++i) {
        inRe[i] = X[2 * i];
        inIm[i] = X[255 - 2 * i];
    }
    std::int32_t spectrum[2 * kFftPoints];
    Twiddle(inRe, inIm, 0, spectrum, spectrum + kFftPoints);
    int pending = 0;
    const int h = FftStages(spectrum, pending);

    // z is the real parts followed by the imaginary parts; unfold it into the windowed block.
    std::int32_t z[2 * kFftPoints];
    Twiddle(spectrum, spectrum + kFftPoints, pending, z, z + kFftPoints);
    for (int j = 0; j < 192; ++j) {
        y[2 * j] = Product(kWindow[2 * j], z[64 + j]) >> 22;
        y[2 * j + 1] = (0 - Product(kWindow[2 * j + 1], z[191 - j])) >> 22;
    }
    for (int k = 0; k < 64; ++k) {
        y[384 + 2 * k] = (0 - Product(kWindow[384 + 2 * k], z[k])) >> 22;
        y[385 + 2 * k] = Product(kWindow[385 + 2 * k], z[255 - k]) >> 22;
    }
    return h;
}

void OverlapAdd(const std::int16_t* y16, std::int16_t* overlap, std::int16_t* out) {
    for (int i = 0; i < kCoefficients; ++i) {
        out[i] = static_cast<std::int16_t>(LimitSample(overlap[i] + y16[i]));
        overlap[i] = y16[kCoefficients + i];
    }
}

void ClearOverlap(std::int16_t* overlap) {
    std::fill(overlap, overlap + kCoefficients, 0);
}

}  // namespace ymel2
