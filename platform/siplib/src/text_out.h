// Hands a finished text to a caller's buffer, for the encoding functions.
#pragma once

#include <cstring>
#include <string>

#include "siplib/siplib.h"

namespace siplib {

// Copies text and its terminator into buffer, which holds *length bytes; *length becomes the
// text's length. SIP_ERR_TOO_LONG when the text and terminator do not fit.
inline int writeText(const std::string& text, char* buffer, unsigned long* length) {
    if (!buffer || !length) return SIP_ERR_ARGUMENT;
    if (text.size() + 1 > *length) return SIP_ERR_TOO_LONG;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = text.size();
    return 0;
}

}  // namespace siplib
