// RIFF WAVE files with PCM data: reading the header and writing a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/format.h"

namespace kuv::sound {

struct WavInfo {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    SampleFormat sample = SampleFormat::S16;
    std::size_t dataOffset = 0;  // where the samples begin
    std::size_t dataBytes = 0;   // sample bytes, cut to what the input holds
};

// Parses the header of a PCM WAV image of `size` bytes. Returns 0, or a negative
// code when the image is not a PCM WAV file (8 or 16 bits, 1 or 2 channels) or
// when a chunk points outside the image. A data size larger than the image is cut.
[[nodiscard]] int ParseWavHeader(const std::uint8_t* image, std::size_t size, WavInfo* info);

// The 44-byte header of a PCM file with `dataBytes` bytes of samples.
void BuildWavHeader(const StreamFormat& format, std::uint32_t dataBytes, std::uint8_t out[44]);

// Writes a PCM WAV file: a header first, samples appended, sizes fixed on Close
// (and kept current every second of sound so that a reader sees a valid file).
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    [[nodiscard]] int Open(const std::string& path, const StreamFormat& format);
    [[nodiscard]] int Append(const void* data, std::size_t bytes);
    // Hands what was appended to the file now (others may be following it).
    [[nodiscard]] int Flush();
    int Close();
    [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }

private:
    int UpdateSizes();

    std::FILE* file_ = nullptr;
    StreamFormat format_{};
    std::uint32_t dataBytes_ = 0;
    std::uint32_t bytesSinceUpdate_ = 0;
};

}  // namespace kuv::sound
