/*
 * Walks the chunks of a WAV image in memory and reports where its playable PCM samples lie,
 * without copying them. The walk starts behind the 12-byte RIFF header. A format chunk goes
 * through CheckFormat into a local result, and the first data chunk after it completes that
 * result. The caller's info is written only on success, so a failed check leaves it as it was.
 */
#include "kuv_wave_image.h"

#include <cstring>

namespace kuv::uibase {
namespace {

// Put together byte by byte, so the value is read as little-endian on every host and p needs no
// alignment.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool CheckFormat(const std::uint8_t* body, std::uint32_t length, WAVEFORMATEX* format) {
    if (length < 16) return false;
    format->wFormatTag = U16(body);
    format->nChannels = U16(body + 2);
    format->nSamplesPerSec = U32(body + 4);
    format->nAvgBytesPerSec = U32(body + 8);
    format->nBlockAlign = U16(body + 12);
    format->wBitsPerSample = U16(body + 14);
    format->cbSize = 0;
    if (format->wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format->nChannels < 1 || format->nChannels > 2) return false;
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return false;
    if (format->nSamplesPerSec < 1000 || format->nSamplesPerSec > 192000) return false;
    // 16-bit stereo gives 2 * (16 / 8) = 4 bytes a frame, so 8000 samples per second must come
    // with a byte rate of 32000.
    const std::uint32_t align = format->nChannels * (format->wBitsPerSample / 8u);
    return format->nBlockAlign == align &&
           format->nAvgBytesPerSec == format->nSamplesPerSec * align;
}

}  // namespace

bool CheckWaveImage(const std::uint8_t* image, std::size_t size, WaveImageInfo* info) {
    if (image == nullptr || info == nullptr || size < 12) return false;
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
    // Positions are 64-bit, so no sum below can wrap.
    const std::uint64_t end = std::uint64_t{U32(image + 4)} + 8;
    // The RIFF size leaves out its own 8 header bytes. Bytes behind end are ignored, and an end
    // below 12 would make end - pos wrap.
    if (end > size || end < 12) return false;
    WaveImageInfo found;
    bool haveFormat = false;
    std::uint64_t pos = 12;
    while (end - pos >= 8) {
        const std::uint8_t* chunk = image + pos;
        const std::uint32_t length = U32(chunk + 4);
        const std::uint64_t body = pos + 8;
        if (length > end - body) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat || !CheckFormat(image + body, length, &found.format)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            found.dataOffset = static_cast<std::size_t>(body);
            // Whole frames only: 1003 bytes at an align of 4 give 1000. CheckFormat has made sure
            // that the align is not zero.
            found.dataBytes = length - length % found.format.nBlockAlign;
            *info = found;
            return true;
        }
        // Bodies are padded to an even length, so a 5-byte body moves the walk on by 8 + 6.
        // Stopping when next passes end keeps the unsigned end - pos from wrapping.
        const std::uint64_t next = body + length + (length & 1);
        if (next > end) break;
        pos = next;
    }
    return false;
}

}  // namespace kuv::uibase
