// Feeds arbitrary bytes to the WAV header parser; what it reports must lie
// inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kuv::sound::WavInfo info;
    if (kuv::sound::ParseWavHeader(data, size, &info) == 0) {
        if (info.dataOffset > size || info.dataBytes > size - info.dataOffset) std::abort();
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < info.dataBytes; ++i)
            sum = static_cast<std::uint8_t>(sum ^ data[info.dataOffset + i]);
        volatile std::uint8_t sink = sum;
        (void)sink;
    }
    return 0;
}
