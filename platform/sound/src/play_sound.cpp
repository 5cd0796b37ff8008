// PlaySound and the MessageBeep tones over the process's one sound.
#include <cstring>

#include "process_player.h"
#include "sound/mmsystem.h"
#include "sound/wav.h"

namespace kuv::sound {
namespace {

// A memory image says its own length in its RIFF size; longer images are refused.
constexpr std::uint32_t kMaxImageBytes = 64u << 20;
constexpr std::uint32_t kPeriodsPerSecond = 50;

// Assembled from bytes because WAV fields are little-endian and the image may be unaligned.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The PCM frames of a memory image, or nullptr when it is not a playable WAV image.
std::shared_ptr<const PcmSound> SoundFromImage(const std::uint8_t* image) {
    if (std::memcmp(image, "RIFF", 4) != 0) return nullptr;
    const std::uint32_t riffSize = ReadU32(image + 4);
    // The RIFF size leaves out the 8 bytes of tag and size, hence the 8 here and below; it must at
    // least cover the 4-byte WAVE tag.
    if (riffSize < 4 || riffSize > kMaxImageBytes - 8) return nullptr;
    WavInfo info;
    if (ParseWavHeader(image, std::size_t{riffSize} + 8, &info) != 0) return nullptr;
    auto sound = std::make_shared<PcmSound>();
    sound->format.rate = info.rate;
    sound->format.channels = info.channels;
    sound->format.sample = info.sample;
    // Periods last 20 ms: 22050 Hz gives 441 frames. The minimum of 1 covers rates below 50 Hz.
    sound->format.periodFrames = std::max<std::uint32_t>(1, info.rate / kPeriodsPerSecond);
    sound->format.periods = 5;
    if (!sound->format.IsValid()) return nullptr;
    // Copied, so an asynchronous sound does not depend on the caller's image after the return.
    sound->samples.assign(image + info.dataOffset, image + info.dataOffset + info.dataBytes);
    return sound;
}

}  // namespace
}  // namespace kuv::sound

BOOL PlaySound(LPCSTR pszSound, HMODULE, DWORD fdwSound) {
    using namespace kuv::sound;
    if (pszSound == nullptr) {
        StopProcessSound();
        return TRUE;
    }
    if ((fdwSound & SND_NOSTOP) != 0 && ProcessSoundPlaying()) return FALSE;
    const bool async = (fdwSound & SND_ASYNC) != 0;
    const bool loop = (fdwSound & SND_LOOP) != 0;
    // SND_RESOURCE includes the SND_MEMORY bit, so the full mask is compared to tell a memory
    // image from a resource.
    const bool memory = (fdwSound & SND_RESOURCE) == SND_MEMORY;
    // A synchronous loop would have no end of its own.
    if (loop && !async) return FALSE;
    std::shared_ptr<const PcmSound> sound;
    // Any other kind of source leaves `sound` null and takes the fallback below.
    if (memory) sound = SoundFromImage(reinterpret_cast<const std::uint8_t*>(pszSound));
    if (!sound) {
        // The result is FALSE even when the default tone plays in place of the requested sound.
        if ((fdwSound & SND_NODEFAULT) == 0) PlayProcessSound(BeepTone(MB_OK), false, async);
        return FALSE;
    }
    return PlayProcessSound(std::move(sound), loop, async) ? TRUE : FALSE;
}

BOOL PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound) {
    return PlaySound(pszSound, hmod, fdwSound);
}

BOOL kuv::sound::PlayMessageBeep(UINT uType) {
    // Played once and asynchronously, so the caller does not wait for the tone to finish.
    return PlayProcessSound(BeepTone(uType == 0xFFFFFFFFu ? MB_OK : uType), false, true) ? TRUE
                                                                                         : FALSE;
}
