// A small jitter buffer of decoded packets ordered by RTP sequence number. It
// starts playing once it holds a few packets, fills the time of a lost or late
// packet (by concealment, or with silence when made without it), drops late
// and duplicate packets, gives back delay it no longer needs one packet at a
// time, and sheds the oldest audio when it grows too deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "loss_concealer.h"

namespace kuv::media {

enum class Concealment {
    Silence,  // missing audio is played as silence
    Repeat,   // missing audio is synthesised from the recent past (LossConcealer)
};

class JitterBuffer {
public:
    // Plays once `prefillSamples` are held; keeps at most `maxSamples`.
    JitterBuffer(std::size_t prefillSamples, std::size_t maxSamples,
                 Concealment concealment = Concealment::Silence);

    // Adds one packet's samples; false when it is late, a duplicate or empty.
    bool Put(std::uint16_t sequence, const std::int16_t* samples, std::size_t count);
    // Fills exactly `count` samples.
    void Get(std::int16_t* out, std::size_t count);
    // A new stream: forgets its packets, its numbering and the audio played.
    void Reset();

    [[nodiscard]] std::size_t BufferedSamples() const { return buffered_; }
    // Playing from the packets held (false before the first fill and while
    // waiting to fill up again after running dry).
    [[nodiscard]] bool Playing() const { return playing_; }
    // Packets dropped to give back delay.
    [[nodiscard]] std::uint64_t PacketsDrained() const { return drained_; }

private:
    std::int64_t Extend(std::uint16_t sequence) const;
    void Shed();
    bool Resume();
    std::size_t FillMissing(std::int16_t* out, std::size_t count);
    void TrackDepth(std::size_t count);
    void RestartDepthWindow();
    bool DrainPacket(std::map<std::int64_t, std::vector<std::int16_t>>::iterator packet);
    void PlayReceived(std::int16_t* out, const std::int16_t* samples, std::size_t count);

    std::size_t prefill_;
    std::size_t max_;
    bool conceal_;
    LossConcealer concealer_;
    std::map<std::int64_t, std::vector<std::int16_t>> packets_;
    std::size_t buffered_ = 0;
    bool haveSequence_ = false;
    std::int64_t highest_ = 0;  // highest extended sequence number seen
    std::int64_t next_ = 0;     // next packet to play
    bool havePlayed_ = false;
    std::int64_t lastPlayed_ = 0;  // newest packet played or given up as lost
    std::size_t offset_ = 0;       // samples of packet next_ already played
    std::size_t gapLeft_ = 0;      // samples still owed for a missing packet
    bool inGap_ = false;
    std::size_t lastLength_ = 160;
    bool playing_ = false;
    // Ran dry while playing: the missing packets' time is filled, slot by
    // slot, until a packet comes that is due (then play on) or late (then
    // fill up again and play from it).
    bool stalled_ = false;

    // Depth tracking: the least held at any Get of the current window; when
    // even that is a packet more than the prefill, one packet is drained.
    std::size_t minDepth_ = 0;
    std::size_t windowSamples_ = 0;
    bool drainPending_ = false;
    std::size_t drainWaited_ = 0;
    std::uint64_t drained_ = 0;
};

}  // namespace kuv::media
