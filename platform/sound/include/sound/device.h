// Names of sound devices and how the environment overrides the configured one.
//
// A device name is one of
//   "null"          capture gives silence, playback discards; both paced in real time
//   "file:<path>"   a WAV file: playback writes <path>, capture reads <path> and
//                   starts over at its end; when <path> is a folder, playback
//                   writes <path>/playback.wav and capture reads
//                   <path>/capture.wav, or silence when that file is missing
//   anything else   an ALSA PCM name ("default", "plughw:0,0", ...)
//
// Environment (checked by ChooseDevice, most specific first):
//   KUV_SOUND_PLAY_FILE=<path>     playback into that WAV file
//   KUV_SOUND_CAPTURE_FILE=<path>  capture from that WAV file
//   KUV_SOUND_DEVICE=<name>        a device name for both directions
#pragma once

#include <string>

namespace kuv::sound {

enum class Direction { Capture, Playback };

inline constexpr const char* kDefaultDevice = "default";
inline constexpr const char* kEnvDevice = "KUV_SOUND_DEVICE";
inline constexpr const char* kEnvPlayFile = "KUV_SOUND_PLAY_FILE";
inline constexpr const char* kEnvCaptureFile = "KUV_SOUND_CAPTURE_FILE";

// The device to open for `direction`: the environment's choice when it makes
// one, else `setting`, else "default".
[[nodiscard]] std::string ChooseDevice(Direction direction, const std::string& setting);

}  // namespace kuv::sound
