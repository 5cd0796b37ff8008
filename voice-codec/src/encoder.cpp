/*
 * Turns up to 768 samples into one packet: they are filtered, scaled, transformed in three
 * overlapping blocks, quantised with one common step and mapped onto level tables.
 * SelectCoefficients then picks the strongest positions that a byte budget allows, codes them and
 * decodes the result again as a check. Filter memories, the tail of the previous block and a
 * reservoir of unspent bytes pass from packet to packet, so one encoder must see a message in
 * order. The single range coder serves in turn for estimating, coding and checking, and each use
 * starts it afresh.
 */
#include "encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "codec_status.h"
#include "fixed_point.h"
#include "tables.h"

namespace ymel2 {

namespace {

// The selection stops this many bytes below the payload budget, the room that the fixed items
// (shift, step, flags and band shifts) need.
constexpr int kFixedItemsReserve = 38;
constexpr int kCodedPositions = kEndCodedPosition - kFirstCodedPosition;
// The largest energy of a position: three subframes at the largest level of table A.
constexpr int kMaxEnergy = 3 * 127;

// NearestLevel of every value from -128 to 127, for one table.
struct LevelLookup {
    std::uint8_t index[256];
};

constexpr LevelLookup MakeLookup(const std::int16_t* table, int size) {
    LevelLookup lookup{};
    for (int v = -128; v < 128; ++v) {
        lookup.index[v + 128] = static_cast<std::uint8_t>(NearestLevel(table, size, v));
    }
    return lookup;
}

// Indexed by the group number that CompandFrame passes (0, 1, 2), so the order must match
// kPositionGroups.
constexpr LevelLookup kLookups[3] = {MakeLookup(kLevelsA, kLevelCountA),
                                     MakeLookup(kLevelsB, kLevelCountB),
                                     MakeLookup(kLevelsC, kLevelCountC)};

// floor(2^64 / step) + 1 (2^64 / step for powers of two) for every step: its product with a
// numerator below 2^32, shifted down by 64 bits, is the quotient (as DivideByTotal shows).
constexpr std::array<std::uint64_t, kStepCount> kStepReciprocals = [] {
    std::array<std::uint64_t, kStepCount> table{};
    for (int i = 0; i < kStepCount; ++i) {
        // Dividing 2^64 - 1 and adding 1 avoids the 65-bit numerator and is still exact for powers
        // of two: a step of 2^15 gives (2^49 - 1) + 1 = 2^49.
        table[static_cast<std::size_t>(i)] =
            ~std::uint64_t{0} / static_cast<std::uint64_t>(kStep[i]) + 1;
    }
    return table;
}();

// (x << up) / step, truncated towards zero, for |x| < step.
std::int32_t QuantisedValue(std::int32_t x, int up, std::uint64_t reciprocal) {
    __extension__ typedef unsigned __int128 Wide;
    // The division works on the magnitude and the sign returns afterwards, which makes the
    // truncation symmetric: -1000 shifted up by 7 with step 20000 is -6, as 1000 is 6.
    const std::uint32_t magnitude = static_cast<std::uint32_t>(x < 0 ? -x : x) << up;
    const auto quotient =
        static_cast<std::int32_t>((static_cast<Wide>(magnitude) * reciprocal) >> 64);
    return x < 0 ? -quotient : quotient;
}

int NearestIndex(int group, const PositionGroup& levels, int v) {
    // The tables cover what QuantiseFrame and the band shifts produce: at most 127 in magnitude in
    // group 0, and -32 to 31 in the bands. A value outside the tables is searched for directly.
    if (v >= -128 && v < 128) {
        return kLookups[group].index[v + 128];
    }
    return NearestLevel(levels.levels, levels.levelCount, v);
}

}  // namespace

void QuantiseFrame(const SubframeCoefficients& X, PacketFrame& frame) {
    for (int k = 0; k < kSubframes; ++k) {
        frame.values[k][0] = 0;
        frame.values[k][1] = 0;
        std::fill(frame.values[k] + kEndCodedPosition, frame.values[k] + kPositions, 0);
    }
    // The largest magnitude from the extremes, which 32-bit compares find.
    std::int32_t highest = 0;
    std::int32_t lowest = 0;
    for (int k = 0; k < kSubframes; ++k) {
        for (int p = kFirstCodedPosition; p < kEndCodedPosition; ++p) {
            highest = std::max(highest, X[k][p]);
            lowest = std::min(lowest, X[k][p]);
        }
    }
    // The floor of 16384 keeps the step above that value even for silence. The 64-bit type lets
    // the most negative 32-bit value be negated without overflow.
    const std::int64_t largest = std::max<std::int64_t>({16384, highest, -std::int64_t{lowest}});
    // The last step is the fallback when no earlier one exceeds the largest magnitude; larger
    // coefficients are then clamped to step - 1 in quantise.
    int index = kStepCount - 1;
    for (int i = 0; i < kStepCount - 1; ++i) {
        if (largest + 1 <= kStep[i]) {
            index = i;
            break;
        }
    }
    frame.stepIndex = static_cast<std::uint8_t>(index);
    frame.step = kStep[index];
    const std::int32_t step = frame.step;
    const std::uint64_t reciprocal = kStepReciprocals[static_cast<std::size_t>(index)];

    // The quotients stay below 2^26 (|x| < step <= 98304, shifted up by 9 at most).
    auto quantise = [&](int k, int first, int end, int up, std::int32_t limit) {
        for (int p = first; p < end; ++p) {
            // QuantisedValue needs |x| < step. The bound also ties the shifts to the limits: x =
            // step - 1 gives 127 with a shift of 7 and 511 with a shift of 9.
            const std::int32_t x = std::clamp(X[k][p], 1 - step, step - 1);
            const std::int32_t v = std::clamp(QuantisedValue(x, up, reciprocal), -limit, limit);
            frame.values[k][p] = static_cast<std::int16_t>(v);
        }
    };
    for (int k = 0; k < kSubframes; ++k) {
        quantise(k, kFirstCodedPosition, kFirstBandPosition, 7, 127);
        quantise(k, kFirstBandPosition, kEndCodedPosition, 9, 511);
    }
}

// Finds the smallest shift that brings the band's largest magnitude below 32. A peak of 200 passes
// through 100 and 50 to 25, so the shift is 3; the cap of 4 is enough for the quantiser's limit,
// since 511 >> 4 is 31.
int BandShift(const PacketFrame& frame, int subframe, int first, int end) {
    int largest = 0;
    for (int p = first; p < end; ++p) {
        largest = std::max(largest, std::abs(static_cast<int>(frame.values[subframe][p])));
    }
    int shift = 0;
    while (shift < 4 && (largest >> shift) >= 32) {
        ++shift;
    }
    return shift;
}

// Replaces each coded value by its nearest table level and records the level's index, which is
// what gets coded. The values left behind are the reduced levels, and SelectCoefficients measures
// energy on them.
void CompandFrame(PacketFrame& frame) {
    for (int k = 0; k < kSubframes; ++k) {
        std::int16_t* values = frame.values[k];
        std::int16_t* indices = frame.indices[k];
        // Maps positions first .. end - 1 of group g, each reduced by shift, onto the group's
        // levels.
        auto map = [&](int g, int first, int end, int shift) {
            const PositionGroup& group = kPositionGroups[g];
            for (int p = first; p < end; ++p) {
                const int index = NearestIndex(g, group, values[p] >> shift);
                indices[p] = static_cast<std::int16_t>(index);
                values[p] = group.levels[index];
            }
        };
        map(0, kFirstCodedPosition, kFirstBandPosition, 0);
        for (int b = 0; b < kBandsPerSubframe; ++b) {
            const Band& band = kBands[b];
            // The shift must be taken before map overwrites the band's values, and it is kept in
            // the frame because the levels alone no longer show the band's scale.
            const int shift = BandShift(frame, k, band.first, band.end);
            frame.bandShifts[k * kBandsPerSubframe + b] = static_cast<std::int16_t>(shift);
            map(band.first < kFirstTableCPosition ? 1 : 2, band.first, band.end, shift);
        }
    }
}

void VoiceEncoder::ResetEncoder(int rate) {
    std::fill(std::begin(history_), std::end(history_), 0);
    dcInput_ = 0;
    dcOutput_ = 0;
    emphasis_ = 0;
    reservoir_ = 0;
    // Budgets in bytes per packet, truncated: a rate of 16 gives an average of 98 and a peak of
    // 108.
    average_ = rate * 98304 / 16000;
    peak_ = static_cast<int>(rate * 98304 * 0.00006875);
}

void VoiceEncoder::Filter(const std::int16_t* samples, int count) {
    // New samples go behind the kCoefficients samples kept from the previous packet, which the
    // first transform block overlaps.
    std::int32_t* current = history_ + kCoefficients;
    // The filter memories live in locals during the loop, so that they stay in registers.
    std::int32_t dcInput = dcInput_;
    std::int32_t dcOutput = dcOutput_;
    std::int32_t emphasis = emphasis_;
    for (int i = 0; i < count; ++i) {
        const std::int32_t x = samples[i];
        // Removes a constant offset: a steady input of 1000 gives 1000, then 127000 >> 7 = 992,
        // and goes on decaying.
        const std::int32_t y = ((127 * dcOutput) >> 7) - dcInput + x;
        dcInput = x;
        dcOutput = y;
        // Subtracts three quarters of the previous result: y = 1300 after 400 gives (5200 - 1200)
        // >> 2 = 1000. The memory keeps the unlimited value; limiting applies to the stored
        // sample.
        const std::int32_t e = (4 * y - 3 * emphasis) >> 2;
        emphasis = e;
        current[i] = LimitSample(e);
    }
    dcInput_ = dcInput;
    dcOutput_ = dcOutput;
    emphasis_ = emphasis;
    // A short last block is padded with its last filtered sample.
    if (count > 0) {
        std::fill(current + count, current + kSamplesPerPacket, current[count - 1]);
    }
}

int VoiceEncoder::EncodePacket(const std::int16_t* samples, std::size_t count, std::uint8_t* out,
                               std::size_t capacity) {
    if (count == 0) {
        return kStatusNoData;
    }
    // Tested before Filter runs, so a refused call leaves the encoder's state as it was.
    if (capacity < static_cast<std::size_t>(average_)) {
        return kStatusOutputFull;
    }
    const int n = static_cast<int>(std::min<std::size_t>(count, kSamplesPerPacket));
    Filter(samples, n);

    std::int32_t largest = 0;
    // The kept samples count too, because all blocks of the packet share one shift. A peak of
    // 32767 needs a shift of 6, which brings it to 511.
    for (const std::int32_t v : history_) {
        largest = std::max(largest, std::abs(v));
    }
    int shift = 0;
    while ((largest >> shift) > 511) {
        ++shift;
    }
    std::int32_t scaled[kHistorySamples];
    for (int i = 0; i < kHistorySamples; ++i) {
        scaled[i] = history_[i] >> shift;
    }
    // The tail is kept unscaled, since the next packet chooses its own shift. It must move after
    // scaled is filled, or the first block would lose its old samples.
    std::copy(history_ + kSamplesPerPacket, history_ + kHistorySamples, history_);

    SubframeCoefficients X;
    for (int k = 0; k < kSubframes; ++k) {
        // ForwardMdct returns a separate exponent for each block. Applying it here puts the three
        // subframes on one scale, as the single step of the frame requires.
        const int e = ForwardMdct(scaled + k * kCoefficients, X[k]);
        if (e > 0) {
            for (std::int32_t& c : X[k]) {
                c <<= e;
            }
        } else {
            for (std::int32_t& c : X[k]) {
                c >>= -e;
            }
        }
    }
    QuantiseFrame(X, frame_);
    frame_.shift = static_cast<std::uint8_t>(shift);

    // Bytes saved by short packets may be spent later, up to the peak. At rate 16, a first packet
    // of 80 bytes leaves 18 in the reservoir, so the next may take min(108, 18 + 98) = 108, given
    // enough capacity.
    const std::int64_t room = std::min<std::int64_t>(
        {peak_, static_cast<std::int64_t>(reservoir_) + average_,
         static_cast<std::int64_t>(std::min<std::size_t>(capacity, kScratchBytes))});
    const int budget = static_cast<int>(room);
    // The whole budget is charged first and the unused part is returned after coding, a net change
    // of average_ - length. The reservoir cannot go negative, because the budget is at most
    // reservoir_ + average_.
    reservoir_ += average_ - budget;

    // One byte of the budget is held back for the check byte in front, which can be computed only
    // once the payload is final.
    int length = SelectCoefficients(frame_, out + 1, budget - 1);
    if (length < 0) {
        return length;
    }
    out[0] = PacketCheckByte(0, out + 1, static_cast<std::size_t>(length));
    ++length;
    reservoir_ += budget - length;
    return length;
}

// Works in two passes: a trial run of the coder estimates how many positions fit, then real coding
// corrects the guess. The trial writes into out, so out holds meaningless bytes if the call fails.
int VoiceEncoder::SelectCoefficients(PacketFrame& frame, std::uint8_t* out, int budget) {
    CompandFrame(frame);
    coder_.StartEncoding(out, static_cast<std::size_t>(std::max(budget, 0)), kRangeBottom);
    coder_.ResetEstimationModels();
    std::fill(frame.flags + kFirstCodedPosition, frame.flags + kEndCodedPosition, 0);

    int energy[kPositions] = {};
    int perEnergy[kMaxEnergy + 2] = {};
    for (int p = kFirstCodedPosition; p < kEndCodedPosition; ++p) {
        for (int k = 0; k < kSubframes; ++k) {
            // A position is kept or dropped for the three subframes together, so its energy is the
            // sum of their level magnitudes.
            energy[p] += std::abs(static_cast<int>(frame.values[k][p]));
        }
        ++perEnergy[energy[p]];
    }
    // Strongest first; on equal energy the lower position (a counting sort, stable).
    int start[kMaxEnergy + 2];
    int next = 0;
    // Counting down gives the highest energy the first slots: energies 5, 9, 5 at positions 2, 3,
    // 4 give the order 3, 2, 4.
    for (int e = kMaxEnergy + 1; e-- > 0;) {
        start[e] = next;
        next += perEnergy[e];
    }
    int order[kCodedPositions];
    for (int p = kFirstCodedPosition; p < kEndCodedPosition; ++p) {
        order[start[energy[p]]++] = p;
    }
    for (const int p : order) {
        if (energy[p] == 0) {
            break;
        }
        const std::uint16_t symbols[kSubframes] = {static_cast<std::uint16_t>(frame.indices[0][p]),
                                                   static_cast<std::uint16_t>(frame.indices[1][p]),
                                                   static_cast<std::uint16_t>(frame.indices[2][p])};
        // With a payload budget of 97 the selection ends once the estimate reaches 59 bytes, and
        // the position that reached it stays unflagged.
        if (coder_.EstimateSymbols(GroupOfPosition(p).type, symbols, kSubframes) < 0 ||
            static_cast<int>(coder_.BytesWritten()) >= budget - kFixedItemsReserve) {
            break;
        }
        frame.flags[p] = 1;
    }
    coder_.FinishEncoding();  // closes the estimate; its bytes are overwritten below

    // Code for real, dropping the highest flagged position until the packet fits.
    for (;;) {
        const int length = CodeOnly(frame, scratch_, kScratchBytes);
        if (length < 0) {
            return length;
        }
        int highest = kEndCodedPosition - 1;
        while (highest >= kFirstCodedPosition && frame.flags[highest] == 0) {
            --highest;
        }
        // While positions are still flagged the length must stay below the budget; with none left
        // it may equal it. For a budget of 97, a 97-byte coding drops another position, unless no
        // flags remain.
        const bool fits = length < budget || (highest < kFirstCodedPosition && length <= budget);
        if (fits) {
            const int checked = CheckCoded(frame, scratch_, length);
            if (checked < 0) {
                return checked;
            }
            std::memcpy(out, scratch_, static_cast<std::size_t>(length));
            return length;
        }
        if (highest < kFirstCodedPosition) {
            return kStatusPacketTooLarge;
        }
        // Every retry has one flag fewer, so the loop ends at the latest when none is left.
        frame.flags[highest] = 0;
    }
}

int VoiceEncoder::CodeOnly(const PacketFrame& frame, std::uint8_t* scratch, std::size_t capacity) {
    coder_.StartEncoding(scratch, capacity, kRangeBottom);
    if (WritePacketSymbols(coder_, frame) < 0) {
        return kStatusOutputFull;
    }
    return coder_.FinishEncoding();
}

// Decodes the finished bytes into checkFrame_, leaving the frame itself untouched, and requires
// the same symbols and the exact length. It takes over coder_, so the encoding must be finished
// first.
int VoiceEncoder::CheckCoded(const PacketFrame& frame, const std::uint8_t* scratch, int length) {
    const int consumed =
        DecodePacketSymbols(coder_, checkFrame_, scratch, static_cast<std::size_t>(length));
    if (consumed < 0) {
        return consumed;
    }
    if (consumed != length || !SameSymbols(frame, checkFrame_)) {
        return kStatusCorrupt;
    }
    return consumed;
}

// Codes the frame with its flags as they stand, dropping nothing to fit, and leaves the checked
// bytes in scratch.
int VoiceEncoder::CodePacketSymbols(const PacketFrame& frame, std::uint8_t* scratch,
                                    std::size_t capacity) {
    const int length = CodeOnly(frame, scratch, capacity);
    return length < 0 ? length : CheckCoded(frame, scratch, length);
}

}  // namespace ymel2
