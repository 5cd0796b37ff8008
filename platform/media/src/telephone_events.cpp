/*
 * Carries DTMF digits either as 4-byte event payloads made by libre's telev or as tones written
 * over outgoing audio. Both ways filter digits through CanonicalDigit and refuse new ones when
 * their bounded queue is full. Queue stores a digit, and Poll, once per packet period, or Apply,
 * once per audio block, uses it up. Sending and receiving have separate telev objects, so neither
 * direction disturbs the other's event state.
 */
#include "telephone_events.h"

#include <re.h>
#include <rem.h>

#include <algorithm>
#include <cstring>

#include "media/nsk_engine.h"

namespace kuv::media {
namespace {

constexpr std::uint32_t kClockRate = 8000;
constexpr int kMaxPendingEvents = 16;

// Canonical digit for a character of "0123456789*#ABCD" (lower case a-d too), else 0.
char CanonicalDigit(char digit) {
    if (digit >= 'a' && digit <= 'd') digit = static_cast<char>(digit - 'a' + 'A');
    // strchr also matches the terminating NUL, hence the separate test for it.
    return std::strchr("0123456789*#ABCD", digit) != nullptr && digit != '\0' ? digit : 0;
}

}  // namespace

// Also runs on a half-built object when Create fails; mem_deref accepts null.
TelephoneEvents::~TelephoneEvents() {
    mem_deref(sender_);
    mem_deref(receiver_);
    mem_deref(out_);
    mem_deref(in_);
}

std::unique_ptr<TelephoneEvents> TelephoneEvents::Create(std::uint32_t packetMs) {
    std::unique_ptr<TelephoneEvents> events(new TelephoneEvents());
    if (telev_alloc(&events->sender_, packetMs) != 0 ||
        telev_alloc(&events->receiver_, packetMs) != 0 ||
        telev_set_srate(events->sender_, kClockRate) != 0)
        return nullptr;
    events->out_ = mbuf_alloc(kTelephoneEventPayloadSize);
    events->in_ = mbuf_alloc(64);
    if (events->out_ == nullptr || events->in_ == nullptr) return nullptr;
    return events;
}

int TelephoneEvents::Queue(char digit) {
    const char canonical = CanonicalDigit(digit);
    if (canonical == 0) return NSKENG_ERR_BAD_ARGUMENT;
    if (pending_ >= kMaxPendingEvents) return NSKENG_ERR_BUSY;
    const int code = telev_digit2code(canonical);
    // A press and its release; telev holds the event for its minimum duration.
    if (telev_send(sender_, code, false) != 0 || telev_send(sender_, code, true) != 0)
        return NSKENG_ERR_BUSY;
    ++pending_;
    return NSKENG_OK;
}

bool TelephoneEvents::Poll(std::uint8_t payload[kTelephoneEventPayloadSize], bool* marker) {
    if (!Busy()) return false;
    // Rewinding resets the end as well, so an end of 4 after the poll means exactly one payload
    // was written.
    mbuf_rewind(out_);
    bool first = false;
    if (telev_poll(sender_, &first, out_) != 0 || out_->end != kTelephoneEventPayloadSize) {
        // telev has gone idle: every queued event has been sent.
        sending_ = false;
        pending_ = 0;
        return false;
    }
    // An event moves from pending_ to sending_ with its first packet. With two digits queued
    // pending_ goes 2, 1, 0, and sending_ keeps Busy true until telev has nothing left.
    if (first) {
        sending_ = true;
        if (pending_ > 0) --pending_;
    }
    std::memcpy(payload, out_->buf, kTelephoneEventPayloadSize);
    *marker = first;
    return true;
}

char TelephoneEvents::Receive(const std::uint8_t* payload, std::size_t size) {
    if (payload == nullptr || size < kTelephoneEventPayloadSize || size > in_->size) return 0;
    mbuf_rewind(in_);
    if (mbuf_write_mem(in_, payload, size) != 0) return 0;
    // Writing left the position at the end, but telev_recv reads from the position.
    in_->pos = 0;
    int event = -1;
    bool end = false;
    if (telev_recv(receiver_, in_, &event, &end) != 0 || end) return 0;
    const int digit = telev_code2digit(event);
    return digit > 0 ? static_cast<char>(digit) : 0;
}

int InbandTones::Queue(char digit) {
    const char canonical = CanonicalDigit(digit);
    if (canonical == 0) return NSKENG_ERR_BAD_ARGUMENT;
    if (queue_.size() >= kMaxQueued) return NSKENG_ERR_BUSY;
    queue_.push_back(canonical);
    return NSKENG_OK;
}

void InbandTones::Apply(std::int16_t* samples, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // position_ starts at kDigitSamples, so the first call goes straight to the queue. When
        // the queue is empty the rest of the block keeps its captured audio.
        if (position_ >= kDigitSamples) {
            if (queue_.empty()) return;
            const char digit = queue_.front();
            queue_.pop_front();
            // autone_dtmf writes one second of the digit's two tones.
            struct mbuf* mb = mbuf_alloc(kClockRate * 2);
            // Zeroed first, so if the tone cannot be made the digit becomes silence of the same
            // length.
            tone_.assign(kToneSamples, 0);
            if (mb != nullptr && autone_dtmf(mb, kClockRate, digit) == 0 &&
                mb->end >= kToneSamples * 2) {
                std::memcpy(tone_.data(), mb->buf, kToneSamples * 2);
            }
            mem_deref(mb);
            position_ = 0;
        }
        // A block can span two digits: at position 1550 a block of 160 takes 50 samples of pause,
        // then 110 of the next tone.
        const std::size_t n = std::min(count - done, kDigitSamples - position_);
        for (std::size_t i = 0; i < n; ++i, ++position_)
            samples[done + i] = position_ < kToneSamples ? tone_[position_] : 0;
        done += n;
    }
}

}  // namespace kuv::media
