// Fixed-point sine-windowed MDCT of 512 samples into 256 coefficients, through a 128-point
// complex FFT with block floating point, and its inverse with a 50 % overlap-add.
#pragma once

#include <cstdint>

namespace ymel2 {

inline constexpr int kBlockSamples = 512;
inline constexpr int kCoefficients = 256;
inline constexpr int kFftPoints = 128;

// In-place forward FFT, decimation in time. After every stage all values are halved until they
// fit in 16 bits; returns the number of halvings.
int Fft128(std::int32_t* re, std::int32_t* im);

// Maps x[512] to X[256] and returns the block exponent e: the coefficients are X x 2^e.
int ForwardMdct(const std::int32_t* x, std::int32_t* X);

// Maps X[256] to y[512] and returns the FFT's halving count, by which y is to be scaled up.
int InverseMdct(const std::int32_t* X, std::int32_t* y);

// Adds the first half of y16 to the overlap and emits 256 samples; keeps the second half.
void OverlapAdd(const std::int16_t* y16, std::int16_t* overlap, std::int16_t* out);
void ClearOverlap(std::int16_t* overlap);

}  // namespace ymel2
