// The process-wide wave-out volume: a software gain for the sounds this layer plays.
#include <atomic>

#include "sound/mmsystem.h"

namespace kuv::sound {
namespace {

std::atomic<std::uint32_t>& Volume() {
    static std::atomic<std::uint32_t> volume{0xFFFFFFFFu};
    return volume;
}

}  // namespace

std::uint32_t WaveOutVolume() {
    return Volume().load();
}

}  // namespace kuv::sound

MMRESULT waveOutGetVolume(HWAVEOUT, DWORD* pdwVolume) {
    if (pdwVolume == nullptr) return MMSYSERR_INVALPARAM;
    *pdwVolume = kuv::sound::WaveOutVolume();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD dwVolume) {
    kuv::sound::Volume().store(dwVolume);
    return MMSYSERR_NOERROR;
}
