// The packet: a check byte followed by one range-coded stream that carries the parameters of
// 768 samples (three subframes of 256 transform coefficients, of which positions 2 to 207 are
// coded). The symbol order of the stream:
//   1. input shift            5. flags of positions 124..207
//   2. step index             6. 24 band shifts, subframe-major
//   3. flags of positions 2..17    7-9. level indices of the flagged positions of each group,
//   4. flags of positions 18..123       subframe 0 first, left out when none is flagged
#pragma once

#include <cstddef>
#include <cstdint>

#include "range_coder.h"

namespace ymel2 {

inline constexpr int kSubframes = 3;
inline constexpr int kPositions = 256;
inline constexpr int kSamplesPerPacket = kSubframes * kPositions;
inline constexpr int kBandShiftCount = 24;

struct PacketFrame {
    std::uint8_t shift = 0;
    std::int32_t step = 0;
    std::uint8_t stepIndex = 0;
    std::uint8_t flags[kPositions] = {};
    std::int16_t values[kSubframes][kPositions] = {};
    std::int16_t indices[kSubframes][kPositions] = {};
    std::int16_t bandShifts[kBandShiftCount] = {};
};

// The positions that share one level table and one symbol type.
struct PositionGroup {
    int first;
    int end;
    int type;
    const std::int16_t* levels;
    int levelCount;
};
extern const PositionGroup kPositionGroups[3];
const PositionGroup& GroupOfPosition(int position);

// CRC-16 (polynomial 0x1021, MSB first, no reflection, no final XOR) folded to one byte:
// the low byte XOR the high byte.
std::uint8_t PacketCheckByte(std::uint16_t initial, const std::uint8_t* bytes, std::size_t length);

// Codes items 1 to 9 into the coder's current output: 1, or kStatusOutputFull.
int WritePacketSymbols(RangeCoder& coder, const PacketFrame& frame);

// Reads items 1 to 9 from the payload into the frame: the bytes consumed, or kStatusCorrupt.
int DecodePacketSymbols(RangeCoder& coder, PacketFrame& frame, const std::uint8_t* payload,
                        std::size_t length);

// True when both frames carry the same symbols.
bool SameSymbols(const PacketFrame& a, const PacketFrame& b);

// Rebuilds values and step from the decoded symbols.
void DequantiseFrame(PacketFrame& frame);

}  // namespace ymel2
