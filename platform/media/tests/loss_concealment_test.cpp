// Lost and late packets in the jitter buffer with concealment, over a tone
// that went through G.711 as it does on the wire: one packet arrives every
// 20 ms tick and one frame is played per tick.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "audio_check.h"
#include "g711_codec.h"
#include "jitter_buffer.h"
#include "media/nsk_engine.h"

namespace kuv::media {
namespace {

using testing::ToneShare;

constexpr std::size_t kFrame = 160;
constexpr std::size_t kPrefill = 2 * kFrame;
constexpr std::size_t kMax = 10 * kFrame;
constexpr double kAmplitude = 8000;

using Frame = std::vector<std::int16_t>;

// Stands for a signal whose pitch keeps moving, as in speech: a glide from
// 300 Hz upwards by 6 kHz a second, at the tone's amplitude.
constexpr double kGlide = 0;

// `count` packets of a tone at `hz` (or the glide), coded and decoded as mu-law.
std::vector<Frame> RecordedTone(double hz, int count, std::size_t first = 0) {
    std::vector<Frame> packets;
    for (int p = 0; p < count; ++p) {
        Frame pcm(kFrame);
        for (std::size_t i = 0; i < kFrame; ++i) {
            const double t = static_cast<double>(first + p * kFrame + i) / 8000.0;
            const double cycles = hz == kGlide ? 300 * t + 3000 * t * t : hz * t;
            pcm[i] = static_cast<std::int16_t>(kAmplitude * std::sin(2 * M_PI * cycles));
        }
        std::uint8_t coded[kFrame];
        EncodeG711(NSKENG_PT_PCMU, pcm.data(), kFrame, coded);
        DecodeG711(NSKENG_PT_PCMU, coded, kFrame, pcm.data());
        packets.push_back(pcm);
    }
    return packets;
}

// The amplitude of the `hz` part of a frame, relative to the recorded tone's.
double RelativeAmplitude(const Frame& frame, double hz) {
    double in = 0;
    double quadrature = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / 8000.0;
        in += frame[i] * std::cos(phase);
        quadrature += frame[i] * std::sin(phase);
    }
    const double n = static_cast<double>(frame.size());
    return 2 * std::hypot(in, quadrature) / n / kAmplitude;
}

// The level of a frame relative to the recorded signal's (which has the same
// level throughout).
double RelativeLevel(const Frame& frame) {
    double energy = 0;
    for (std::int16_t s : frame) energy += static_cast<double>(s) * s;
    return std::sqrt(2 * energy / static_cast<double>(frame.size())) / kAmplitude;
}

bool IsSilent(const Frame& frame) {
    for (std::int16_t s : frame)
        if (s != 0) return false;
    return true;
}

Frame Play(JitterBuffer& buffer) {
    Frame frame(kFrame);
    buffer.Get(frame.data(), kFrame);
    return frame;
}

void Put(JitterBuffer& buffer, std::uint16_t sequence, const Frame& packet) {
    buffer.Put(sequence, packet.data(), packet.size());
}

// The time the buffer reads, set by the test.
struct TestClock {
    JitterBuffer::Clock::time_point now{};
    JitterBuffer::Now Reader() {
        return [this] { return now; };
    }
};
constexpr auto kTick = std::chrono::milliseconds(20);

// What a played frame must be:
//   Z  silence before anything was received
//   E  the next packet, exactly
//   C  concealed at about full level
//   F  concealed and fading
//   S  silence after a long gap
//   B  the next packet blended in from the concealment: exact from 10 ms on
// Concealed frames of a tone also carry the tone.
struct LossCase {
    const char* name;
    double hz;  // or kGlide
    std::set<int> lost;
    std::string expected;
};

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class media_LossConcealment : public ::testing::TestWithParam<LossCase> {};

TEST_P(media_LossConcealment, GivesTheConcealedSignalExpected) {
    const LossCase& c = GetParam();
    const int ticks = static_cast<int>(c.expected.size());
    const auto sent = RecordedTone(c.hz, ticks);
    JitterBuffer buffer(kPrefill, kMax, Concealment::Repeat);
    int next = 0;  // the packet that the next E, B, C, F or S stands for
    while (c.lost.count(next) != 0) ++next;
    for (int tick = 0; tick < ticks; ++tick) {
        if (c.lost.count(tick) == 0)
            Put(buffer, static_cast<std::uint16_t>(1000 + tick), sent[tick]);
        const Frame out = Play(buffer);
        const char want = c.expected[static_cast<std::size_t>(tick)];
        SCOPED_TRACE(::testing::Message() << "tick " << tick << " '" << want << "'");
        const double level = RelativeLevel(out);
        const bool tone = c.hz != kGlide;
        switch (want) {
            case 'Z':
                EXPECT_TRUE(IsSilent(out));
                continue;
            case 'E':
                EXPECT_EQ(out, sent[next]);
                break;
            case 'B':
                EXPECT_EQ(Frame(out.begin() + 80, out.end()),
                          Frame(sent[next].begin() + 80, sent[next].end()));
                if (tone) {
                    EXPECT_GT(ToneShare(out, c.hz), 0.9);
                }
                for (std::size_t i = 0; i < 80; ++i) EXPECT_LE(std::abs(out[i]), 1.05 * kAmplitude);
                break;
            case 'C':
                if (tone) {
                    EXPECT_GT(ToneShare(out, c.hz), 0.9);
                }
                EXPECT_GT(level, 0.75);
                EXPECT_LT(level, 1.05);
                break;
            case 'F':
                if (tone) {
                    EXPECT_GT(ToneShare(out, c.hz), 0.7);
                }
                EXPECT_GT(level, 0.02);
                EXPECT_LT(level, 0.75);
                break;
            case 'S':
                EXPECT_TRUE(IsSilent(out));
                break;
            default:
                FAIL() << "unknown expectation";
        }
        ++next;
    }
}

const LossCase kLossCases[] = {
    {"NoLoss", 1000, {}, "ZEEEEEEEEEEEEEEE"},
    {"OneLost", 1000, {10}, "ZEEEEEEEEEECBEEEE"},
    {"OneLost440Hz", 440, {10}, "ZEEEEEEEEEECBEEEE"},
    {"OneLostGlide", kGlide, {10}, "ZEEEEEEEEEECBEEEE"},
    // A steady tone is repeated at its level for 80 ms, then fades out by
    // 130 ms; the glide, like speech, fades from 10 ms and is silent at 60 ms.
    {"TwoLost", 1000, {10, 11}, "ZEEEEEEEEEECCBEEE"},
    {"TwoLostGlide", kGlide, {10, 11}, "ZEEEEEEEEEECFBEEE"},
    {"BurstOfFive", 1000, {10, 11, 12, 13, 14}, "ZEEEEEEEEEECCCCCBEEEE"},
    {"BurstOfFive440Hz", 440, {10, 11, 12, 13, 14}, "ZEEEEEEEEEECCCCCBEEEE"},
    {"BurstOfFiveGlide", kGlide, {10, 11, 12, 13, 14}, "ZEEEEEEEEEECFFSSBEEEE"},
    {"BurstOfEight", 1000, {10, 11, 12, 13, 14, 15, 16, 17}, "ZEEEEEEEEEECCCCCFFSBEEEE"},
    // The call's first packet lost: nothing to conceal from, nothing made up.
    {"FirstLost", 1000, {0}, "ZZEEEEEE"},
    // The second lost: concealed from the 20 ms heard so far.
    {"SecondLost", 1000, {1}, "ZZECBEEE"},
    {"SecondLost440Hz", 440, {1}, "ZZECBEEE"},
    {"SecondLostGlide", kGlide, {1}, "ZZECBEEE"},
};

INSTANTIATE_TEST_SUITE_P(media_Table, media_LossConcealment, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.name);
                         });

