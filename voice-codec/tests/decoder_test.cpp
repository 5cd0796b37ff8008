#include "decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codec_status.h"
#include "packet_builder.h"
#include "tables.h"

namespace ymel2 {
namespace {

using test::BuildPacket;
using test::FrameWithLevels;

// Reference packets computed independently from the packet format: silence (step index 1, no
// position coded), and position 2 coded with level index 22 (127) in every subframe at step
// index 0.
const std::vector<std::uint8_t> kSilentPacket = {0x1C, 0x04, 0x92, 0x49, 0x24,
                                                 0x00, 0x00, 0x00, 0x00};
const std::vector<std::uint8_t> kPosition2Packet = {0xE7, 0x02, 0x49, 0x24, 0x92, 0x00,
                                                    0x63, 0x2F, 0xE0, 0x26, 0x00};

TEST(Ymel2Decoder, CheckByteIsFoldedXmodemCrc) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // CRC-16/XMODEM of "123456789" is 0x31C3.
    EXPECT_EQ(PacketCheckByte(0, digits, sizeof digits), 0x31 ^ 0xC3);
    EXPECT_EQ(PacketCheckByte(0, digits, 0), 0);
}

TEST(Ymel2Decoder, DecodesReferencePackets) {
    VoiceDecoder decoder;
    std::int16_t out[kSamplesPerPacket];
    ASSERT_EQ(decoder.DecodePacket(kSilentPacket.data(), kSilentPacket.size(), out, 768), 9);
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](std::int16_t v) { return v == 0; }));
    EXPECT_EQ(decoder.Frame().stepIndex, 1);

    ASSERT_EQ(decoder.DecodePacket(kPosition2Packet.data(), kPosition2Packet.size(), out, 768), 11);
    const PacketFrame& frame = decoder.Frame();
    EXPECT_EQ(frame.stepIndex, 0);
    EXPECT_EQ(frame.step, 16384);
    for (int p = 2; p < 208; ++p) {
        EXPECT_EQ(frame.flags[p], p == 2 ? 1 : 0) << p;
    }
    for (int k = 0; k < kSubframes; ++k) {
        EXPECT_EQ(frame.values[k][2], 127);
        std::int32_t coef[kCoefficients];
        DequantisedCoefficients(frame, k, frame.step, coef);
        EXPECT_EQ(coef[2], 16256);  // (127 x 16384) >> 7
        EXPECT_EQ(std::count(std::begin(coef), std::end(coef), 0), kCoefficients - 1);
    }
    EXPECT_TRUE(std::any_of(std::begin(out), std::end(out), [](std::int16_t v) { return v != 0; }));
}

TEST(Ymel2Decoder, BuiltPacketsMatchTheReference) {
    EXPECT_EQ(BuildPacket(FrameWithLevels(1, {})), kSilentPacket);
    EXPECT_EQ(BuildPacket(FrameWithLevels(0, {{2, 22}})), kPosition2Packet);
}

TEST(Ymel2Decoder, RejectsBadCallsAndBadPackets) {
    VoiceDecoder decoder;
    std::int16_t out[kSamplesPerPacket];
    std::fill(std::begin(out), std::end(out), 77);
    EXPECT_EQ(decoder.DecodePacket(kSilentPacket.data(), 0, out, 768), kStatusNoData);
    EXPECT_EQ(decoder.DecodePacket(kSilentPacket.data(), kSilentPacket.size(), out, 767),
              kStatusOutputFull);
    std::vector<std::uint8_t> wrong = kPosition2Packet;
    wrong[0] ^= 0x01;
    EXPECT_EQ(decoder.DecodePacket(wrong.data(), wrong.size(), out, 768), kStatusCorrupt);
    EXPECT_TRUE(
        std::all_of(std::begin(out), std::end(out), [](std::int16_t v) { return v == 77; }));
}

// A packet cut anywhere is an error, whatever the bytes behind the cut would have been.
TEST(Ymel2Decoder, TruncatedPacketIsAnError) {
    const std::vector<std::uint8_t> packet =
        BuildPacket(FrameWithLevels(3, {{2, 20}, {5, 1}, {30, 12}, {100, 0}, {150, 8}, {207, 3}}));
    ASSERT_GT(packet.size(), 12u);
    std::int16_t out[kSamplesPerPacket];
    for (std::size_t cut = 1; cut < packet.size(); ++cut) {
        VoiceDecoder decoder;
        EXPECT_EQ(decoder.DecodePacket(packet.data(), cut, out, 768), kStatusCorrupt) << cut;
    }
    VoiceDecoder decoder;
    EXPECT_EQ(decoder.DecodePacket(packet.data(), packet.size(), out, 768),
              static_cast<int>(packet.size()));
}

// Step index 7 (98304) is coded as 24576 with two more bits of gain after the inverse
// transform: four times the output of step index 1 (24576), within the de-emphasis rounding.
TEST(Ymel2Decoder, LargeStepsAreNormalised) {
    const std::vector<std::pair<int, int>> levels = {{3, 13}, {9, 9}, {20, 7}, {40, 5}};
    const std::vector<std::uint8_t> small = BuildPacket(FrameWithLevels(1, levels));
    const std::vector<std::uint8_t> large = BuildPacket(FrameWithLevels(7, levels));
    VoiceDecoder a;
    VoiceDecoder b;
    std::int16_t outSmall[kSamplesPerPacket];
    std::int16_t outLarge[kSamplesPerPacket];
    ASSERT_GT(a.DecodePacket(small.data(), small.size(), outSmall, 768), 0);
    ASSERT_GT(b.DecodePacket(large.data(), large.size(), outLarge, 768), 0);
    EXPECT_EQ(b.Frame().step, 98304);
    int nonzero = 0;
    for (int i = 0; i < kSamplesPerPacket; ++i) {
        EXPECT_LE(std::abs(outLarge[i] - 4 * outSmall[i]), 3) << i;
        nonzero += outSmall[i] != 0;
    }
    EXPECT_GT(nonzero, 100);
}

// A packet without coded positions gives the overlap of the previous packet, then silence.
TEST(Ymel2Decoder, EmptyPacketPlaysOutTheOverlap) {
    const std::vector<std::uint8_t> loud = BuildPacket(FrameWithLevels(2, {{4, 18}, {25, 10}}));
    VoiceDecoder decoder;
    std::int16_t out[kSamplesPerPacket];
    ASSERT_GT(decoder.DecodePacket(loud.data(), loud.size(), out, 768), 0);
    ASSERT_EQ(decoder.DecodePacket(kSilentPacket.data(), kSilentPacket.size(), out, 768), 9);
    EXPECT_TRUE(std::any_of(out, out + 256, [](std::int16_t v) { return v != 0; }));
    // The de-emphasis carries three quarters of the last overlap sample into the next one.
    EXPECT_TRUE(std::all_of(out + 257, out + 768, [](std::int16_t v) { return v == 0; }));
}

}  // namespace
}  // namespace ymel2
