// Streams on ALSA PCM devices, opened non-blocking.
#pragma once

#include <memory>
#include <string>

#include "sound/stream.h"

namespace kuv::sound {

[[nodiscard]] int OpenAlsaCapture(const std::string& name, const StreamFormat& format,
                                  std::unique_ptr<CaptureStream>* out);
[[nodiscard]] int OpenAlsaPlayback(const std::string& name, const StreamFormat& format,
                                   std::unique_ptr<PlaybackStream>* out);

}  // namespace kuv::sound
