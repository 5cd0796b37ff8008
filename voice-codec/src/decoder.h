// Turns packets back into 16-bit samples, 768 per packet, lagging the encoder's input by 256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packet_format.h"
#include "range_coder.h"
#include "transform.h"

namespace ymel2 {

// The transform coefficients of one subframe of a dequantised frame, for a step below 32768.
void DequantisedCoefficients(const PacketFrame& frame, int subframe, std::int32_t step,
                             std::int32_t* coef);

class VoiceDecoder {
public:
    VoiceDecoder() { ResetDecoder(); }

    // Starts a new message: empty overlap and de-emphasis memory.
    void ResetDecoder();

    // Decodes the packet at the start of `packet` (length: the bytes available, which may hold
    // further packets). Returns the bytes the packet occupied and writes 768 samples, or
    // kStatusNoData, kStatusOutputFull (capacity below 768) or kStatusCorrupt, writing nothing.
    int DecodePacket(const std::uint8_t* packet, std::size_t length, std::int16_t* out,
                     std::size_t capacity);

    const PacketFrame& Frame() const { return frame_; }

private:
    void Synthesise(std::int16_t* out);

    RangeCoder coder_;
    PacketFrame frame_;
    std::int16_t overlap_[kCoefficients] = {};
    std::int32_t previous_ = 0;  // the last overlap-added sample, for the de-emphasis
};

}  // namespace ymel2
