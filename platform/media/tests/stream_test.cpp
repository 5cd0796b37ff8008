// An engine streaming to a raw UDP peer: packet shape, timestamps per frame
// length, the TOS byte on the wire, and what the engine accepts back.
#include <gtest/gtest.h>

#include <thread>

#include "audio_check.h"
#include "media/engine.h"
#include "rtp_packet.h"

namespace kuv::media {
namespace {

using std::chrono::milliseconds;
using testing::RawPeer;

// Loopback addresses; engine and peer have one each, so a packet's source tells them apart.
constexpr const char* kEngineHost = "127.0.0.52";
constexpr const char* kPeerHost = "127.0.0.53";

SoundDevices NullDevices() {
    return {"null", "null", false};
}

// The size says how many bytes of the value count. With 1, that is the first byte in memory, the
// low one on a little-endian machine.
int SetInt(Engine& engine, int option, std::int32_t value, int size) {
    return engine.SetOption(option, &value, &size);
}

// The step is the samples per packet, 8 for each millisecond, and with G.711 also the payload size
// in bytes: 30 ms gives 240 of both.
struct FrameCase {
    int frameMs;
    std::uint32_t step;
    int payloadType;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.frameMs << " ms";
}

class media_RtpTimestamps : public ::testing::TestWithParam<FrameCase> {};

// The first packet sets the base, since sequence and timestamp may start anywhere; the later ones
// are checked as distances from it.
TEST_P(media_RtpTimestamps, StepBySamplesPerPacket) {
    const FrameCase c = GetParam();
    Engine engine(NullDevices());
    ASSERT_EQ(engine.Initialize(nullptr, nullptr), NSKENG_OK);
    // The frame length is set before the channel is prepared and started, so that its first packet
    // already has it.
    ASSERT_EQ(SetInt(engine, NSKENG_OPTION_FRAME_LENGTH, c.frameMs, 4), NSKENG_OK);
    RawPeer peer(kPeerHost);
    const int channel = engine.Prepare(-1, -1, kEngineHost, 0, 0);
    ASSERT_GT(channel, 0);
    ASSERT_EQ(engine.Start(channel, c.payloadType, kPeerHost, peer.Port()), NSKENG_OK);

    const auto packets = peer.Receive(8, milliseconds(3000));
    ASSERT_EQ(packets.size(), 8u);
    RtpHeader first;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        RtpHeader header;
        const std::uint8_t* payload = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(ParseRtpPacket(packets[i].bytes.data(), packets[i].bytes.size(), &header,
                                   &payload, &size));
        EXPECT_EQ(header.payloadType, c.payloadType);
        EXPECT_EQ(size, c.step) << "one frame of G.711 is one byte per sample";
        if (i == 0) {
            first = header;
            EXPECT_TRUE(header.marker) << "the first packet of a stream is marked";
            continue;
        }
        EXPECT_FALSE(header.marker);
        EXPECT_EQ(header.ssrc, first.ssrc);
        // Cut to 16 bits so that a wrap from 65535 to 0 among the eight packets still counts as
        // one step.
        EXPECT_EQ(static_cast<std::uint16_t>(header.sequence - first.sequence), i);
        EXPECT_EQ(header.timestamp - first.timestamp, c.step * i);
    }
    ChannelStats stats;
    ASSERT_EQ(engine.GetStats(channel, &stats), NSKENG_OK);
    EXPECT_EQ(stats.samplesPerPacket, c.step);
    // At least, not exactly, because the engine goes on sending while the test checks what it
    // received.
    EXPECT_GE(stats.packetsSent, 8u);
}

INSTANTIATE_TEST_SUITE_P(media_Table, media_RtpTimestamps,
                         ::testing::Values(FrameCase{20, 160, 0}, FrameCase{30, 240, 8},
                                           FrameCase{10, 80, 0}, FrameCase{40, 320, 8}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             // Built from the frame length alone, so a second row with the same
                             // length would give a duplicate name, which gtest refuses.
                             return std::to_string(info.param.frameMs) + "ms";
                         });

TEST(media_Rtp, TosByteIsOnTheWire) {
    Engine engine(NullDevices());
    ASSERT_EQ(engine.Initialize(nullptr, nullptr), NSKENG_OK);
    ASSERT_EQ(SetInt(engine, NSKENG_OPTION_TOS, 0xB8, 1), NSKENG_OK);
    RawPeer peer(kPeerHost);
    const int channel = engine.Prepare(-1, -1, kEngineHost, 0, 0);
    ASSERT_GT(channel, 0);
    ASSERT_EQ(engine.Start(channel, 0, kPeerHost, peer.Port()), NSKENG_OK);
    auto packets = peer.Receive(2, milliseconds(2000));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].tos, 0xB8);

    // A changed option reaches a running channel when it is started again.
    ASSERT_EQ(SetInt(engine, NSKENG_OPTION_TOS, 0x28, 1), NSKENG_OK);
    // The same channel is started again without a Stop in between.
    ASSERT_EQ(engine.Start(channel, 0, kPeerHost, peer.Port()), NSKENG_OK);
    // Thrown away: packets sent with the old TOS byte may still be waiting in the peer's socket,
    // and only the one after these three is judged.
    peer.Receive(3, milliseconds(2000));
    packets = peer.Receive(1, milliseconds(2000));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].tos, 0x28);
    std::uint8_t tos = 0;
    int size = 1;
    EXPECT_EQ(engine.GetOption(NSKENG_OPTION_TOS, &tos, &size), NSKENG_OK);
    EXPECT_EQ(tos, 0x28);
}

