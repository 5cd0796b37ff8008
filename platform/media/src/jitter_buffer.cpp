#include "jitter_buffer.h"

#include <algorithm>
#include <cstring>

namespace kuv::media {
namespace {

// A hole wider than this is a jump of the sender's numbering, not loss: play on
// from the next packet held rather than conceal every missing number.
constexpr std::int64_t kMaxConcealedPackets = 4;

}  // namespace

JitterBuffer::JitterBuffer(std::size_t prefillSamples, std::size_t maxSamples)
    : prefill_(prefillSamples), max_(std::max(maxSamples, prefillSamples)) {}

void JitterBuffer::Reset() {
    packets_.clear();
    buffered_ = 0;
    haveSequence_ = false;
    havePlayed_ = false;
    offset_ = 0;
    gapLeft_ = 0;
    inGap_ = false;
    playing_ = false;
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
    if (havePlayed_ && extended <= lastPlayed_) return false;  // its time has passed
    if (playing_ && extended < next_) return false;
    if (packets_.count(extended) != 0) return false;  // duplicate
    highest_ = std::max(highest_, extended);
    packets_.emplace(extended, std::vector<std::int16_t>(samples, samples + count));
    buffered_ += count;
    if (buffered_ > max_) Shed();
    return true;
}

void JitterBuffer::Shed() {
    // Keep the newest audio: drop whole packets from the front down to the prefill depth.
    while (buffered_ > prefill_ && !packets_.empty()) {
        auto first = packets_.begin();
        const bool current = playing_ && first->first == next_;
        buffered_ -= first->second.size() - (current ? offset_ : 0);
        havePlayed_ = true;
        lastPlayed_ = first->first;
        next_ = first->first + 1;
        packets_.erase(first);
        offset_ = 0;
        inGap_ = false;
    }
}

void JitterBuffer::Get(std::int16_t* out, std::size_t count) {
    if (!playing_ && buffered_ >= prefill_ && !packets_.empty()) {
        playing_ = true;
        next_ = packets_.begin()->first;
        offset_ = 0;
        inGap_ = false;
    }
    std::size_t done = 0;
    while (done < count) {
        if (!playing_ || packets_.empty()) {
            // Ran dry: fill up again before playing on.
            playing_ = false;
            std::memset(out + done, 0, (count - done) * sizeof(std::int16_t));
            return;
        }
        auto it = packets_.find(next_);
        if (it == packets_.end()) {
            if (!inGap_) {
                if (packets_.begin()->first - next_ > kMaxConcealedPackets) {
                    next_ = packets_.begin()->first;
                    havePlayed_ = true;
                    lastPlayed_ = next_ - 1;
                    continue;
                }
                inGap_ = true;
                gapLeft_ = lastLength_;
                havePlayed_ = true;
                lastPlayed_ = next_;
            }
            const std::size_t n = std::min(gapLeft_, count - done);
            std::memset(out + done, 0, n * sizeof(std::int16_t));
            done += n;
            gapLeft_ -= n;
            if (gapLeft_ == 0) {
                inGap_ = false;
                ++next_;
            }
            continue;
        }
        havePlayed_ = true;
        lastPlayed_ = next_;
        const std::vector<std::int16_t>& packet = it->second;
        const std::size_t n = std::min(packet.size() - offset_, count - done);
        std::memcpy(out + done, packet.data() + offset_, n * sizeof(std::int16_t));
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
