// Checks a whole WAV file image before it is played from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/mmsystem.h"

namespace kuv::uibase {

struct WaveImageInfo {
    WAVEFORMATEX format{};
    std::size_t dataOffset = 0;
    std::size_t dataBytes = 0;
};

// True when `image` is a RIFF WAVE file whose RIFF size fits the image, whose
// chunks each lie inside the RIFF size, with one "fmt " chunk of PCM (tag 1,
// 1 or 2 channels, 8 or 16 bits, 1000 to 192000 samples per second, the block
// align and byte rate these give) before a "data" chunk.
[[nodiscard]] bool CheckWaveImage(const std::uint8_t* image, std::size_t size, WaveImageInfo* info);

}  // namespace kuv::uibase
