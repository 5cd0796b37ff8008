// A read cursor over bytes held in memory (a caller's buffer or a file read into memory).
// Positions are 64-bit and every move is clamped to the end, so no size read from a file can
// move the cursor backwards or past the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ymel2 {

class MemoryStream {
public:
    MemoryStream() = default;
    MemoryStream(const std::uint8_t* base, std::uint64_t size) { Attach(base, size); }

    const std::uint8_t* Attach(const std::uint8_t* base, std::uint64_t size);

    // Copies at most Remaining() bytes and returns the count.
    std::size_t Read(void* destination, std::size_t length);
    // Reads a 32-bit little-endian value when 4 bytes remain.
    bool ReadLe32(std::uint32_t& value);
    // Moves forward by offset, at most to the end; returns the new position's address.
    const std::uint8_t* Skip(std::uint64_t offset);
    void Rewind() { position_ = 0; }
    bool AtEnd() const { return base_ == nullptr || position_ >= size_; }
    std::uint64_t Remaining() const { return base_ == nullptr ? 0 : size_ - position_; }
    const std::uint8_t* Current() const { return base_ == nullptr ? nullptr : base_ + position_; }
    std::uint64_t Position() const { return position_; }

private:
    const std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace ymel2
