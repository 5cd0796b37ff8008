// Streams that are not sound hardware: WAV files and silence, paced in real time.
#pragma once

#include <memory>
#include <string>

#include "sound/stream.h"

namespace kuv::sound {

// Capture from a PCM WAV file of the stream's format, starting over at its end.
[[nodiscard]] int OpenWavCapture(const std::string& path, const StreamFormat& format,
                                 std::unique_ptr<CaptureStream>* out);
// Capture of silence.
[[nodiscard]] std::unique_ptr<CaptureStream> MakeSilenceCapture(const StreamFormat& format);
// Playback into a new PCM WAV file (an existing file is replaced).
[[nodiscard]] int OpenWavPlayback(const std::string& path, const StreamFormat& format,
                                  std::unique_ptr<PlaybackStream>* out);
// Playback that discards the sound.
[[nodiscard]] std::unique_ptr<PlaybackStream> MakeDiscardPlayback(const StreamFormat& format);

}  // namespace kuv::sound
