// Integer helpers of the fixed-point transform. Products and their sums are taken modulo 2^32,
// as 32-bit hardware does; the value ranges of the codec keep them from wrapping in practice.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ymel2 {

inline std::int32_t Wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

// (a x b + c x d) in 32-bit arithmetic.
inline std::int32_t SumOfProducts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return Wrap32(static_cast<std::int64_t>(a) * b + static_cast<std::int64_t>(c) * d);
}

inline std::int32_t Product(std::int32_t a, std::int32_t b) {
    return Wrap32(static_cast<std::int64_t>(a) * b);
}

// Limits a sample to the symmetric 16-bit range -32767 .. 32767.
inline std::int32_t LimitSample(std::int32_t v) {
    return std::clamp(v, -32767, 32767);
}

}  // namespace ymel2
