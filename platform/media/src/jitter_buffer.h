// A small jitter buffer of decoded 8 kHz packets ordered by RTP sequence
// number. It starts playing once it holds a few packets, fills the time of a
// lost or late packet (by concealment, or with silence when made without it),
// drops late and duplicate packets, gives back delay it no longer needs one
// packet at a time, and sheds the oldest audio when it grows too deep. The
// delay it needs is measured in time: how long each packet waited between its
// arrival and its turn to play.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    using Clock = std::chrono::steady_clock;
    // What the buffer reads as the time of a Put or a Get.
    using Now = std::function<Clock::time_point()>;

    // Plays once `prefillSamples` are held; keeps at most `maxSamples`.
    JitterBuffer(std::size_t prefillSamples, std::size_t maxSamples,
                 Concealment concealment = Concealment::Silence, Now now = Clock::now);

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
    struct Held {
        std::vector<std::int16_t> samples;
        Clock::time_point arrived;
    };
    using Packets = std::map<std::int64_t, Held>;

    std::int64_t Extend(std::uint16_t sequence) const;
    void Shed();
    bool Resume();
    std::size_t FillMissing(std::int16_t* out, std::size_t count);
    void TrackDepth(std::size_t count);
    void RestartDepthWindow();
    void NoteLate();
    void NoteWait(const Held& packet);
    void NoteDrained(std::size_t samples);
    bool DrainPacket(Packets::iterator packet);
    void PlayReceived(std::int16_t* out, const std::int16_t* samples, std::size_t count);

    std::size_t prefill_;
    std::size_t max_;
    bool conceal_;
    Now now_;
    LossConcealer concealer_;
    Packets packets_;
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

    // Delay tracking: the shortest wait of a packet for its turn in the
    // current window (in samples); when even that is a packet and a margin,
    // packets are drained one at a time until it is not. A window in which
    // the buffer ran dry or a packet came too late gives nothing back.
    std::int64_t minWait_ = 0;
    bool lateInWindow_ = false;
    std::size_t windowSamples_ = 0;
    bool drainPending_ = false;
    std::size_t drainWaited_ = 0;
    std::uint64_t drained_ = 0;
};

}  // namespace kuv::media
