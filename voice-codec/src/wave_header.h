// RIFF WAVE headers of the two file forms:
//   PCM:        "RIFF" size "WAVE" "fmt " 18 <format> "data" pcmSize <samples>
//   compressed: "RIFF" size "WAVE" "fmt " 18 <format> "yMel" compressedSize + 8
//               compressedSize pcmSize <stream header: 1, packet bytes (24-bit)> <packets>
// The 18 format bytes are carried over unchanged from the source file.
#pragma once

#include <cstdint>

#include "file_io.h"
#include "memory_stream.h"

namespace ymel2 {

inline constexpr int kFormatBytes = 18;
inline constexpr std::uint32_t kPcmHeaderBytes = 46;
inline constexpr std::uint32_t kCompressedHeaderBytes = 54;
inline constexpr std::uint32_t kStreamHeaderBytes = 4;

struct WaveHeader {
    std::uint8_t format[kFormatBytes] = {};
    std::uint32_t pcmSize = 0;
    std::uint32_t compressedSize = 0;  // stream header plus packets
    bool compressed = false;

    std::uint16_t BitsPerSample() const;
};

// The header to read a file that is expected to be compressed.
struct CompressedWaveHeader : WaveHeader {
    CompressedWaveHeader() { compressed = true; }
};

// Walks the chunks from the stream's position. On success the stream stands at the first sample
// ("data") or at the stream header ("yMel"); a walk that finds neither keeps the defaults.
bool ReadWaveHeader(MemoryStream& stream, WaveHeader& header);

// Writes the header of the form that header.compressed selects.
bool WriteWaveHeader(FileOutputStream& stream, const WaveHeader& header);

}  // namespace ymel2
