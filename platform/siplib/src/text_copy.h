// Copies of texts into storage that others own: fixed-size record fields and callers' buffers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "siplib/siplib.h"

namespace siplib {

// Copies src into a field of size bytes, cut to fit and always terminated; a missing src
// copies as an empty text.
inline void copyCut(char* dst, size_t size, const char* src) {
    if (!size) return;
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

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
