/*
 * Converts a PacketFrame to and from the symbol sequence of one packet, and turns decoded symbols
 * back into coefficient values. WritePacketSymbols and DecodePacketSymbols must make the same
 * sequence of coder calls, because the stream holds no markers: a change in one needs its mirror
 * in the other. Flags travel before the level indices, since they tell the decoder how many
 * indices follow and where they belong. After decoding, DequantiseFrame fills values and step,
 * while SameSymbols compares two frames by what the stream carries.
 */
#include "packet_format.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "codec_status.h"
#include "tables.h"

namespace ymel2 {

// The order of the entries is the order of the groups in the stream, and GroupOfPosition relies on
// it too. The groups hold 16, 106 and 84 positions.
const PositionGroup kPositionGroups[3] = {
    {kFirstCodedPosition, kFirstBandPosition, kSymbolLevelA, kLevelsA, kLevelCountA},
    {kFirstBandPosition, kFirstTableCPosition, kSymbolLevelB, kLevelsB, kLevelCountB},
    {kFirstTableCPosition, kEndCodedPosition, kSymbolLevelC, kLevelsC, kLevelCountC},
};

namespace {

// The longest run of level indices: three subframes of the 106 positions of group B.
constexpr int kMaxRun = kSubframes * (kFirstTableCPosition - kFirstBandPosition);

// Lists the flagged positions of the group in increasing order; returns how many there are.
int FlaggedPositions(const PacketFrame& frame, const PositionGroup& group,
                     std::uint8_t* positions) {
    int count = 0;
    for (int p = group.first; p < group.end; ++p) {
        // The position is stored whether flagged or not, and count moves on only for a flagged
        // one, so the next store overwrites a rejected entry. With 18 and 20 flagged but not 19,
        // the slots end as 18, 20. The caller's array needs room for the whole group, not just for
        // the flagged positions.
        positions[count] = static_cast<std::uint8_t>(p);
        count += frame.flags[p] != 0 ? 1 : 0;
    }
    return count;
}

// The band of every position, or -1 for the positions outside the bands.
constexpr std::array<std::int8_t, kPositions> kBandOfPosition = [] {
    std::array<std::int8_t, kPositions> table{};
    // Band 0 is a real band, so the zeros of the initialisation cannot stand for "no band".
    table.fill(-1);
    for (int b = 0; b < kBandsPerSubframe; ++b) {
        for (int p = kBands[b].first; p < kBands[b].end; ++p) {
            table[static_cast<std::size_t>(p)] = static_cast<std::int8_t>(b);
        }
    }
    return table;
}();

// CRC-16 with polynomial 0x1021 of every byte value, for the check byte.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits above bit 15 pile up here without being tested, and the cast below removes
            // them. Byte 1 reaches 0x8000 after seven shifts, and the eighth gives 0x1021 in the
            // low 16 bits.
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
        }
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

}  // namespace

// The position is not range-checked: 0 and 1 fall into the first group, and 208 and above into the
// last. Inside the coded range, 17 gives group 0, 18 gives group 1 and 124 gives group 2.
const PositionGroup& GroupOfPosition(int position) {
    if (position < kFirstBandPosition) {
        return kPositionGroups[0];
    }
    return position < kFirstTableCPosition ? kPositionGroups[1] : kPositionGroups[2];
}

std::uint8_t PacketCheckByte(std::uint16_t initial, const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = initial;
    for (std::size_t i = 0; i < length; ++i) {
        // Handles eight bits per step through the table. From an initial value of 0, the single
        // byte 1 gives 0x1021, which folds to 0x10 ^ 0x21 = 0x31. With length 0 the result is the
        // folded initial value.
        crc = ((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFFu]) & 0xFFFFu;
    }
    return static_cast<std::uint8_t>((crc & 0xFFu) ^ (crc >> 8));
}

int WritePacketSymbols(RangeCoder& coder, const PacketFrame& frame) {
    std::uint16_t symbols[kMaxRun];
    // Every run goes through the shared symbols array, so it must be filled again before each
    // call.
    auto code = [&](int type, int count) {
        return coder.EncodeSymbols(type, symbols, count) < 0 ? kStatusOutputFull : 1;
    };

    symbols[0] = frame.shift;
    if (code(kSymbolInputShift, 1) < 0) {
        return kStatusOutputFull;
    }
    symbols[0] = frame.stepIndex;
    if (code(kSymbolStepIndex, 1) < 0) {
        return kStatusOutputFull;
    }
    for (const PositionGroup& group : kPositionGroups) {
        const int count = group.end - group.first;
        for (int i = 0; i < count; ++i) {
            symbols[i] = frame.flags[group.first + i];
        }
        if (code(kSymbolFlag, count) < 0) {
            return kStatusOutputFull;
        }
    }
    for (int i = 0; i < kBandShiftCount; ++i) {
        symbols[i] = static_cast<std::uint16_t>(frame.bandShifts[i]);
    }
    if (code(kSymbolBandShift, kBandShiftCount) < 0) {
        return kStatusOutputFull;
    }
    for (const PositionGroup& group : kPositionGroups) {
        std::uint8_t positions[kPositions];
        const int flagged = FlaggedPositions(frame, group, positions);
        std::uint16_t* next = symbols;
        for (int k = 0; k < kSubframes; ++k) {
            for (int i = 0; i < flagged; ++i) {
                // The indices of one group are packed subframe after subframe into one run: with 5
                // flagged positions, subframe 1 takes entries 5 to 9 and the run has 15 symbols.
                next[i] = static_cast<std::uint16_t>(frame.indices[k][positions[i]]);
            }
            next += flagged;
        }
        if (code(group.type, kSubframes * flagged) < 0) {
            return kStatusOutputFull;
        }
    }
    return 1;
}

