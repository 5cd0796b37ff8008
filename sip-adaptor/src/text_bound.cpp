/*
 * CutToCharacters steps through the text by the lengths SequenceLength returns and copies what it
 * has passed, so the cut falls between sequences.
 */
#include "text_bound.h"

#include <cstring>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 1 when the byte there starts none.
std::size_t SequenceLength(const unsigned char* text, std::size_t left) {
    unsigned char lead = text[0];
    std::size_t length = 1;
    // The second byte's range depends on the lead: E0 needs at least A0, which rules out overlong
    // forms, and ED at most 9F, which rules out surrogates.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    // Testing left first avoids reading past the text: E2 82 at its end counts as two characters
    // of one byte each.
    if (left < length || text[1] < low || text[1] > high) return 1;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(text[i])) return 1;
    }
    return length;
}

}  // namespace

std::string CutToCharacters(const char* text, std::size_t maxCharacters) {
    if (text == nullptr) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    std::size_t at = 0;
    for (std::size_t characters = 0; at < size && characters < maxCharacters; ++characters) {
        at += SequenceLength(bytes + at, size - at);
    }
    return std::string(text, at);
}
