// The registered window messages of the wave classes, registered at load.
#pragma once

#include "win/types.h"

namespace kuv::uibase {

[[nodiscard]] UINT WavePlayOneMessage();
[[nodiscard]] UINT WavePlayEndMessage();
[[nodiscard]] UINT WaveRecEndMessage();
[[nodiscard]] UINT WaveRecProgressMessage();

}  // namespace kuv::uibase
