// The WAV image check of the player on arbitrary bytes; whatever it accepts must
// describe samples inside the image.
#include <cstdint>
#include <cstdlib>

#include "../src/kuv_wave_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kuv::uibase::WaveImageInfo info;
    if (kuv::uibase::CheckWaveImage(data, size, &info)) {
        if (info.dataOffset > size || info.dataBytes > size - info.dataOffset) std::abort();
        if (info.format.nBlockAlign == 0 || info.dataBytes % info.format.nBlockAlign != 0)
            std::abort();
    }
    return 0;
}
