// A small jitter buffer of decoded packets ordered by RTP sequence number. It
// starts playing once it holds a few packets, conceals a lost packet with
// silence of the last packet's length, drops late and duplicate packets, and
// sheds the oldest audio when it grows too deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kuv::media {

class JitterBuffer {
public:
    // Plays once `prefillSamples` are held; keeps at most `maxSamples`.
    JitterBuffer(std::size_t prefillSamples, std::size_t maxSamples);

    // Adds one packet's samples; false when it is late, a duplicate or empty.
    bool Put(std::uint16_t sequence, const std::int16_t* samples, std::size_t count);
    // Fills exactly `count` samples (silence where there is no audio).
    void Get(std::int16_t* out, std::size_t count);
    void Reset();

    [[nodiscard]] std::size_t BufferedSamples() const { return buffered_; }
    [[nodiscard]] bool Playing() const { return playing_; }

private:
    std::int64_t Extend(std::uint16_t sequence) const;
    void Shed();

    std::size_t prefill_;
    std::size_t max_;
    std::map<std::int64_t, std::vector<std::int16_t>> packets_;
    std::size_t buffered_ = 0;
    bool haveSequence_ = false;
    std::int64_t highest_ = 0;  // highest extended sequence number seen
    std::int64_t next_ = 0;     // next packet to play
    bool havePlayed_ = false;
    std::int64_t lastPlayed_ = 0;  // newest packet played or given up as lost
    std::size_t offset_ = 0;       // samples of packet next_ already played
    std::size_t gapLeft_ = 0;      // silence still owed for a lost packet
    bool inGap_ = false;
    std::size_t lastLength_ = 160;
    bool playing_ = false;
};

}  // namespace kuv::media
