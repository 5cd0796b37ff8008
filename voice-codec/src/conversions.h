// Whole-message conversions between a parsed source and a destination file.
#pragma once

#include <cstdint>

#include "memory_stream.h"
#include "wave_header.h"

namespace ymel2 {

// The packet bytes of a stream must fit the 24-bit length of the stream header.
inline constexpr std::uint32_t kMaxPacketBytes = 0xFFFFFF;
// The most packets a decoded file holds: its RIFF sizes stay within 32 bits.
inline constexpr std::uint32_t kMaxDecodedPackets = (0xFFFFFFFFu - kPcmHeaderBytes) / 1536;

// Encodes the samples from the source's position to its end: 1, or 0 with no destination file.
// maxPacketBytes lowers the limit of the packet bytes (for tests).
int EncodeWaveToFile(MemoryStream& source, const WaveHeader& header, const char* destination,
                     std::uint32_t maxPacketBytes = kMaxPacketBytes);

// Decodes the packets at the source's position (the stream header): 1 once the destination is
// written, holding the packets decoded before the first bad one; 0 when it cannot be written.
int DecodeWaveToFile(MemoryStream& source, const WaveHeader& header, const char* destination);

}  // namespace ymel2
