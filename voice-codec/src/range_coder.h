// Byte-wise, carry-less range coder with adaptive frequency models. Every run of symbols
// (one EncodeSymbols or DecodeSymbols call) restarts its model, so a packet is a sequence of
// independently adapted runs inside one arithmetic stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ymel2 {

// Symbol types and their alphabets.
enum SymbolType : int {
    kSymbolLevelA = 0,       // 23 level indices, positions 2 to 17
    kSymbolLevelB = 1,       // 13 level indices, positions 18 to 123
    kSymbolLevelC = 2,       // 9 level indices, positions 124 to 207
    kSymbolBandShift = 3,    // 5 band shifts, 0 to 4
    kSymbolInputShift = 10,  // 7 input shifts, 0 to 6
    kSymbolStepIndex = 11,   // 8 step indices
    kSymbolFlag = 12,        // 2, position coded or not
};

inline constexpr std::uint32_t kRangeBottom = 1024;

// Adaptive frequency model: every symbol starts with frequency 1 and gains 1 when coded. The
// frequency of symbol s is cum[s + 1] - cum[s]; the entries behind cum[n] repeat the total, so
// that loops over all kMaxSymbols entries need no bound.
struct FrequencyModel {
    static constexpr int kMaxSymbols = 23;

    std::uint32_t total = 0;
    int n = 0;
    std::uint32_t cum[kMaxSymbols + 1] = {};

    // Sets the model to n symbols of frequency 1 and returns the total.
    std::uint32_t Reset(int symbols);
    std::uint32_t Frequency(int symbol) const { return cum[symbol + 1] - cum[symbol]; }
};

inline constexpr std::size_t kReciprocalCount = 1025;

// floor(2^64 / d) + 1 (2^64 / d for powers of two): the error of its product with a 32-bit
// value stays below 2^-32, less than the 1 / d that the floor can take.
inline constexpr std::array<std::uint64_t, kReciprocalCount> kReciprocals = [] {
    std::array<std::uint64_t, kReciprocalCount> table{};
    for (std::size_t d = 2; d < kReciprocalCount; ++d) {
        table[d] = ~std::uint64_t{0} / d + 1;
    }
    return table;
}();

// range / total without a division instruction: exact for every 32-bit range and every total
// from 2 to 1024; larger totals divide.
inline std::uint32_t DivideByTotal(std::uint32_t range, std::uint32_t total) {
    if (total >= 2 && total < kReciprocalCount) {
        __extension__ typedef unsigned __int128 Wide;
        return static_cast<std::uint32_t>((static_cast<Wide>(range) * kReciprocals[total]) >> 64);
    }
    return range / total;
}

// The alphabet size of a symbol type, or 0 for a type that does not exist.
int AlphabetSize(int type);

class RangeCoder {
public:
    // Resets the model for the type and returns its total; an unknown type changes nothing.
    std::uint32_t ResetModel(int type);

    void StartEncoding(std::uint8_t* buffer, std::size_t capacity, std::uint32_t bottom);
    // 1, or kStatusOutputFull when the output has no room left.
    int EncodeSymbols(int type, const std::uint16_t* symbols, int count);
    // The bytes written in all, or kStatusOutputFull when fewer than 4 bytes of room are left.
    int FinishEncoding();

    void StartDecoding(const std::uint8_t* buffer, std::size_t length, std::uint32_t bottom);
    // 1, or kStatusCorrupt when the stream does not decode: a code value outside the model,
    // or a stream that ends before its last symbol.
    int DecodeSymbols(int type, std::uint16_t* out, int count);

    std::size_t BytesWritten() const { return written_; }
    std::size_t BytesConsumed() const { return inputLength_ - inputLeft_; }
    std::uint32_t Code() const { return code_; }

    // The encoder's size estimate: three models (types 0, 1 and 2) that adapt across all
    // EstimateSymbols calls until reset, coded into the current output.
    void ResetEstimationModels();
    int EstimateSymbols(int type, const std::uint16_t* symbols, int count);

private:
    int EncodeWithModel(FrequencyModel& model, const std::uint16_t* symbols, int count);
    template <int kSymbols>
    int EncodeRun(FrequencyModel& model, const std::uint16_t* symbols, int count);
    template <int kSymbols>
    int DecodeRun(std::uint16_t* out, int count);
    bool PutByte();
    bool NextByte();

    FrequencyModel model_;
    FrequencyModel estimation_[3];

    std::uint32_t low_ = 0;
    std::uint32_t range_ = 0;
    std::uint32_t bottom_ = kRangeBottom;

    std::uint8_t* output_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t written_ = 0;

    const std::uint8_t* input_ = nullptr;
    std::size_t inputLeft_ = 0;
    std::size_t inputLength_ = 0;
    std::uint32_t code_ = 0;
    bool inputShort_ = false;
};

}  // namespace ymel2
