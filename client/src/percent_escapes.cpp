// Decoding percent escapes.
#include "percent_escapes.h"

#include <string>

int KuvHexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

CString KuvDecodePercentEscapes(const CString& text) {
    const std::string& in = text.str();
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Both digits must lie inside the text, so an escape cut short at the end, such as "%4",
        // is copied as it stands.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int high = KuvHexDigitValue(in[i + 1]);
            const int low = KuvHexDigitValue(in[i + 2]);
            const int byte = high * 16 + low;
            // The digits are tested one by one because the sum can hide a bad one: "%1G" gives 1 *
            // 16 - 1 = 15.
            if (high >= 0 && low >= 0 && byte != 0) {
                out += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return CString(out);
}
