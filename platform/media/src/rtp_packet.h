// RTP fixed header (RFC 3550): building and checking packets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kuv::media {

inline constexpr std::size_t kRtpHeaderSize = 12;

struct RtpHeader {
    bool marker = false;
    std::uint8_t payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
};

// Writes the 12-byte header (version 2, no padding, extension or CSRC).
void WriteRtpHeader(const RtpHeader& header, std::uint8_t out[kRtpHeaderSize]);

// Checks a received packet and finds its payload past any CSRC list and
// header extension, without the padding. False when the packet is malformed.
[[nodiscard]] bool ParseRtpPacket(const std::uint8_t* data, std::size_t size, RtpHeader* header,
                                  const std::uint8_t** payload, std::size_t* payloadSize);

}  // namespace kuv::media