// A pause of the peer's stream (it holds the call), then its audio again: the
// old audio fades out and is never repeated into the resumed stream, whether
// its numbering carried on or jumped over the pause.
struct PauseCase {
    const char* name;
    int sequenceStep;  // added to the sequence number across the pause
};

class media_ConcealmentPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(media_ConcealmentPause, NothingIsConcealedAcrossAHold) {
    const auto before = RecordedTone(1000, 20);
    const auto after = RecordedTone(600, 20);
    JitterBuffer buffer(kPrefill, kMax, Concealment::Repeat);
    std::uint16_t sequence = 500;
    for (const Frame& packet : before) {
        Put(buffer, sequence++, packet);
        (void)Play(buffer);
    }
    for (int tick = 0; tick < 100; ++tick) {
        const Frame out = Play(buffer);
        if (tick >= 8) {  // the packet held, then a steady tone fades out by 130 ms
            EXPECT_TRUE(IsSilent(out)) << "tick " << tick << " of the pause";
        }
    }
    sequence = static_cast<std::uint16_t>(sequence + GetParam().sequenceStep);
    std::vector<Frame> heard;
    for (const Frame& packet : after) {
        Put(buffer, sequence++, packet);
        heard.push_back(Play(buffer));
    }
    std::size_t first = 0;
    while (first < heard.size() && IsSilent(heard[first])) ++first;
    ASSERT_LT(first, heard.size()) << "the resumed stream is played";
    for (std::size_t i = first; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i], after[i - first]) << "frame " << i << " is the resumed audio alone";
        EXPECT_LT(ToneShare(heard[i], 1000), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(media_Table, media_ConcealmentPause,
                         ::testing::Values(PauseCase{"NumberingGoesOn", 0},
                                           PauseCase{"NumberingJumped", 100}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                             return std::string(info.param.name);
                         });

// A new stream (another SSRC or peer) resets the buffer: silence until its
// prefill, and a loss in it is concealed from its own audio only.
TEST(media_Concealment, NothingIsConcealedAcrossANewStream) {
    const auto old = RecordedTone(1000, 10);
    const auto fresh = RecordedTone(600, 10);
    JitterBuffer buffer(kPrefill, kMax, Concealment::Repeat);
    for (std::uint16_t s = 0; s < old.size(); ++s) {
        Put(buffer, s, old[s]);
        (void)Play(buffer);
    }
    buffer.Reset();
    EXPECT_TRUE(IsSilent(Play(buffer))) << "the old stream is not continued";
    // The new stream's first packet, then its second lost.
    Put(buffer, 40000, fresh[0]);
    EXPECT_TRUE(IsSilent(Play(buffer)));
    EXPECT_TRUE(IsSilent(Play(buffer)));
    Put(buffer, 40002, fresh[2]);
    EXPECT_EQ(Play(buffer), fresh[0]);
    Put(buffer, 40003, fresh[3]);
    const Frame concealed = Play(buffer);
    EXPECT_GT(ToneShare(concealed, 600), 0.9);
    EXPECT_LT(ToneShare(concealed, 1000), 0.01);
}

// The peer's delay rises by 100 ms for 5 s, then falls back: the buffer
// conceals the stall, then gives the added delay back one packet at a time
// within 10 s, the tone going on throughout.
TEST(media_Concealment, DrainsTheDelayOfASpikeSlowly) {
    constexpr int kSpikeFrom = 50;
    constexpr int kSpikeTo = 300;
    constexpr int kSpikeTicks = 5;
    constexpr int kTicks = kSpikeTo + kSpikeTicks + 500;
    const auto sent = RecordedTone(1000, kTicks);
    TestClock clock;
    JitterBuffer buffer(kPrefill, kMax, Concealment::Repeat, clock.Reader());
    std::vector<std::vector<int>> arrivals(kTicks + kSpikeTicks + 1);
    for (int i = 0; i < kTicks; ++i)
        arrivals[i + (i >= kSpikeFrom && i < kSpikeTo ? kSpikeTicks : 0)].push_back(i);
    std::size_t lastDepth = 0;
    int toneless = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        for (int i : arrivals[tick]) Put(buffer, static_cast<std::uint16_t>(i), sent[i]);
        const std::size_t depth = buffer.BufferedSamples();
        const Frame out = Play(buffer);
        SCOPED_TRACE(::testing::Message() << "tick " << tick << ", held " << depth);
        if (tick > 5 && tick < kSpikeFrom) {
            EXPECT_EQ(depth, kPrefill) << "a steady stream keeps the prefill";
            EXPECT_EQ(buffer.PacketsDrained(), 0u);
        }
        if (tick > kSpikeTo + kSpikeTicks) {
            EXPECT_GE(depth + kFrame, lastDepth) << "one packet at a time, never a jump";
            EXPECT_GT(ToneShare(out, 1000), 0.9);
            EXPECT_GT(RelativeAmplitude(out, 1000), 0.9);
        }
        if (tick > kSpikeTo + kSpikeTicks + 500 - 5) {
            EXPECT_LE(depth, kPrefill + kFrame) << "back within 20 ms of the clean delay";
        }
        if (tick > kSpikeFrom && tick < kSpikeTo && RelativeAmplitude(out, 1000) < 0.5) ++toneless;
        lastDepth = depth;
        clock.now += kTick;
    }
    EXPECT_LE(toneless, 4) << "the stall at the spike's start is concealed, then played on";
    EXPECT_GE(buffer.PacketsDrained(), 4u);
}

