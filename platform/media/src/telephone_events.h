// RFC 4733 telephone events on libre's telev: digits queued for sending come out
// one payload per packet period; received payloads give each new digit once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct telev;
struct mbuf;

namespace kuv::media {

inline constexpr std::size_t kTelephoneEventPayloadSize = 4;

class TelephoneEvents {
public:
    ~TelephoneEvents();
    TelephoneEvents(const TelephoneEvents&) = delete;
    TelephoneEvents& operator=(const TelephoneEvents&) = delete;

    // For a packet period of `packetMs` milliseconds at 8000 Hz; none when out of memory.
    static std::unique_ptr<TelephoneEvents> Create(std::uint32_t packetMs);

    // Queues one digit of "0123456789*#ABCD": NSKENG_OK, NSKENG_ERR_BAD_ARGUMENT or
    // NSKENG_ERR_BUSY.
    int Queue(char digit);
    // One packet period: true when an event payload goes out in it, with the
    // marker set on the first packet of an event.
    bool Poll(std::uint8_t payload[kTelephoneEventPayloadSize], bool* marker);
    // True while an event is being sent or waits.
    [[nodiscard]] bool Busy() const { return pending_ > 0 || sending_; }
    // A received payload: the digit when a new event begins, else 0.
    char Receive(const std::uint8_t* payload, std::size_t size);

private:
    TelephoneEvents() = default;

    ::telev* sender_ = nullptr;
    ::telev* receiver_ = nullptr;
    ::mbuf* out_ = nullptr;
    ::mbuf* in_ = nullptr;
    int pending_ = 0;
    bool sending_ = false;
};

// Digits as dual tones in place of the captured audio: each digit sounds for
// 100 ms, followed by 100 ms of silence.
class InbandTones {
public:
    // NSKENG_OK, NSKENG_ERR_BAD_ARGUMENT or NSKENG_ERR_BUSY.
    int Queue(char digit);
    // Replaces `count` samples of outgoing 8 kHz audio while a digit or its pause lasts.
    void Apply(std::int16_t* samples, std::size_t count);
    [[nodiscard]] bool Busy() const { return !queue_.empty() || position_ < kDigitSamples; }

private:
    static constexpr std::size_t kToneSamples = 800;
    static constexpr std::size_t kDigitSamples = 1600;  // tone and pause
    static constexpr std::size_t kMaxQueued = 32;

    std::deque<char> queue_;
    std::vector<std::int16_t> tone_;
    std::size_t position_ = kDigitSamples;
};

}  // namespace kuv::media
