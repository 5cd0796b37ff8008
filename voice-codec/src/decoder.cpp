/*
 * Rebuilds samples from a packet: the symbols are decoded and checked, the frame is dequantised,
 * and three subframes go through the inverse transform, overlap-add and de-emphasis. The overlap
 * and the last mixed sample carry over between packets, so packets must be decoded in stream order
 * after a reset.
 */
#include "decoder.h"

#include <algorithm>

#include "codec_status.h"
#include "fixed_point.h"
#include "tables.h"

namespace ymel2 {

// Undoes the encoder's scaling by 7 bits in the low positions and 9 bits above: with step 20000, a
// value of 64 gives 10000 below kFirstBandPosition and 2500 from there on.
void DequantisedCoefficients(const PacketFrame& frame, int subframe, std::int32_t step,
                             std::int32_t* coef) {
    const std::int16_t* values = frame.values[subframe];
    for (int p = 0; p < kFirstBandPosition; ++p) {
        coef[p] = (values[p] * step) >> 7;
    }
    for (int p = kFirstBandPosition; p < kCoefficients; ++p) {
        coef[p] = (values[p] * step) >> 9;
    }
}

void VoiceDecoder::ResetDecoder() {
    ClearOverlap(overlap_);
    previous_ = 0;
}

int VoiceDecoder::DecodePacket(const std::uint8_t* packet, std::size_t length, std::int16_t* out,
                               std::size_t capacity) {
    if (length == 0) {
        return kStatusNoData;
    }
    if (capacity < static_cast<std::size_t>(kSamplesPerPacket)) {
        return kStatusOutputFull;
    }
    // The packet carries no length of its own, so the symbols are decoded first to learn which
    // bytes the check byte covers. A failure up to here changes frame_ but not the overlap or
    // previous_.
    const int consumed = DecodePacketSymbols(coder_, frame_, packet + 1, length - 1);
    if (consumed < 0) {
        return consumed;
    }
    if (PacketCheckByte(0, packet + 1, static_cast<std::size_t>(consumed)) != packet[0]) {
        return kStatusCorrupt;
    }
    DequantiseFrame(frame_);
    Synthesise(out);
    return consumed + 1;
}

void VoiceDecoder::Synthesise(std::int16_t* out) {
    // Bring the step below 32768 and make up for it after the inverse transform.
    std::int32_t step = frame_.step;
    int stepShift = 0;
    // A step of 98304 is halved twice to 24576, with stepShift 2.
    while (step >= 32768) {
        step >>= 1;
        ++stepShift;
    }
    for (int k = 0; k < kSubframes; ++k) {
        std::int32_t coef[kCoefficients];
        DequantisedCoefficients(frame_, k, step, coef);
        std::int32_t y[kBlockSamples];
        const int scale = InverseMdct(coef, y) + stepShift;
        // Up by the scale (when positive), then by the input shift, as one shift.
        const int up = std::max(scale, 0) + frame_.shift;
        std::int16_t y16[kBlockSamples];
        for (int n = 0; n < kBlockSamples; ++n) {
            y16[n] = static_cast<std::int16_t>(LimitSample(y[n] << up));
        }
        // mixed[0] is the sample before the subframe, for the de-emphasis.
        std::int16_t mixed[kCoefficients + 1];
        mixed[0] = static_cast<std::int16_t>(previous_);
        OverlapAdd(y16, overlap_, mixed + 1);
        std::int16_t* subframe = out + k * kCoefficients;
        for (int i = 0; i < kCoefficients; ++i) {
            // Adds back three quarters of the preceding mixed sample, the inverse of the encoder's
            // filter: 400 followed by 1000 gives (1200 + 4000) >> 2 = 1300.
            subframe[i] =
                static_cast<std::int16_t>(LimitSample((3 * mixed[i] + 4 * mixed[i + 1]) >> 2));
        }
        previous_ = mixed[kCoefficients];
    }
}

}  // namespace ymel2