// Every other packet 40 ms late: the buffer settles at the depth that takes
// them, and giving back delay never takes it below that depth again.
TEST(media_Concealment, KeepsTheDepthAJitteredStreamNeeds) {
    constexpr int kTicks = 1000;  // 20 s
    const auto sent = RecordedTone(1000, kTicks);
    TestClock clock;
    JitterBuffer buffer(kPrefill, kMax, Concealment::Repeat, clock.Reader());
    std::vector<std::vector<int>> arrivals(kTicks + 3);
    for (int i = 0; i < kTicks; ++i) arrivals[i + (i % 2 == 1 ? 2 : 0)].push_back(i);
    int concealedLate = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        for (int i : arrivals[tick]) Put(buffer, static_cast<std::uint16_t>(i), sent[i]);
        const Frame out = Play(buffer);
        if (tick > 100 && RelativeAmplitude(out, 1000) < 0.9) ++concealedLate;
        clock.now += kTick;
    }
    EXPECT_EQ(concealedLate, 0) << "no stalls once settled";
}

// A steady stream whose packets come some time before the turn they are due
// at: the buffer keeps the wait of the packet it plays at no less than 5 ms,
// giving back a packet when every one of a second waited longer than a packet
// and that; a packet that comes too late in each second stops it.
struct LeadCase {
    const char* name;
    std::chrono::milliseconds lead;  // arrival before the frame is played
    int lateEvery;                   // one packet in so many comes 40 ms later (0: none)
    std::uint64_t drained;
};

