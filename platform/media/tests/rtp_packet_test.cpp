/*
 * Checks the RTP header parser against packets built byte by byte, then the header writer against
 * the parser. Each table row goes through one parse, which must either refuse the packet or find
 * the payload at the given offset and size. Header builds all rows but the one that is too short,
 * and the field values it writes are the ones the test expects back, so the two must change
 * together.
 */
#include "rtp_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace kuv::media {
namespace {

// The offset and size are in bytes and count only for valid rows; refused rows leave them at 0.
struct PacketCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool valid;
    std::size_t payloadOffset = 0;
    std::size_t payloadSize = 0;
};

void PrintTo(const PacketCase& c, std::ostream* os) {
    *os << c.name;
}

// The first byte holds the version in its top two bits, then the padding flag 0x20, the extension
// flag 0x10 and the CSRC count in the low four. Whatever those flags announce must be supplied in
// rest.
std::vector<std::uint8_t> Header(std::uint8_t first, std::vector<std::uint8_t> rest) {
    std::vector<std::uint8_t> bytes{first, 0x08, 0x12, 0x34, 0, 0, 0, 160, 0xAA, 0xBB, 0xCC, 0xDD};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

class media_RtpParse : public ::testing::TestWithParam<PacketCase> {};

TEST_P(media_RtpParse, FindsThePayloadOrRefuses) {
    const PacketCase& c = GetParam();
    RtpHeader header;
    const std::uint8_t* payload = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(ParseRtpPacket(c.bytes.data(), c.bytes.size(), &header, &payload, &size), c.valid);
    if (!c.valid) return;
    // The payload is a pointer into the packet itself, not a copy, so it is valid only as long as
    // the packet's bytes are.
    EXPECT_EQ(payload - c.bytes.data(), static_cast<std::ptrdiff_t>(c.payloadOffset));
    EXPECT_EQ(size, c.payloadSize);
    EXPECT_EQ(header.payloadType, 8);
    EXPECT_EQ(header.sequence, 0x1234);
    EXPECT_EQ(header.timestamp, 160u);
    EXPECT_EQ(header.ssrc, 0xAABBCCDDu);
}

// Offsets by example: two CSRCs give 12 + 2 * 4 = 20; an extension of one word gives 12 + 4 + 4 =
// 20. The last padding byte counts itself, so 2 takes two of the four bytes, while 0 or more than
// there is gets the packet refused.
INSTANTIATE_TEST_SUITE_P(
    media_Table, media_RtpParse,
    ::testing::Values(PacketCase{"plain", Header(0x80, {1, 2, 3}), true, 12, 3},
                      PacketCase{"emptyPayload", Header(0x80, {}), true, 12, 0},
                      PacketCase{"twoCsrc", Header(0x82, {0, 0, 0, 1, 0, 0, 0, 2, 9}), true, 20, 1},
                      PacketCase{"csrcPastEnd", Header(0x83, {0, 0, 0, 1}), false},
                      PacketCase{"extension", Header(0x90, {0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 7, 7}),
                                 true, 20, 2},
                      PacketCase{"extensionPastEnd", Header(0x90, {0xBE, 0xDE, 0, 9, 1, 2}), false},
                      PacketCase{"extensionHeaderCut", Header(0x90, {0xBE}), false},
                      PacketCase{"padding", Header(0xA0, {5, 6, 0, 2}), true, 12, 2},
                      PacketCase{"paddingZero", Header(0xA0, {5, 0}), false},
                      PacketCase{"paddingPastPayload", Header(0xA0, {5, 9}), false},
                      PacketCase{"version1", Header(0x40, {1}), false},
                      PacketCase{"short", std::vector<std::uint8_t>{0x80, 0, 0, 1}, false}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return info.param.name; });

TEST(media_RtpParse, WrittenHeaderReadsBack) {
    RtpHeader header;
    header.marker = true;
    header.payloadType = 96;
    header.sequence = 65535;
    header.timestamp = 0xFFFFFF00u;
    header.ssrc = 42;
    std::uint8_t bytes[kRtpHeaderSize];
    WriteRtpHeader(header, bytes);
    RtpHeader back;
    const std::uint8_t* payload = nullptr;
    // Not 0, so that the 0 expected below must have come from the parser.
    std::size_t size = 1;
    ASSERT_TRUE(ParseRtpPacket(bytes, sizeof bytes, &back, &payload, &size));
    EXPECT_TRUE(back.marker);
    EXPECT_EQ(back.payloadType, 96);
    EXPECT_EQ(back.sequence, 65535);
    EXPECT_EQ(back.timestamp, 0xFFFFFF00u);
    EXPECT_EQ(back.ssrc, 42u);
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace kuv::media
