// DTMF: RFC 4733 telephone events on the wire and between engines, and in-band
// tones found by a DTMF detector in what the far end plays.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "audio_check.h"
#include "media/engine.h"
#include "rtp_packet.h"

namespace kuv::media {
namespace {

using std::chrono::milliseconds;
using namespace kuv::media::testing;

// Loopback addresses, one for each engine, so the media of these tests stays on the host.
constexpr const char* kHostA = "127.0.0.57";
constexpr const char* kHostB = "127.0.0.58";

// Two engines that send to each other. Connect must have run before channelA and channelB name
// real channels; until then both are 0, which no prepared channel may be.
struct Pair {
    Engine a;
    Engine b;
    int channelA = 0;
    int channelB = 0;

    Pair(SoundDevices devicesA, SoundDevices devicesB) : a(devicesA), b(devicesB) {}

    // Returns void because the ASSERT macros of gtest need that. The callback goes to b alone, so
    // a test that plays digits into a hears only what b reports.
    void Connect(NskEngEventCallback callback, void* context) {
        ASSERT_EQ(a.Initialize(nullptr, nullptr), NSKENG_OK);
        ASSERT_EQ(b.Initialize(callback, context), NSKENG_OK);
        // Both channels are prepared before either is started: each Start needs the other side's
        // port, and that port is known only once Prepare has run and GetLocalAddress has read it
        // back.
        channelA = a.Prepare(-1, -1, kHostA, 0, 0);
        channelB = b.Prepare(-1, -1, kHostB, 0, 0);
        ASSERT_GT(channelA, 0);
        ASSERT_GT(channelB, 0);
        unsigned short portA = 0;
        unsigned short portB = 0;
        ASSERT_EQ(a.GetLocalAddress(channelA, nullptr, 0, &portA), NSKENG_OK);
        ASSERT_EQ(b.GetLocalAddress(channelB, nullptr, 0, &portB), NSKENG_OK);
        ASSERT_EQ(a.Start(channelA, 0, kHostB, portB), NSKENG_OK);
        ASSERT_EQ(b.Start(channelB, 0, kHostA, portA), NSKENG_OK);
    }
};

// One row of the table: the payload type the events must carry and the frame length, which sets
// the timestamp step (20 ms is 160 samples at 8 kHz, 30 ms is 240).
struct EventCase {
    const char* name;
    int payloadType;
    int frameMs;
};

// gtest finds this by argument lookup and prints the name in failures instead of the raw bytes of
// the struct.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class media_Rfc4733 : public ::testing::TestWithParam<EventCase> {};

// Walks the received packets as a small state machine: audio may appear only between events, and
// an event runs from its marked first packet to its third end packet.
TEST_P(media_Rfc4733, EventsOnTheWire) {
    const EventCase c = GetParam();
    Engine engine({"null", "null", false});
    ASSERT_EQ(engine.Initialize(nullptr, nullptr), NSKENG_OK);
    std::int32_t frame = c.frameMs;
    int size = 4;
    ASSERT_EQ(engine.SetOption(NSKENG_OPTION_FRAME_LENGTH, &frame, &size), NSKENG_OK);
    RawPeer peer(kHostB);
    const int channel = engine.Prepare(-1, -1, kHostA, 0, 0);
    ASSERT_GT(channel, 0);
    ASSERT_EQ(engine.Start(channel, 0, kHostB, peer.Port()), NSKENG_OK);
    ASSERT_EQ(engine.SetDtmfMode(channel, NSKENG_DTMF_RFC4733, c.payloadType), NSKENG_OK);
    ASSERT_EQ(engine.PutDtmf(channel, '1'), NSKENG_OK);
    // Put while the first digit is still to be sent, so the two events must come out one after the
    // other and in this order.
    ASSERT_EQ(engine.PutDtmf(channel, '#'), NSKENG_OK);

    // Each event lasts at least 9 periods and ends with 3 end packets.
    const auto packets = peer.Receive(36, milliseconds(5000));
    // 36 packets take 720 ms at 20 ms a packet and 1080 ms at 30 ms, well inside the wait.
    ASSERT_EQ(packets.size(), 36u);
    const std::uint32_t step = static_cast<std::uint32_t>(c.frameMs) * 8;
    RtpHeader first;
    std::vector<int> events;
    std::uint32_t eventTimestamp = 0;
    std::uint16_t lastDuration = 0;
    // Starts as true so that the stream may open with audio or directly with an event.
    bool ended = true;
    int endPackets = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        RtpHeader header;
        const std::uint8_t* payload = nullptr;
        std::size_t length = 0;
        ASSERT_TRUE(ParseRtpPacket(packets[i].bytes.data(), packets[i].bytes.size(), &header,
                                   &payload, &length));
        if (i == 0) first = header;
        // The cast keeps the difference right across the 16-bit wrap: from 65534 to 1 is 3
        // packets.
        const std::uint16_t slot = static_cast<std::uint16_t>(header.sequence - first.sequence);
        EXPECT_EQ(slot, i) << "events and audio share one sequence";
        if (header.payloadType == 0) {
            EXPECT_TRUE(ended) << "no audio inside an event";
            // Audio timestamps go on counting through an event: with 20 ms frames, the packet 15
            // places after the first is 2400 later, even if an event filled the places between.
            EXPECT_EQ(header.timestamp - first.timestamp, step * slot);
            continue;
        }
        ASSERT_EQ(header.payloadType, c.payloadType);
        ASSERT_EQ(length, 4u);
        const int event = payload[0];
        // The top bit of the second byte marks the end of the event; the two bytes after it hold
        // the duration in timestamp units, high byte first.
        const bool end = (payload[1] & 0x80) != 0;
        const auto duration = static_cast<std::uint16_t>((payload[2] << 8) | payload[3]);
        if (ended && !end) {
            // A new event: marked, stamped with the time of its first period.
            EXPECT_TRUE(header.marker);
            EXPECT_EQ(header.timestamp - first.timestamp, step * slot);
            eventTimestamp = header.timestamp;
            events.push_back(event);
            ended = false;
            endPackets = 0;
            lastDuration = 0;
        } else {
            EXPECT_FALSE(header.marker);
        }
        // All packets of an event keep the timestamp of its start; only the duration grows. That
        // is why the step check above is made for the first packet alone.
        EXPECT_EQ(header.timestamp, eventTimestamp);
        EXPECT_GE(duration, lastDuration);
        lastDuration = duration;
        if (end) {
            ++endPackets;
            if (endPackets == 3) {
                ended = true;
                // 9 * 160 = 1440 units at 20 ms, 9 * 240 = 2160 at 30 ms.
                EXPECT_GE(duration, 9 * step) << "an event lasts at least nine periods";
            }
        }
    }
    // Event codes 0 to 9 are the digits, 10 is the star, 11 the hash and 12 to 15 are A to D.
    EXPECT_EQ(events, (std::vector<int>{1, 11}));
}

INSTANTIATE_TEST_SUITE_P(media_Table, media_Rfc4733,
                         ::testing::Values(EventCase{"pt96", 96, 20}, EventCase{"pt101", 101, 20},
                                           EventCase{"pt96At30ms", 96, 30}),
                         [](const ::testing::TestParamInfo<EventCase>& info) {
                             // Becomes part of the test's name, so it must be unique in the table
                             // and hold only letters, digits and underscores.
                             return info.param.name;
                         });

// Filled by the callback and read by the test body, both under the mutex.
struct Heard {
    std::mutex mutex;
    std::string digits;
};

TEST(media_Dtmf, TelephoneEventsReachTheOtherEngine) {
    Pair pair({"null", "null", false}, {"null", "null", false});
    Heard heard;
    pair.Connect(
        [](void* context, int event, int value, void*, int) {
            auto* h = static_cast<Heard*>(context);
            std::lock_guard lock(h->mutex);
            if (event == NSKENG_EVENT_DTMF_RECEIVED) h->digits.push_back(static_cast<char>(value));
        },
        &heard);
    ASSERT_EQ(pair.a.SetDtmfMode(pair.channelA, NSKENG_DTMF_RFC4733, 96), NSKENG_OK);
    // These six take in the lowest and highest digit, both symbols and the first and last letter.
    for (char digit : std::string("09*#AD"))
        ASSERT_EQ(pair.a.PutDtmf(pair.channelA, digit), NSKENG_OK);

    ChannelStats stats;
    // Polls for up to 3 s and stops early once six digits are counted; if fewer come, the
    // comparison below shows which ones did.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(pair.b.GetStats(pair.channelB, &stats), NSKENG_OK);
        if (stats.digitsReceived.size() >= 6) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(stats.digitsReceived, "09*#AD");
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.digits, "09*#AD");
}

