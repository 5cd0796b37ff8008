// Line breaking of DrawText, shared by every backend: the backend only
// measures runs of text.
#pragma once

#include <string>
#include <vector>

#include "afx/driver.h"

namespace afx::detail {

struct TextLine {
    std::string text;
    int width = 0;
};

// Splits text into lines for the DrawText format: line breaks (CR LF, LF, CR)
// end lines unless DT_SINGLELINE; DT_WORDBREAK wraps at blanks to `width`. A
// word wider than `width` stays whole when `breakLongWords` is false (measuring)
// and is broken between characters when it is true (drawing).
std::vector<TextLine> LayoutText(const std::string& text, UINT format, int width,
                                 const FontDesc& font, bool breakLongWords);

// The text without its prefix characters ("&&" stays as one "&").
std::string StripPrefixes(const std::string& text);

}  // namespace afx::detail
