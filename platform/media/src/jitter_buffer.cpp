#include "jitter_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kuv::media {
namespace {

// A hole wider than this is a jump of the sender's numbering, not loss: play on
// from the next packet held rather than conceal every missing number.
constexpr std::int64_t kMaxConcealedPackets = 4;
constexpr std::int64_t kSampleRate = 8000;
// Delay is given back when every packet of a whole second (8000 samples) waited
// at least a packet and a margin of 5 ms for its turn, one packet at a time
// until that is no longer so: preferably a quiet one or the time of a missing
// one, else after a quarter of a second any one, spliced.
constexpr std::size_t kDepthWindowSamples = 8000;
constexpr std::size_t kDrainWaitSamples = 2000;
constexpr std::int64_t kWaitMarginSamples = 40;
constexpr std::int64_t kNoWait = std::numeric_limits<std::int64_t>::max();
// A packet this quiet (mean square of about -50 dBFS) can go unnoticed.
constexpr double kQuietMeanSquare = 100.0 * 100.0;

std::int64_t SamplesIn(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count() * kSampleRate / 1000000;
}

bool IsQuiet(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return sum < kQuietMeanSquare * static_cast<double>(samples.size());
}

}  // namespace

JitterBuffer::JitterBuffer(std::size_t prefillSamples, std::size_t maxSamples,
                           Concealment concealment, Now now)
    : prefill_(prefillSamples),
      max_(std::max(maxSamples, prefillSamples)),
      conceal_(concealment == Concealment::Repeat),
      now_(std::move(now)) {
    RestartDepthWindow();
}

void JitterBuffer::Reset() {
    packets_.clear();
    buffered_ = 0;
    haveSequence_ = false;
    havePlayed_ = false;
    offset_ = 0;
    gapLeft_ = 0;
    inGap_ = false;
    playing_ = false;
    stalled_ = false;
    concealer_.Reset();
    RestartDepthWindow();
}

std::int64_t JitterBuffer::Extend(std::uint16_t sequence) const {
    const auto delta = static_cast<std::int16_t>(sequence - static_cast<std::uint16_t>(highest_));
    return highest_ + delta;
}

bool JitterBuffer::Put(std::uint16_t sequence, const std::int16_t* samples, std::size_t count) {
    if (count == 0 || samples == nullptr) return false;
    std::int64_t extended = sequence;
    if (!haveSequence_) {
        haveSequence_ = true;
        highest_ = extended;
    } else {
        extended = Extend(sequence);
    }
    // A packet whose time has passed is dropped, unless the buffer ran dry and
    // it is news (newer than any seen): then the stream arrives later than
    // before, and playback follows it from there.
    const bool later = stalled_ && extended > highest_;
    if ((havePlayed_ && extended <= lastPlayed_ && !later) || (playing_ && extended < next_)) {
        NoteLate();
        return false;
    }
    if (packets_.count(extended) != 0) return false;  // duplicate
    highest_ = std::max(highest_, extended);
    packets_.emplace(extended, Held{std::vector<std::int16_t>(samples, samples + count), now_()});
    buffered_ += count;
    if (buffered_ > max_) Shed();
    return true;
}

void JitterBuffer::Shed() {
    // Keep the newest audio: drop whole packets from the front down to the prefill depth.
    while (buffered_ > prefill_ && !packets_.empty()) {
        auto first = packets_.begin();
        const bool current = playing_ && first->first == next_;
        buffered_ -= first->second.samples.size() - (current ? offset_ : 0);
        havePlayed_ = true;
        lastPlayed_ = first->first;
        next_ = first->first + 1;
        packets_.erase(first);
        offset_ = 0;
        inGap_ = false;
    }
    if (conceal_) concealer_.Splice();
    RestartDepthWindow();
}

void JitterBuffer::RestartDepthWindow() {
    minWait_ = kNoWait;
    lateInWindow_ = false;
    windowSamples_ = 0;
    drainPending_ = false;
    drainWaited_ = 0;
}

void JitterBuffer::TrackDepth(std::size_t count) {
    if (!playing_) return;
    if (drainPending_) {
        drainWaited_ += count;
        return;
    }
    windowSamples_ += count;
    if (windowSamples_ < kDepthWindowSamples) return;
    // (A window in which no packet was played has no wait to go by.)
    const bool excess = !lateInWindow_ && minWait_ != kNoWait &&
                        minWait_ >= static_cast<std::int64_t>(lastLength_) + kWaitMarginSamples;
    const std::int64_t wait = minWait_;
    RestartDepthWindow();
    if (excess) {
        minWait_ = wait;
        drainPending_ = true;
    }
}

// A packet came too late, or the buffer ran dry: the stream needs all the
// delay it has. Nothing is given back in this window; a drain due is called off.
void JitterBuffer::NoteLate() {
    RestartDepthWindow();
    lateInWindow_ = true;
}

