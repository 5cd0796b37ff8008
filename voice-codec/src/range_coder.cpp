#include "range_coder.h"

#include "codec_status.h"

namespace ymel2 {

namespace {

constexpr std::uint32_t kTopSettled = 1u << 24;

// The top byte of low can be sent when low and low + range agree in it.
bool TopByteSettled(std::uint32_t low, std::uint32_t range) {
    return (low ^ (low + range)) < kTopSettled;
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
    for (int i = 0; i < n; ++i) {
        freq[i] = 1;
        cum[i] = static_cast<std::uint32_t>(i);
    }
    cum[n] = static_cast<std::uint32_t>(n);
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

int RangeCoder::EncodeWithModel(FrequencyModel& model, const std::uint16_t* symbols, int count) {
    for (int i = 0; i < count; ++i) {
        const int s = symbols[i];
        const std::uint32_t r = DivideByTotal(range_, model.total);
        low_ += model.cum[s] * r;
        range_ = model.freq[s] * r;
        while (TopByteSettled(low_, range_)) {
            if (!PutByte()) {
                return kStatusOutputFull;
            }
            range_ <<= 8;
            low_ <<= 8;
        }
        // The top bytes would not settle: cut the range back to the next boundary instead of
        // carrying into bytes already sent.
        while (range_ < bottom_) {
            range_ = ((0u - low_) & (bottom_ - 1)) << 8;
            if (!PutByte()) {
                return kStatusOutputFull;
            }
            low_ <<= 8;
        }
        model.Update(s);
    }
    return 1;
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

int RangeCoder::DecodeSymbols(int type, std::uint16_t* out, int count) {
    if (count <= 0) {
        return 1;
    }
    ResetModel(type);
    // Every stream the encoder writes holds at least its four final bytes, and the decoder
    // reads one byte for every byte the encoder sent: a stream that runs dry is truncated.
    if (inputShort_) {
        return kStatusCorrupt;
    }
    FrequencyModel& model = model_;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t r = DivideByTotal(range_, model.total);
        range_ = r;
        // The symbol s with cum[s] <= (code - low) / r < cum[s + 1], found without dividing:
        // cum x r never exceeds the range, so the products fit in 32 bits.
        const std::uint32_t offset = code_ - low_;
        if (model.total * r <= offset) {
            return kStatusCorrupt;
        }
        int s = 0;
        while (model.cum[s + 1] * r <= offset) {
            ++s;
        }
        out[i] = static_cast<std::uint16_t>(s);
        low_ += model.cum[s] * r;
        range_ = model.freq[s] * r;
        model.Update(s);
        while (TopByteSettled(low_, range_)) {
            if (!NextByte()) {
                return kStatusCorrupt;
            }
            range_ <<= 8;
            low_ <<= 8;
        }
        while (range_ < bottom_) {
            if (!NextByte()) {
                return kStatusCorrupt;
            }
            range_ = ((0u - low_) << 8) & ((bottom_ - 1) << 8);
            low_ <<= 8;
        }
    }
    return 1;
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
