/*
 * Picks a stream's device string: a non-empty file variable for the direction wins, then the
 * general device variable, then the caller's setting, then the built-in default.
 */
#include "sound/device.h"

#include <cstdlib>

namespace kuv::sound {
namespace {

// A variable set to an empty string counts as unset, so the next source is tried.
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string ChooseDevice(Direction direction, const std::string& setting) {
    const char* file =
        NonEmptyEnv(direction == Direction::Playback ? kEnvPlayFile : kEnvCaptureFile);
    if (file != nullptr) return std::string("file:") + file;
    if (const char* device = NonEmptyEnv(kEnvDevice)) return device;
    return setting.empty() ? kDefaultDevice : setting;
}

}  // namespace kuv::sound
