// Copies a text into a fixed-size record field, cut to fit.
#pragma once

#include <cstddef>
#include <cstring>

// A missing text copies as an empty one; the field always ends up terminated.
template <std::size_t N>
void CopyCut(char (&dest)[N], const char* src) {
    static_assert(N > 0);
    const std::size_t length = src != nullptr ? strnlen(src, N - 1) : 0;
    std::memcpy(dest, src != nullptr ? src : "", length);
    dest[length] = '\0';
}
