// Integer helpers of the fixed-point transform. Products and their sums are taken modulo 2^32,
// as 32-bit hardware does; the value ranges of the codec keep them from wrapping in practice.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ymel2 {

// (a x b + c x d) in 32-bit arithmetic: unsigned, so that wrapping is defined, which gives the
// low 32 bits of the exact result.
inline std::int32_t SumOfProducts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    return static_cast<std::int32_t>(u(a) * u(b) + u(c) * u(d));
}

inline std::int32_t Product(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Limits a sample to the symmetric 16-bit range -32767 .. 32767.
inline std::int32_t LimitSample(std::int32_t v) {
    return std::clamp(v, -32767, 32767);
}

}  // namespace ymel2