// A well-formed packet with 160 bytes of payload, 20 ms of G.711. The timestamp follows from the
// sequence number (10 gives 1600), and leaving out the SSRC makes it part of one and the same
// stream.
std::vector<std::uint8_t> AudioPacket(std::uint16_t sequence, int payloadType,
                                      std::uint32_t ssrc = 0x1234) {
    std::vector<std::uint8_t> packet(kRtpHeaderSize + 160, 0xFF);
    RtpHeader header;
    header.payloadType = static_cast<std::uint8_t>(payloadType);
    header.sequence = sequence;
    header.timestamp = sequence * 160u;
    header.ssrc = ssrc;
    WriteRtpHeader(header, packet.data());
    return packet;
}

// Waits until the channel has counted `count` packets, received or dropped.
ChannelStats WaitForPackets(Engine& engine, int channel, std::uint64_t count) {
    ChannelStats stats;
    // Gives up after about 2 s and returns the last counts, so a missing packet shows up in the
    // caller's comparison rather than as a hang.
    for (int i = 0; i < 200; ++i) {
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(engine.GetStats(channel, &stats), NSKENG_OK);
        if (stats.packetsReceived + stats.packetsDropped >= count) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return stats;
}

TEST(media_Rtp, AcceptsOnlyWellFormedPacketsOfOneStream) {
    Engine engine(NullDevices());
    ASSERT_EQ(engine.Initialize(nullptr, nullptr), NSKENG_OK);
    RawPeer peer(kPeerHost);
    RawPeer stranger("127.0.0.54");
    const int channel = engine.Prepare(-1, -1, kEngineHost, 0, 0);
    ASSERT_GT(channel, 0);
    unsigned short port = 0;
    // The port is known from Prepare on, so it can be read before the channel starts.
    ASSERT_EQ(engine.GetLocalAddress(channel, nullptr, 0, &port), NSKENG_OK);
    ASSERT_EQ(engine.Start(channel, 0, kPeerHost, peer.Port()), NSKENG_OK);

    // The five good packets; being first, they also settle which stream the channel follows.
    for (std::uint16_t s = 0; s < 5; ++s) peer.SendTo(AudioPacket(s, 0), kEngineHost, port);
    peer.SendTo(AudioPacket(3, 0), kEngineHost, port);              // duplicate
    stranger.SendTo(AudioPacket(9, 0, 0x9999), kEngineHost, port);  // another stream
    peer.SendTo(AudioPacket(10, 31), kEngineHost, port);            // not an audio type here
    peer.SendTo(std::vector<std::uint8_t>{0x80, 0, 1}, kEngineHost, port);  // too short
    std::vector<std::uint8_t> badVersion = AudioPacket(11, 0);
    // Version 1 in the top two bits; the rest of the packet stays well formed, so only the version
    // can get it dropped.
    badVersion[0] = 0x40;
    peer.SendTo(badVersion, kEngineHost, port);
    // Payload type 8 is accepted further down although the channel sends type 0, so it is the
    // missing audio that counts here.
    std::vector<std::uint8_t> empty = AudioPacket(12, 8);
    empty.resize(kRtpHeaderSize);  // no audio in it
    peer.SendTo(empty, kEngineHost, port);

    // Five good packets and six bad ones. Waiting for the sum of both counts makes sure the last
    // bad one has been judged before the numbers are compared.
    ChannelStats stats = WaitForPackets(engine, channel, 11);
    EXPECT_EQ(stats.packetsReceived, 5u);
    EXPECT_EQ(stats.packetsDropped, 6u);

    // Once the first stream has been silent for a while, a new one takes over,
    // from whichever address it comes.
    std::this_thread::sleep_for(milliseconds(1200));
    stranger.SendTo(AudioPacket(100, 8, 0x9999), kEngineHost, port);
    stranger.SendTo(AudioPacket(101, 8, 0x9999), kEngineHost, port);
    // The 11 from before and these two; both must be received, which takes the count from 5 to 7.
    stats = WaitForPackets(engine, channel, 13);
    EXPECT_EQ(stats.packetsReceived, 7u);
}

}  // namespace
}  // namespace kuv::media