// A packet's turn to play has come: how long it waited counts towards the
// delay the stream needs.
void JitterBuffer::NoteWait(const Held& packet) {
    minWait_ = std::min(minWait_, SamplesIn(now_() - packet.arrived));
}

// One packet's time was given back: every packet waits that much less, so
// draining goes on while the shortest wait still leaves a packet to spare.
void JitterBuffer::NoteDrained(std::size_t samples) {
    ++drained_;
    const std::int64_t wait = minWait_ - static_cast<std::int64_t>(samples);
    const bool more =
        !lateInWindow_ && wait >= static_cast<std::int64_t>(lastLength_) + kWaitMarginSamples;
    RestartDepthWindow();
    if (more) {
        minWait_ = wait;
        drainPending_ = true;
    }
}

// Drops the packet about to be played to give back one packet of delay, when
// it is quiet or the wait for a quiet one is over; true when dropped.
bool JitterBuffer::DrainPacket(Packets::iterator packet) {
    const std::size_t size = packet->second.samples.size();
    if (packets_.count(next_ + 1) == 0) {
        RestartDepthWindow();  // nothing to play on with: the excess is gone by itself
        return false;
    }
    if (!IsQuiet(packet->second.samples) && drainWaited_ < kDrainWaitSamples) return false;
    buffered_ -= size;
    havePlayed_ = true;
    lastPlayed_ = next_;
    packets_.erase(packet);
    ++next_;
    if (conceal_) concealer_.Splice();
    NoteDrained(size);
    return true;
}

// Playing again after not playing: at once when the packet due is held (the
// missing ones were lost), else once the prefill is held again, from the
// oldest packet.
bool JitterBuffer::Resume() {
    if (packets_.empty()) return false;
    if (stalled_ && packets_.begin()->first >= next_) {
        playing_ = true;
    } else if (buffered_ >= prefill_) {
        playing_ = true;
        next_ = packets_.begin()->first;
        offset_ = 0;
        inGap_ = false;
    } else {
        return false;
    }
    stalled_ = false;
    RestartDepthWindow();
    return true;
}

// Fills up to `count` samples of the missing packet next_ (concealed or
// silent); returns how many were written.
std::size_t JitterBuffer::FillMissing(std::int16_t* out, std::size_t count) {
    if (!inGap_) {
        inGap_ = true;
        gapLeft_ = lastLength_;
        havePlayed_ = true;
        lastPlayed_ = next_;
    }
    const std::size_t n = std::min(gapLeft_, count);
    if (conceal_) {
        concealer_.Conceal(out, n);
    } else {
        std::memset(out, 0, n * sizeof(std::int16_t));
    }
    gapLeft_ -= n;
    if (gapLeft_ == 0) {
        inGap_ = false;
        ++next_;
    }
    return n;
}

void JitterBuffer::PlayReceived(std::int16_t* out, const std::int16_t* samples, std::size_t count) {
    std::memcpy(out, samples, count * sizeof(std::int16_t));
    if (conceal_) concealer_.Receive(out, count);
}

void JitterBuffer::Get(std::int16_t* out, std::size_t count) {
    TrackDepth(count);
    std::size_t done = 0;
    while (done < count) {
        if (!playing_ && !Resume()) {
            if (stalled_) {
                done += FillMissing(out + done, count - done);
                continue;
            }
            // Before the first fill: nothing to conceal.
            std::memset(out + done, 0, (count - done) * sizeof(std::int16_t));
            return;
        }
        if (packets_.empty() && !inGap_) {
            // Ran dry: the packet due is late or lost.
            playing_ = false;
            stalled_ = true;
            NoteLate();
            continue;
        }
        auto it = packets_.find(next_);
        if (it == packets_.end()) {
            if (!inGap_) {
                if (!packets_.empty() && packets_.begin()->first - next_ > kMaxConcealedPackets) {
                    next_ = packets_.begin()->first;
                    havePlayed_ = true;
                    lastPlayed_ = next_ - 1;
                    if (conceal_) concealer_.Splice();
                    continue;
                }
                if (drainPending_ && packets_.count(next_ + 1) != 0) {
                    // Give back delay by leaving out the time of a lost packet.
                    havePlayed_ = true;
                    lastPlayed_ = next_;
                    ++next_;
                    NoteDrained(lastLength_);
                    continue;
                }
            }
            done += FillMissing(out + done, count - done);
            continue;
        }
        if (offset_ == 0) {
            if (drainPending_ && DrainPacket(it)) continue;
            NoteWait(it->second);
        }
        havePlayed_ = true;
        lastPlayed_ = next_;
        const std::vector<std::int16_t>& packet = it->second.samples;
        const std::size_t n = std::min(packet.size() - offset_, count - done);
        PlayReceived(out + done, packet.data() + offset_, n);
        done += n;
        offset_ += n;
        buffered_ -= n;
        if (offset_ == packet.size()) {
            lastLength_ = packet.size();
            packets_.erase(it);
            ++next_;
            offset_ = 0;
        }
    }
}

}  // namespace kuv::media