TEST(media_Dtmf, InbandDigitsAreHeardAtTheOtherEnd) {
    // Declared before the engines, so it is destroyed after them and outlives the one that writes
    // into it.
    TempDir dir;
    Pair pair({"null", "null", false}, {"null", "file:" + dir.File("b-out.wav"), false});
    pair.Connect(nullptr, nullptr);
    ASSERT_EQ(pair.a.SetDtmfMode(pair.channelA, NSKENG_DTMF_INBAND, 96), NSKENG_OK);
    for (char digit : std::string("5*9#"))
        ASSERT_EQ(pair.a.PutDtmf(pair.channelA, digit), NSKENG_OK);
    // Leaves 275 ms for each of the four digits, tone and gap together, including the delay to the
    // far end.
    std::this_thread::sleep_for(milliseconds(1100));
    ChannelStats stats;
    ASSERT_EQ(pair.a.GetStats(pair.channelA, &stats), NSKENG_OK);
    EXPECT_EQ(stats.eventPacketsSent, 0u) << "in-band digits send no telephone events";
    // Stopped before the recording is read, so that nothing more is played into it meanwhile.
    ASSERT_EQ(pair.b.Stop(pair.channelB), NSKENG_OK);
    EXPECT_EQ(DetectDigits(ReadWavSamples(dir.File("b-out.wav"))), "5*9#");
}

}  // namespace
}  // namespace kuv::media
