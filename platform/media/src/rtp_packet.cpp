/*
 * Converts between RtpHeader and the network byte order of RTP, one byte at a time, so host
 * endianness and alignment do not matter. Parsing moves an offset past the fixed header, CSRC list
 * and extension, then cuts the padding off the end. Each length is compared with the bytes that
 * remain before it is used, and the results are written once every check has passed.
 */
#include "rtp_packet.h"

namespace kuv::media {
namespace {

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

void WriteRtpHeader(const RtpHeader& header, std::uint8_t out[kRtpHeaderSize]) {
    out[0] = 0x80;
    // The mask keeps a payload type above 127 from setting the marker bit.
    out[1] = static_cast<std::uint8_t>((header.marker ? 0x80 : 0) | (header.payloadType & 0x7f));
    Put16(out + 2, header.sequence);
    Put32(out + 4, header.timestamp);
    Put32(out + 8, header.ssrc);
}

bool ParseRtpPacket(const std::uint8_t* data, std::size_t size, RtpHeader* header,
                    const std::uint8_t** payload, std::size_t* payloadSize) {
    if (data == nullptr || size < kRtpHeaderSize) return false;
    if ((data[0] >> 6) != 2) return false;
    const bool padding = (data[0] & 0x20) != 0;
    const bool extension = (data[0] & 0x10) != 0;
    const std::size_t csrcCount = data[0] & 0x0f;
    std::size_t offset = kRtpHeaderSize + 4 * csrcCount;
    if (offset > size) return false;
    if (extension) {
        if (size - offset < 4) return false;
        // Counts 32-bit words after the extension's own 4 bytes: a value of 2 skips 4 + 8 = 12
        // bytes.
        const std::size_t words = Get16(data + offset + 2);
        offset += 4;
        if (words * 4 > size - offset) return false;
        offset += words * 4;
    }
    std::size_t end = size;
    if (padding) {
        // The padding count includes its own byte, so 0 is malformed.
        const std::size_t pad = data[size - 1];
        if (pad == 0 || pad > end - offset) return false;
        end -= pad;
    }
    header->marker = (data[1] & 0x80) != 0;
    header->payloadType = data[1] & 0x7f;
    header->sequence = Get16(data + 2);
    header->timestamp = Get32(data + 4);
    header->ssrc = Get32(data + 8);
    *payload = data + offset;
    *payloadSize = end - offset;
    return true;
}

}  // namespace kuv::media