class media_ConcealmentLead : public ::testing::TestWithParam<LeadCase> {};

TEST_P(media_ConcealmentLead, KeepsTheShortestSafeWait) {
    const LeadCase& c = GetParam();
    constexpr int kTicks = 200;
    const auto sent = RecordedTone(1000, kTicks);
    auto late = [&](int packet) {
        return c.lateEvery > 0 && packet > 0 && packet % c.lateEvery == 0;
    };
    TestClock clock;
    JitterBuffer buffer(kPrefill, kMax, Concealment::Repeat, clock.Reader());
    const int held = static_cast<int>(kPrefill / kFrame - c.drained);
    for (int tick = 0; tick < kTicks; ++tick) {
        clock.now = JitterBuffer::Clock::time_point{} + tick * kTick - c.lead;
        if (!late(tick)) Put(buffer, static_cast<std::uint16_t>(tick), sent[tick]);
        if (tick >= 2 && late(tick - 2))
            Put(buffer, static_cast<std::uint16_t>(tick - 2), sent[tick - 2]);
        clock.now += c.lead;
        const Frame out = Play(buffer);
        const int played = tick + 1 - held;
        if (tick < 100 || late(played) || late(played - 1)) continue;
        EXPECT_EQ(out, sent[played]) << "tick " << tick << ": played on without a gap";
    }
    EXPECT_EQ(buffer.PacketsDrained(), c.drained);
}

INSTANTIATE_TEST_SUITE_P(
    media_Table, media_ConcealmentLead,
    ::testing::Values(LeadCase{"ComingEarly", std::chrono::milliseconds(15), 0, 1},
                      LeadCase{"ComingJustInTime", std::chrono::milliseconds(2), 0, 0},
                      LeadCase{"ComingEarlyOneLateEachHalfSecond", std::chrono::milliseconds(15),
                               25, 0}),
    [](const ::testing::TestParamInfo<LeadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kuv::media
