// Readable names of messages, for traces and test failure messages.
#pragma once

#include <string>

#include "win/types.h"

namespace win {

// "WM_TIMER", the registered name for a registered message, else "0x1234"
// (with "WM_USER+n" / "WM_APP+n" for those ranges).
std::string MessageName(UINT msg);

}  // namespace win
