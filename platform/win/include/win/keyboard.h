// Keyboard translation: the character that a key-down message gives.
//
// The window core knows no keyboard; the desktop that posts WM_KEYDOWN knows
// which character each key gives. It installs a translator, and TranslateMessage
// asks it for every WM_KEYDOWN and WM_SYSKEYDOWN it is given: a character
// becomes a WM_CHAR (WM_SYSCHAR) that is retrieved next.
#pragma once

#include "win/types.h"

namespace win {

// The character that the key-down message gives (0: none).
using KeyTranslator = UINT (*)(const MSG& msg);

// Installs the process's translator (nullptr: keys give no characters).
void SetKeyTranslator(KeyTranslator translator);

}  // namespace win
