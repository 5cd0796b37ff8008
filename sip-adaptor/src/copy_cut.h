// Copies a text into a fixed-size record field, cut to fit.
#pragma once

#include <cstddef>
#include <cstdio>

// A missing text copies as an empty one; the field always ends up terminated.
template <std::size_t N>
void CopyCut(char (&dest)[N], const char* src) {
    std::snprintf(dest, N, "%s", src != nullptr ? src : "");
}
