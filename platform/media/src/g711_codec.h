// G.711 mu-law (RTP payload 0) and A-law (payload 8) on librem's tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kuv::media {

[[nodiscard]] bool IsG711PayloadType(int payloadType);
void EncodeG711(int payloadType, const std::int16_t* samples, std::size_t count, std::uint8_t* out);
void DecodeG711(int payloadType, const std::uint8_t* data, std::size_t count, std::int16_t* out);

}  // namespace kuv::media