// On failure the frame is left partly overwritten. On success values and step still hold their
// former contents until DequantiseFrame runs.
int DecodePacketSymbols(RangeCoder& coder, PacketFrame& frame, const std::uint8_t* payload,
                        std::size_t length) {
    coder.StartDecoding(payload, length, kRangeBottom);
    std::uint16_t symbols[kMaxRun];
    auto decode = [&](int type, int count) { return coder.DecodeSymbols(type, symbols, count); };

    if (decode(kSymbolInputShift, 1) < 0) {
        return kStatusCorrupt;
    }
    frame.shift = static_cast<std::uint8_t>(symbols[0]);
    if (decode(kSymbolStepIndex, 1) < 0) {
        return kStatusCorrupt;
    }
    frame.stepIndex = static_cast<std::uint8_t>(symbols[0]);
    // Clears the positions outside the coded range as well, which no symbol in the stream would
    // reset.
    std::fill(std::begin(frame.flags), std::end(frame.flags), 0);
    for (const PositionGroup& group : kPositionGroups) {
        const int count = group.end - group.first;
        if (decode(kSymbolFlag, count) < 0) {
            return kStatusCorrupt;
        }
        for (int i = 0; i < count; ++i) {
            frame.flags[group.first + i] = static_cast<std::uint8_t>(symbols[i]);
        }
    }
    if (decode(kSymbolBandShift, kBandShiftCount) < 0) {
        return kStatusCorrupt;
    }
    for (int i = 0; i < kBandShiftCount; ++i) {
        frame.bandShifts[i] = static_cast<std::int16_t>(symbols[i]);
    }
    for (const PositionGroup& group : kPositionGroups) {
        std::uint8_t positions[kPositions];
        const int flagged = FlaggedPositions(frame, group, positions);
        if (flagged == 0) {
            continue;
        }
        if (decode(group.type, kSubframes * flagged) < 0) {
            return kStatusCorrupt;
        }
        const std::uint16_t* next = symbols;
        for (int k = 0; k < kSubframes; ++k) {
            for (int i = 0; i < flagged; ++i) {
                // Indices of unflagged positions keep what an earlier packet left in them, so
                // readers must look at the flag first.
                frame.indices[k][positions[i]] = static_cast<std::int16_t>(next[i]);
            }
            next += flagged;
        }
    }
    return static_cast<int>(coder.BytesConsumed());
}

// values and step are left out because they are not in the stream; step follows from stepIndex.
bool SameSymbols(const PacketFrame& a, const PacketFrame& b) {
    if (a.shift != b.shift || a.stepIndex != b.stepIndex ||
        !std::equal(std::begin(a.bandShifts), std::end(a.bandShifts), std::begin(b.bandShifts))) {
        return false;
    }
    for (int p = kFirstCodedPosition; p < kEndCodedPosition; ++p) {
        if (a.flags[p] != b.flags[p]) {
            return false;
        }
        // The index of an unflagged position is not transmitted, so a difference there is no
        // mismatch.
        if (a.flags[p] == 0) {
            continue;
        }
        for (int k = 0; k < kSubframes; ++k) {
            if (a.indices[k][p] != b.indices[k][p]) {
                return false;
            }
        }
    }
    return true;
}

void DequantiseFrame(PacketFrame& frame) {
    // Only flagged positions carry a level (and an index that belongs to this frame); all other
    // values are 0.
    for (int k = 0; k < kSubframes; ++k) {
        std::fill(std::begin(frame.values[k]), std::end(frame.values[k]), 0);
    }
    for (const PositionGroup& group : kPositionGroups) {
        std::uint8_t positions[kPositions];
        const int flagged = FlaggedPositions(frame, group, positions);
        for (int k = 0; k < kSubframes; ++k) {
            std::int16_t* values = frame.values[k];
            const std::int16_t* indices = frame.indices[k];
            // The shifts are stored subframe by subframe, so each subframe's bands begin
            // kBandsPerSubframe entries after the previous one's.
            const std::int16_t* shifts = frame.bandShifts + k * kBandsPerSubframe;
            for (int i = 0; i < flagged; ++i) {
                const int p = positions[i];
                const int band = kBandOfPosition[static_cast<std::size_t>(p)];
                const int shift = band < 0 ? 0 : shifts[band];
                // Brings the level back to the scale it had before the band shift: a level of 25
                // with shift 2 becomes 100. A position outside the bands has shift 0 and keeps its
                // level.
                values[p] = static_cast<std::int16_t>(group.levels[indices[p]] << shift);
            }
        }
    }
    frame.step = kStep[frame.stepIndex];
}

}  // namespace ymel2
