// Explicit little-endian loads and stores, independent of the host's byte order.
#pragma once

#include <cstdint>

namespace ymel2 {

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    // The bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as an int, a byte of 0x80 or more shifted
    // by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Bits 24 to 31 of v are dropped; StoreLe32 stores them itself.
inline void StoreLe24(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    StoreLe24(p, v);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace ymel2
