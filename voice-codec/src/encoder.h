// Turns 16-bit mono samples into packets, 768 samples per packet, under a byte budget of
// `AverageBudget` bytes per packet on average and `PeakBudget` at most, with a reservoir
// that lets a packet spend what earlier packets left over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packet_format.h"
#include "range_coder.h"
#include "transform.h"

namespace ymel2 {

// Capacity of the scratch stream in which a packet is coded and checked.
inline constexpr std::size_t kScratchBytes = 6776;
inline constexpr int kHistorySamples = kSamplesPerPacket + kCoefficients;

using SubframeCoefficients = std::int32_t[kSubframes][kCoefficients];

// Chooses the step of the packet and quantises positions 2 to 207 of all three subframes.
void QuantiseFrame(const SubframeCoefficients& X, PacketFrame& frame);
// Reduces every band by its shift and maps each value onto its level table.
void CompandFrame(PacketFrame& frame);
// The smallest shift (0 to 4) that brings every value of the band below 32 in magnitude.
int BandShift(const PacketFrame& frame, int subframe, int first, int end);
// The index of the table entry nearest to v; a value half-way goes to the lower entry.
constexpr int NearestLevel(const std::int16_t* table, int size, int v) {
    for (int i = 0; i < size - 1; ++i) {
        if (v <= table[i] + ((table[i + 1] - table[i]) >> 1)) {
            return i;
        }
    }
    return size - 1;
}

class VoiceEncoder {
public:
    VoiceEncoder() { ResetEncoder(16); }

    // Starts a new message. The budgets follow from the rate value; 16 gives 98 and 108.
    void ResetEncoder(int rate);

    // Encodes the next min(count, 768) samples into out. Returns the packet length (check byte
    // included), or kStatusNoData (count 0), kStatusOutputFull (capacity below the average
    // budget, or scratch exhausted), kStatusPacketTooLarge or kStatusCorrupt (self-check).
    int EncodePacket(const std::int16_t* samples, std::size_t count, std::uint8_t* out,
                     std::size_t capacity);

    // Picks the positions to code, the strongest first, and codes the packet into out within
    // budget bytes: the payload length or a negative code.
    int SelectCoefficients(PacketFrame& frame, std::uint8_t* out, int budget);

    // Codes the frame into scratch and checks it by decoding: the length or a negative code.
    int CodePacketSymbols(const PacketFrame& frame, std::uint8_t* scratch, std::size_t capacity);

    std::int32_t Reservoir() const { return reservoir_; }
    int AverageBudget() const { return average_; }
    int PeakBudget() const { return peak_; }
    const PacketFrame& Frame() const { return frame_; }
    // The filtered samples kept for the next packet (the last 256 of the current one).
    const std::int32_t* History() const { return history_; }

private:
    void Filter(const std::int16_t* samples, int count);
    // The two halves of CodePacketSymbols: the coding, and the check by decoding. Only the
    // attempt that is kept needs the check.
    int CodeOnly(const PacketFrame& frame, std::uint8_t* scratch, std::size_t capacity);
    int CheckCoded(const PacketFrame& frame, const std::uint8_t* scratch, int length);

    RangeCoder coder_;
    PacketFrame frame_;
    PacketFrame checkFrame_;
    std::int32_t history_[kHistorySamples] = {};
    std::int32_t dcInput_ = 0;   // DC blocker: previous input
    std::int32_t dcOutput_ = 0;  // DC blocker: previous output
    std::int32_t emphasis_ = 0;  // pre-emphasis: previous output, not limited
    std::int32_t reservoir_ = 0;
    int average_ = 0;
    int peak_ = 0;
    std::uint8_t scratch_[kScratchBytes] = {};
};

}  // namespace ymel2
