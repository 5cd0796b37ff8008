// The one sound of the process: PlaySound and PlayMessageBeep hand it PCM frames,
// and a new sound replaces the one playing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/format.h"

namespace kuv::sound {

struct PcmSound {
    StreamFormat format;
    std::vector<std::uint8_t> samples;  // whole frames
};

// Stops the sound playing, then plays `sound` on the default playback device.
// Asynchronous sounds play on a thread of their own (looping until stopped when
// `loop`); a synchronous sound plays on the calling thread and returns when it
// has played or was stopped. False when the device cannot play it.
bool PlayProcessSound(std::shared_ptr<const PcmSound> sound, bool loop, bool async);
// Stops the sound playing, if any; an asynchronous one has ended on return.
void StopProcessSound();
// True while a sound plays.
[[nodiscard]] bool ProcessSoundPlaying();

// The built-in tone for a MessageBeep type (its MB_ICON* bits; others give
// the default tone).
[[nodiscard]] std::shared_ptr<const PcmSound> BeepTone(unsigned type);

}  // namespace kuv::sound
