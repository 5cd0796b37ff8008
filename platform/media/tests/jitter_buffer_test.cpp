#include "jitter_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kuv::media {
namespace {

// Packets of 4 samples whose values name the packet, so that the output shows
// which packet played where (0 is silence).
std::vector<std::int16_t> Packet(int id) {
    return std::vector<std::int16_t>(4, static_cast<std::int16_t>(id));
}

void Put(JitterBuffer& buffer, std::uint16_t sequence, int id) {
    const auto samples = Packet(id);
    buffer.Put(sequence, samples.data(), samples.size());
}

// The packet ids of `packets` frames of 4 samples.
std::vector<int> Play(JitterBuffer& buffer, int packets) {
    std::vector<int> ids;
    for (int i = 0; i < packets; ++i) {
        std::int16_t frame[4];
        buffer.Get(frame, 4);
        ids.push_back(frame[0]);
        for (int k = 1; k < 4; ++k) EXPECT_EQ(frame[k], frame[0]);
    }
    return ids;
}

TEST(media_JitterBuffer, WaitsForPrefillThenPlaysInSequenceOrder) {
    JitterBuffer buffer(8, 64);
    Put(buffer, 11, 2);
    EXPECT_EQ(Play(buffer, 1), std::vector<int>{0}) << "one packet is below the prefill";
    Put(buffer, 10, 1);  // arrives late but in time
    Put(buffer, 12, 3);
    EXPECT_EQ(Play(buffer, 4), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_FALSE(buffer.Playing()) << "ran dry: fills up again";
}

TEST(media_JitterBuffer, ConcealsLossAndDropsLateAndDuplicates) {
    JitterBuffer buffer(8, 64);
    Put(buffer, 1, 1);
    Put(buffer, 2, 2);
    Put(buffer, 4, 4);
    Put(buffer, 5, 5);
    EXPECT_FALSE(buffer.Put(2, Packet(9).data(), 4)) << "duplicate";
    EXPECT_EQ(Play(buffer, 3), (std::vector<int>{1, 2, 0}));
    EXPECT_FALSE(buffer.Put(3, Packet(3).data(), 4)) << "its slot was played as silence";
    EXPECT_FALSE(buffer.Put(1, Packet(1).data(), 4)) << "already played";
    EXPECT_EQ(Play(buffer, 2), (std::vector<int>{4, 5}));
}

TEST(media_JitterBuffer, FollowsSequenceWrapAndJumps) {
    JitterBuffer buffer(8, 64);
    Put(buffer, 65534, 1);
    Put(buffer, 65535, 2);
    Put(buffer, 0, 3);
    EXPECT_EQ(Play(buffer, 3), (std::vector<int>{1, 2, 3}));
    // The sender's numbering jumps far ahead: play on without a long silence.
    Put(buffer, 30000, 7);
    Put(buffer, 30001, 8);
    Put(buffer, 30002, 9);
    EXPECT_EQ(Play(buffer, 3), (std::vector<int>{7, 8, 9}));
}

TEST(media_JitterBuffer, ShedsOldestWhenTooDeep) {
    JitterBuffer buffer(8, 16);
    for (std::uint16_t s = 0; s < 6; ++s) Put(buffer, s, s + 1);
    EXPECT_LE(buffer.BufferedSamples(), 16u);
    // The fifth packet made it too deep: the oldest were dropped down to the prefill.
    EXPECT_EQ(Play(buffer, 3), (std::vector<int>{4, 5, 6}));
}

TEST(media_JitterBuffer, SplitsPacketsAcrossFrames) {
    JitterBuffer buffer(4, 64);
    const std::vector<std::int16_t> samples{1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(buffer.Put(7, samples.data(), samples.size()));
    std::int16_t out[4];
    buffer.Get(out, 4);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 4), (std::vector<std::int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(buffer.BufferedSamples(), 2u);
    buffer.Get(out, 4);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 4), (std::vector<std::int16_t>{5, 6, 0, 0}));
}

}  // namespace
}  // namespace kuv::media
