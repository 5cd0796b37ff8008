#include "range_coder.h"

#include <algorithm>
#include <type_traits>

#include "codec_status.h"

namespace ymel2 {

namespace {

constexpr std::uint32_t kTopSettled = 1u << 24;

// The top byte of low can be sent when low and low + range agree in it.
bool TopByteSettled(std::uint32_t low, std::uint32_t range) {
    return (low ^ (low + range)) < kTopSettled;
}

// The model gains 1 at symbol s: every cumulative frequency above s grows by 1.
template <int kSymbols>
void Adapt(std::uint32_t* cum, int s) {
    for (int j = 1; j <= kSymbols; ++j) {
        cum[j] += j > s ? 1u : 0u;
    }
}

// Calls run with the alphabet size n as a compile-time constant, so that the model loops of
// each alphabet are unrolled; an alphabet not in the table gives kStatusCorrupt.
template <typename Run>
int WithAlphabet(int n, Run run) {
    switch (n) {
        case 2:
            return run(std::integral_constant<int, 2>{});
        case 5:
            return run(std::integral_constant<int, 5>{});
        case 7:
            return run(std::integral_constant<int, 7>{});
        case 8:
            return run(std::integral_constant<int, 8>{});
        case 9:
            return run(std::integral_constant<int, 9>{});
        case 13:
            return run(std::integral_constant<int, 13>{});
        case 23:
            return run(std::integral_constant<int, 23>{});
        default:
            return kStatusCorrupt;
    }
}

}  // namespace

int AlphabetSize(int type) {
    switch (type) {
        case kSymbolLevelA:
            return 23;
        case kSymbolLevelB:
            return 13;
        case kSymbolLevelC:
            return 9;
        case kSymbolBandShift:
            return 5;
        case kSymbolInputShift:
            return 7;
        case kSymbolStepIndex:
            return 8;
        case kSymbolFlag:
            return 2;
        default:
            return 0;
    }
}

std::uint32_t FrequencyModel::Reset(int symbols) {
    n = symbols;
    for (int i = 0; i <= kMaxSymbols; ++i) {
        cum[i] = static_cast<std::uint32_t>(std::min(i, n));
    }
    total = static_cast<std::uint32_t>(n);
    return total;
}

std::uint32_t RangeCoder::ResetModel(int type) {
    const int size = AlphabetSize(type);
    if (size == 0) {
        return model_.total;
    }
    return model_.Reset(size);
}

void RangeCoder::StartEncoding(std::uint8_t* buffer, std::size_t capacity, std::uint32_t bottom) {
    output_ = buffer;
    capacity_ = capacity;
    written_ = 0;
    bottom_ = bottom;
    low_ = 0;
    range_ = 0xFFFFFFFFu;
}

bool RangeCoder::PutByte() {
    if (written_ >= capacity_) {
        return false;
    }
    output_[written_++] = static_cast<std::uint8_t>(low_ >> 24);
    return true;
}

// Codes the run with the state held in locals, and stores the state back when the run ends or
// the output fills (then as it stood when the byte did not fit).
template <int kSymbols>
int RangeCoder::EncodeRun(FrequencyModel& model, const std::uint16_t* symbols, int count) {
    std::uint32_t cum[kSymbols + 1];
    std::copy(model.cum, model.cum + kSymbols + 1, cum);
    std::uint32_t low = low_;
    std::uint32_t range = range_;
    std::size_t written = written_;
    const std::uint32_t bottom = bottom_;
    std::uint8_t* const output = output_;
    const std::size_t capacity = capacity_;
    int status = 1;
    for (int i = 0; i < count && status == 1; ++i) {
        const int s = symbols[i];
        const std::uint32_t r = DivideByTotal(range, cum[kSymbols]);
        low += cum[s] * r;
        range = (cum[s + 1] - cum[s]) * r;
        while (TopByteSettled(low, range)) {
            if (written >= capacity) {
                status = kStatusOutputFull;
                break;
            }
            output[written++] = static_cast<std::uint8_t>(low >> 24);
            range <<= 8;
            low <<= 8;
        }
        // The top bytes would not settle: cut the range back to the next boundary instead of
        // carrying into bytes already sent.
        while (status == 1 && range < bottom) {
            range = ((0u - low) & (bottom - 1)) << 8;
            if (written >= capacity) {
                status = kStatusOutputFull;
                break;
            }
            output[written++] = static_cast<std::uint8_t>(low >> 24);
            low <<= 8;
        }
        if (status == 1) {
            Adapt<kSymbols>(cum, s);
        }
    }
    std::copy(cum, cum + kSymbols + 1, model.cum);
    model.total = cum[kSymbols];
    low_ = low;
    range_ = range;
    written_ = written;
    return status;
}

int RangeCoder::EncodeWithModel(FrequencyModel& model, const std::uint16_t* symbols, int count) {
    return WithAlphabet(model.n, [&](auto symbolCount) {
        return EncodeRun<decltype(symbolCount)::value>(model, symbols, count);
    });
}

int RangeCoder::EncodeSymbols(int type, const std::uint16_t* symbols, int count) {
    if (count <= 0) {
        return 1;
    }
    ResetModel(type);
    return EncodeWithModel(model_, symbols, count);
}

int RangeCoder::FinishEncoding() {
    if (capacity_ - written_ < 4) {
        return kStatusOutputFull;
    }
    for (int i = 0; i < 4; ++i) {
        PutByte();
        low_ <<= 8;
    }
    return static_cast<int>(written_);
}

void RangeCoder::StartDecoding(const std::uint8_t* buffer, std::size_t length,
                               std::uint32_t bottom) {
    input_ = buffer;
    inputLeft_ = length;
    inputLength_ = length;
    bottom_ = bottom;
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    code_ = 0;
    inputShort_ = length < 4;
    for (int i = 0; i < 4 && inputLeft_ > 0; ++i) {
        NextByte();
    }
}

bool RangeCoder::NextByte() {
    if (inputLeft_ == 0) {
        return false;
    }
    code_ = (code_ << 8) | *input_++;
    --inputLeft_;
    return true;
}

// Decodes the run with the state held in locals, and stores the state back when the run ends
// or fails (then as it stood at the failure).
template <int kSymbols>
int RangeCoder::DecodeRun(std::uint16_t* out, int count) {
    FrequencyModel& model = model_;
    std::uint32_t cum[kSymbols + 1];
    std::copy(model.cum, model.cum + kSymbols + 1, cum);
    std::uint32_t low = low_;
    std::uint32_t range = range_;
    std::uint32_t code = code_;
    const std::uint32_t bottom = bottom_;
    const std::uint8_t* input = input_;
    const std::uint8_t* const end = input_ + inputLeft_;
    int status = 1;
    for (int i = 0; i < count && status == 1; ++i) {
        const std::uint32_t total = cum[kSymbols];
        const std::uint32_t r = DivideByTotal(range, total);
        range = r;
        // The symbol s with cum[s] <= (code - low) / r < cum[s + 1], found without dividing:
        // cum x r never exceeds the range, so the products fit in 32 bits.
        const std::uint32_t offset = code - low;
        if (total * r <= offset) {
            status = kStatusCorrupt;
            break;
        }
        int s = 0;
        for (int j = 1; j < kSymbols; ++j) {
            s += cum[j] * r <= offset ? 1 : 0;
        }
        out[i] = static_cast<std::uint16_t>(s);
        low += cum[s] * r;
        range = (cum[s + 1] - cum[s]) * r;
        Adapt<kSymbols>(cum, s);
        // Every stream the encoder writes holds at least its four final bytes, and the decoder
        // reads one byte for every byte the encoder sent: a stream that runs dry is truncated.
        while (TopByteSettled(low, range)) {
            if (input == end) {
                status = kStatusCorrupt;
                break;
            }
            code = (code << 8) | *input++;
            range <<= 8;
            low <<= 8;
        }
        while (status == 1 && range < bottom) {
            if (input == end) {
                status = kStatusCorrupt;
                break;
            }
            code = (code << 8) | *input++;
            range = ((0u - low) << 8) & ((bottom - 1) << 8);
            low <<= 8;
        }
    }
    std::copy(cum, cum + kSymbols + 1, model.cum);
    model.total = cum[kSymbols];
    low_ = low;
    range_ = range;
    code_ = code;
    inputLeft_ = static_cast<std::size_t>(end - input);
    input_ = input;
    return status;
}

int RangeCoder::DecodeSymbols(int type, std::uint16_t* out, int count) {
    if (count <= 0) {
        return 1;
    }
    ResetModel(type);
    if (inputShort_) {
        return kStatusCorrupt;
    }
    return WithAlphabet(model_.n, [&](auto symbolCount) {
        return DecodeRun<decltype(symbolCount)::value>(out, count);
    });
}

void RangeCoder::ResetEstimationModels() {
    estimation_[kSymbolLevelA].Reset(AlphabetSize(kSymbolLevelA));
    estimation_[kSymbolLevelB].Reset(AlphabetSize(kSymbolLevelB));
    estimation_[kSymbolLevelC].Reset(AlphabetSize(kSymbolLevelC));
}

int RangeCoder::EstimateSymbols(int type, const std::uint16_t* symbols, int count) {
    if (type < kSymbolLevelA || type > kSymbolLevelC) {
        return 1;
    }
    return EncodeWithModel(estimation_[type], symbols, count);
}

}  // namespace ymel2
