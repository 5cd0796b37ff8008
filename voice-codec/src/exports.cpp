// The library's four entry points. Each call parses its source, then either converts it or
// writes it to the destination unchanged. No exception leaves the library.
#include <cstdint>
#include <vector>

#include "conversions.h"
#include "file_io.h"
#include "memory_stream.h"
#include "voice-codec/ymel2.h"
#include "wave_header.h"

namespace ymel2 {

namespace {

enum class Direction { kEncode, kDecode };

// Bad arguments, a header that does not parse and a failed copy all give 0; a converter's result
// is passed on as it is. The bytes are read in place, so the caller keeps them alive for the whole
// call.
int Convert(const std::uint8_t* bytes, std::uint64_t size, const char* destination,
            Direction direction) {
    if (bytes == nullptr || destination == nullptr) {
        return 0;
    }
    MemoryStream source(bytes, size);
    WaveHeader pcmHeader;
    CompressedWaveHeader compressedHeader;
    // The derived header is bound by reference to its base, so the parser fills the whole object
    // and not a sliced copy.
    WaveHeader& header = direction == Direction::kEncode ? pcmHeader : compressedHeader;
    if (!ReadWaveHeader(source, header)) {
        return 0;
    }
    // Input that is already compressed, or whose samples are not 16 bits wide, fails this test and
    // reaches the copy at the end.
    if (direction == Direction::kEncode && !header.compressed && header.BitsPerSample() == 16) {
        return EncodeWaveToFile(source, header, destination);
    }
    if (direction == Direction::kDecode && header.compressed) {
        return DecodeWaveToFile(source, header, destination);
    }
    // The copy starts at bytes and not at the stream's cursor, which parsing may have moved.
    return WriteWholeFile(destination, bytes, static_cast<std::size_t>(size)) ? 1 : 0;
}

int ConvertFile(const char* source, const char* destination, Direction direction) {
    if (source == nullptr) {
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    // An empty file stops here, since an empty vector may have no data pointer to pass on.
    if (!ReadWholeFile(source, bytes) || bytes.empty()) {
        return 0;
    }
    return Convert(bytes.data(), bytes.size(), destination, direction);
}

// An exception must not cross the extern "C" boundary into a caller that may not be C++, so
// whatever is thrown becomes the failure result 0.
template <typename Action>
int Guarded(Action action) {
    try {
        return action();
    } catch (...) {
        return 0;  // out of memory
    }
}

}  // namespace

}  // namespace ymel2

using ymel2::Direction;

extern "C" int yMel2EncodeFileToFile(const char* source, const char* destination) {
    return ymel2::Guarded(
        [&] { return ymel2::ConvertFile(source, destination, Direction::kEncode); });
}

extern "C" int yMel2EncodeMemToFile(const void* buffer, unsigned int size,
                                    const char* destination) {
    return ymel2::Guarded([&] {
        return ymel2::Convert(static_cast<const std::uint8_t*>(buffer), size, destination,
                              Direction::kEncode);
    });
}

extern "C" int yMel2DecodeFileToFile(const char* source, const char* destination) {
    return ymel2::Guarded(
        [&] { return ymel2::ConvertFile(source, destination, Direction::kDecode); });
}

extern "C" int yMel2DecodeMemToFile(const void* buffer, unsigned int size,
                                    const char* destination) {
    return ymel2::Guarded([&] {
        return ymel2::Convert(static_cast<const std::uint8_t*>(buffer), size, destination,
                              Direction::kDecode);
    });
}
