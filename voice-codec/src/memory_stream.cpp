/*
 * Implements a cursor whose position_ stays at or below size_, so that the subtraction in
 * Remaining cannot wrap.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"

namespace ymel2 {

const std::uint8_t* MemoryStream::Attach(const std::uint8_t* base, std::uint64_t size) {
    base_ = base;
    size_ = base == nullptr ? 0 : size;
    position_ = 0;
    return base_;
}

std::size_t MemoryStream::Read(void* destination, std::size_t length) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, Remaining()));
    // memcpy must not be given a null pointer, even for zero bytes.
    if (count > 0) {
        std::memcpy(destination, base_ + position_, count);
        position_ += count;
    }
    return count;
}

bool MemoryStream::ReadLe32(std::uint32_t& value) {
    // With fewer than 4 bytes left, neither value nor the cursor changes.
    if (Remaining() < 4) {
        return false;
    }
    value = LoadLe32(base_ + position_);
    position_ += 4;
    return true;
}

const std::uint8_t* MemoryStream::Skip(std::uint64_t offset) {
    if (base_ == nullptr) {
        return nullptr;
    }
    // With 10 bytes left, an offset of 4000 moves the cursor by 10.
    position_ += std::min(offset, Remaining());
    return base_ + position_;
}

}  // namespace ymel2
