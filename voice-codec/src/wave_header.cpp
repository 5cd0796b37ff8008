/*
 * Converts between a WaveHeader and the bytes at the front of a RIFF WAVE file. Reading walks the
 * chunks and stops at the first "data" or "yMel" chunk, so the format bytes are picked up only if
 * their chunk comes before it. Writing builds the whole header in a local buffer through one
 * advancing pointer and hands it to the stream in a single call.
 */
#include "wave_header.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"

namespace ymel2 {

namespace {

// Turns the value back into its little-endian bytes, so the comparison follows file order on any
// host.
bool IsId(std::uint32_t value, const char* id) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, value);
    return std::memcmp(bytes, id, 4) == 0;
}

void PutId(std::uint8_t*& p, const char* id) {
    std::memcpy(p, id, 4);
    p += 4;
}

void Put32(std::uint8_t*& p, std::uint32_t value) {
    StoreLe32(p, value);
    p += 4;
}

}  // namespace

std::uint16_t WaveHeader::BitsPerSample() const {
    return LoadLe16(format + 14);
}

bool ReadWaveHeader(MemoryStream& stream, WaveHeader& header) {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    if (!stream.ReadLe32(id) || !IsId(id, "RIFF")) {
        return false;
    }
    stream.Skip(4);
    if (!stream.ReadLe32(id) || !IsId(id, "WAVE")) {
        return false;
    }
    // Every chunk moves the walk forward by at least its 8 header bytes.
    while (stream.Remaining() >= 8) {
        stream.ReadLe32(id);
        stream.ReadLe32(size);
        if (IsId(id, "fmt ")) {
            // A 16-byte format chunk leaves the last two format bytes as they were; a 40-byte one
            // fills all 18 and skips 22.
            const std::uint32_t kept = std::min<std::uint32_t>(size, kFormatBytes);
            stream.Read(header.format, kept);
            stream.Skip(size - kept);
        } else if (IsId(id, "data")) {
            header.compressed = false;
            header.pcmSize = size;
            header.compressedSize = 0;
            return true;
        } else if (IsId(id, "yMel")) {
            stream.ReadLe32(header.compressedSize);
            stream.ReadLe32(header.pcmSize);
            header.compressed = true;
            return true;
        } else {
            if (stream.AtEnd()) {
                return true;
            }
            stream.Skip(size);  // no pad byte after an odd size
        }
    }
    return true;
}

bool WriteWaveHeader(FileOutputStream& stream, const WaveHeader& header) {
    std::uint8_t bytes[kCompressedHeaderBytes];
    std::uint8_t* p = bytes;
    PutId(p, "RIFF");
    if (header.compressed) {
        // The RIFF size leaves out the first 8 bytes, its own id and size: compressedSize 1000
        // gives 1046.
        Put32(p, header.compressedSize + (kCompressedHeaderBytes - 8));
    } else {
        Put32(p, header.pcmSize + (kPcmHeaderBytes - 8));
    }
    PutId(p, "WAVE");
    PutId(p, "fmt ");
    Put32(p, kFormatBytes);
    std::memcpy(p, header.format, kFormatBytes);
    p += kFormatBytes;
    if (header.compressed) {
        PutId(p, "yMel");
        // The extra 8 covers the two size fields that follow inside the chunk.
        Put32(p, header.compressedSize + 8);
        Put32(p, header.compressedSize);
        Put32(p, header.pcmSize);
    } else {
        PutId(p, "data");
        Put32(p, header.pcmSize);
    }
    return stream.Write(bytes, static_cast<std::size_t>(p - bytes));
}

}  // namespace ymel2
