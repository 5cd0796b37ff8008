/*
 * Parses and builds PCM WAV headers and writes WAV files that can be read while they grow. The
 * parser walks the RIFF chunks and reports where the samples lie, without copying them. The writer
 * begins with a header for zero bytes, appends samples behind it, and rewrites the header after
 * roughly each second of sound and on close. Numbers are converted byte by byte, so the
 * little-endian layout does not depend on the host.
 */
#include "sound/wav.h"

#include <cstring>

#include "sound/stream.h"

namespace kuv::sound {
namespace {

std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void WriteU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

int ParseWavHeader(const std::uint8_t* image, std::size_t size, WavInfo* info) {
    if (image == nullptr || info == nullptr) return kSoundErrBadArgument;
    // The first 12 bytes are the RIFF tag, its size and the WAVE tag. The RIFF size is not
    // consulted; `size` sets the bounds.
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return kSoundErrFormat;
    bool haveFormat = false;
    // Filled locally and copied out only on success, so a failed parse leaves *info unchanged.
    WavInfo found;
    std::size_t pos = 12;
    // pos never passes size, so the subtraction cannot wrap; the loop ends when no full chunk
    // header is left.
    while (size - pos >= 8) {
        const std::uint8_t* chunk = image + pos;
        const std::size_t length = ReadU32(chunk + 4);
        const std::size_t bodyAt = pos + 8;
        const std::size_t available = size - bodyAt;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below take up the first 16 bytes of the chunk body; longer format
            // chunks are accepted and the rest is ignored.
            if (length < 16 || length > available) return kSoundErrFormat;
            const std::uint16_t tag = ReadU16(chunk + 8);
            const std::uint16_t channels = ReadU16(chunk + 10);
            const std::uint32_t rate = ReadU32(chunk + 12);
            const std::uint16_t bits = ReadU16(chunk + 22);
            if (tag != kFormatPcm && tag != kFormatExtensible) return kSoundErrFormat;
            if (channels < 1 || channels > 2 || rate == 0) return kSoundErrFormat;
            if (bits == 16) {
                found.sample = SampleFormat::S16;
            } else if (bits == 8) {
                found.sample = SampleFormat::U8;
            } else {
                return kSoundErrFormat;
            }
            found.channels = channels;
            found.rate = rate;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to come first, because the frame size is needed to trim the data.
            if (!haveFormat) return kSoundErrFormat;
            found.dataOffset = bodyAt;
            // A length beyond the end of the image is clipped, so a truncated file still yields
            // the samples it has.
            found.dataBytes = length < available ? length : available;
            const std::size_t frame = (found.sample == SampleFormat::S16 ? 2 : 1) * found.channels;
            // Cuts a partial last frame: 4099 bytes of 16-bit stereo, at 4 bytes a frame, become
            // 4096.
            found.dataBytes -= found.dataBytes % frame;
            *info = found;
            return 0;
        }
        // Chunks are padded to an even length.
        const std::size_t step = length + (length & 1);
        // A chunk that runs past the image ends the search, which keeps pos within bounds.
        if (step > available) break;
        pos = bodyAt + step;
    }
    return kSoundErrFormat;
}

void BuildWavHeader(const StreamFormat& format, std::uint32_t dataBytes, std::uint8_t out[44]) {
    const auto frameBytes = static_cast<std::uint16_t>(format.FrameBytes());
    std::memcpy(out, "RIFF", 4);
    // The RIFF size counts everything after its own field: 36 remaining header bytes plus the
    // data, so 1000 data bytes give 1036.
    WriteU32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    WriteU32(out + 16, 16);
    WriteU16(out + 20, kFormatPcm);
    WriteU16(out + 22, format.channels);
    WriteU32(out + 24, format.rate);
    // Bytes per second; 22050 Hz in 16-bit mono gives 44100.
    WriteU32(out + 28, format.rate * frameBytes);
    WriteU16(out + 32, frameBytes);
    WriteU16(out + 34, static_cast<std::uint16_t>(format.BytesPerSample() * 8));
    std::memcpy(out + 36, "data", 4);
    WriteU32(out + 40, dataBytes);
}

WavWriter::~WavWriter() {
    Close();
}

int WavWriter::Open(const std::string& path, const StreamFormat& format) {
    // A writer can be reused: an earlier file is finished first, even if the new one then fails to
    // open.
    Close();
    if (!format.IsValid()) return kSoundErrBadArgument;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return kSoundErrNoDevice;
    std::uint8_t header[44];
    BuildWavHeader(format, 0, header);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
        std::fclose(file);
        return kSoundErrIo;
    }
    // Members are set only once the header is written, so a failed Open leaves the writer closed.
    file_ = file;
    format_ = format;
    dataBytes_ = 0;
    bytesSinceUpdate_ = 0;
    return 0;
}

int WavWriter::Append(const void* data, std::size_t bytes) {
    if (file_ == nullptr) return kSoundErrFailed;
    // RIFF sizes are 32-bit: stop growing before they would wrap.
    if (bytes > 0xFFFFFF00u - 36 - dataBytes_) return kSoundErrIo;
    if (std::fwrite(data, 1, bytes, file_) != bytes) return kSoundErrIo;
    dataBytes_ += static_cast<std::uint32_t>(bytes);
    bytesSinceUpdate_ += static_cast<std::uint32_t>(bytes);
    // Due after one second of sound, for example every 44100 bytes at 22050 Hz in 16-bit mono.
    if (bytesSinceUpdate_ >= format_.rate * format_.FrameBytes()) return UpdateSizes();
    return 0;
}

// Hands buffered bytes to the system but leaves the header's sizes as they were last written.
int WavWriter::Flush() {
    if (file_ == nullptr) return kSoundErrFailed;
    return std::fflush(file_) == 0 ? 0 : kSoundErrIo;
}

int WavWriter::UpdateSizes() {
    bytesSinceUpdate_ = 0;
    std::uint8_t header[44];
    BuildWavHeader(format_, dataBytes_, header);
    // The end position is remembered so that the next Append continues behind the data and not
    // behind the header.
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) return kSoundErrIo;
    const bool written = std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    // Seeks back even when the header write failed.
    const bool back = std::fseek(file_, end, SEEK_SET) == 0;
    if (!written || !back || std::fflush(file_) != 0) return kSoundErrIo;
    return 0;
}

int WavWriter::Close() {
    if (file_ == nullptr) return 0;
    // The file is closed even if the size update fails, and the first error is the one reported.
    // Closing again returns 0.
    int result = UpdateSizes();
    if (std::fclose(file_) != 0 && result == 0) result = kSoundErrIo;
    file_ = nullptr;
    return result;
}

}  // namespace kuv::sound
