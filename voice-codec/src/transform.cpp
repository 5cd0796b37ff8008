#include "transform.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "fixed_point.h"
#include "tables.h"

namespace ymel2 {

namespace {

bool OutsideInt16(const std::int32_t* re, const std::int32_t* im) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (int i = 0; i < kFftPoints; ++i) {
        low = std::min({low, re[i], im[i]});
        high = std::max({high, re[i], im[i]});
    }
    return low < -32768 || high > 32767;
}

// Rotates every complex value by the MDCT twiddle of its index.
void Twiddle(std::int32_t* re, std::int32_t* im) {
    for (int i = 0; i < kFftPoints; ++i) {
        const std::int32_t c = kTwiddleCos[i];
        const std::int32_t d = kTwiddleSin[i];
        const std::int32_t r = re[i];
        const std::int32_t m = im[i];
        re[i] = SumOfProducts(r, c, m, d) >> 15;
        im[i] = SumOfProducts(m, c, -r, d) >> 15;
    }
}

}  // namespace

int Fft128(std::int32_t* re, std::int32_t* im) {
    for (const BitReversalPair& pair : kBitReversalPairs) {
        std::swap(re[pair.first], re[pair.second]);
        std::swap(im[pair.first], im[pair.second]);
    }
    int halvings = 0;
    for (int a = 1; a < kFftPoints; a <<= 1) {
        const int b = 64 / a;
        for (int p = 0; p < kFftPoints; p += 2 * a) {
            const int q = p + a;
            const std::int32_t tr = re[q];
            const std::int32_t ti = im[q];
            re[q] = re[p] - tr;
            re[p] = re[p] + tr;
            im[q] = im[p] - ti;
            im[p] = im[p] + ti;
        }
        for (int k = 1; k < a; ++k) {
            const std::int32_t cosine = kFftSine[k * b + 32];
            const std::int32_t sine = kFftSine[k * b];
            for (int p = k; p < kFftPoints; p += 2 * a) {
                const int q = p + a;
                const std::int32_t tr = SumOfProducts(re[q], cosine, im[q], sine) >> 15;
                const std::int32_t ti = SumOfProducts(im[q], cosine, -re[q], sine) >> 15;
                re[q] = re[p] - tr;
                re[p] = re[p] + tr;
                im[q] = im[p] - ti;
                im[p] = im[p] + ti;
            }
        }
        while (OutsideInt16(re, im)) {
            for (int i = 0; i < kFftPoints; ++i) {
                re[i] >>= 1;
                im[i] >>= 1;
            }
            ++halvings;
        }
    }
    return halvings;
}

int ForwardMdct(const std::int32_t* x, std::int32_t* X) {
    std::int64_t largest = 0;
    for (int n = 0; n < kBlockSamples; ++n) {
        largest = std::max(largest, std::abs(static_cast<std::int64_t>(x[n])));
    }
    // Scale the block up so that its largest sample reaches at least 16384.
    int s = 0;
    while (s < 15 && (largest << s) < 16384) {
        ++s;
    }

    std::int32_t u[kBlockSamples];
    for (int n = 0; n < 128; ++n) {
        u[n] = Product((0 - x[n + 384]) << s, kWindow[n + 384]) >> 15;
    }
    for (int n = 128; n < kBlockSamples; ++n) {
        u[n] = Product(x[n - 128] << s, kWindow[n - 128]) >> 15;
    }

    std::int32_t re[kFftPoints];
    std::int32_t im[kFftPoints];
    for (int i = 0; i < kFftPoints; ++i) {
        re[i] = u[2 * i] - u[511 - 2 * i];
        im[i] = u[255 - 2 * i] - u[256 + 2 * i];
    }
    Twiddle(re, im);
    const int h = Fft128(re, im);
    Twiddle(re, im);

    for (int i = 0; i < kFftPoints; ++i) {
        X[2 * i] = re[i];
        X[2 * i + 1] = -im[127 - i];
    }
    return h - s;
}

int InverseMdct(const std::int32_t* X, std::int32_t* y) {
    std::int32_t z[2 * kFftPoints];
    std::int32_t* re = z;
    std::int32_t* im = z + kFftPoints;
    for (int i = 0; i < kFftPoints; ++i) {
        const std::int32_t a = X[2 * i];
        const std::int32_t b = X[255 - 2 * i];
        const std::int32_t c = kTwiddleCos[i];
        const std::int32_t d = kTwiddleSin[i];
        re[i] = SumOfProducts(a, c, b, d) >> 15;
        im[i] = SumOfProducts(b, c, -a, d) >> 15;
    }
    const int h = Fft128(re, im);
    Twiddle(re, im);

    // z is now re[0..127] followed by im[0..127]; unfold it into the windowed block.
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
