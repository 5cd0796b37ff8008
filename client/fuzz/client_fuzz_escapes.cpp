// Fuzzes the decoding of percent escapes in command values: the result is
// never longer than the text and no escape becomes a zero byte, and a text
// written wholly as escapes (its zero bytes left out) reads back as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "percent_escapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = KuvDecodePercentEscapes(CString(text)).str();
    if (once.size() > text.size() ||
        std::count(once.begin(), once.end(), '\0') != std::count(text.begin(), text.end(), '\0')) {
        __builtin_trap();
    }

    std::string plain;
    std::string escaped;
    for (unsigned char c : text) {
        if (c == 0) continue;
        static constexpr char kHex[] = "0123456789abcdef";
        plain += static_cast<char>(c);
        escaped += '%';
        escaped += kHex[c >> 4];
        escaped += kHex[c & 0x0F];
    }
    if (KuvDecodePercentEscapes(CString(escaped)).str() != plain) __builtin_trap();
    return 0;
}
