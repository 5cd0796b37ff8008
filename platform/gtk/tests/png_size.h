// Test support: the size a PNG file's header gives, to compare a screenshot
// with the window it shows.
#pragma once

#include <fstream>
#include <string>

#include "win/types.h"

namespace gtk_test {

// The width and height of the PNG at path (0 by 0 when it is none).
inline SIZE PngSize(const std::string& path) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return SIZE{0, 0};
    for (int i = 0; i < 8; ++i) {
        if (header[i] != kSignature[i]) return SIZE{0, 0};
    }
    auto word = [&](int at) {
        return static_cast<LONG>((static_cast<unsigned>(header[at]) << 24) |
                                 (static_cast<unsigned>(header[at + 1]) << 16) |
                                 (static_cast<unsigned>(header[at + 2]) << 8) | header[at + 3]);
    };
    return SIZE{word(16), word(20)};  // the IHDR chunk's width and height
}

}  // namespace gtk_test
