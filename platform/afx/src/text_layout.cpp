// Line breaking of DrawText.
#include "text_layout.h"

#include "afx/user.h"

namespace afx::detail {
namespace {

int Measure(const FontDesc& font, const std::string& text) {
    return AfxUserDriver().MeasureText(font, text);
}

// Always returns at least one entry: empty text gives one empty paragraph, and a closing line
// break gives an empty last one. So "a\r\nb" becomes "a", "b", and "a\n" becomes "a", "".
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            paragraphs.push_back(current);
            current.clear();
            // A CR directly followed by LF is one break; without the skip the LF would add an
            // empty paragraph.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    paragraphs.push_back(current);
    return paragraphs;
}

// Breaks a word that is wider than width between characters.
void BreakWord(const std::string& word, int width, const FontDesc& font,
               std::vector<TextLine>& lines) {
    std::string piece;
    for (char c : word) {
        std::string longer = piece + c;
        // The test for an empty piece puts at least one character on each line, so a character
        // wider than width still gets through. With characters 10 wide and width 25, "abcde" gives
        // "ab", "cd", "e".
        if (!piece.empty() && Measure(font, longer) > width) {
            lines.push_back(TextLine{piece, Measure(font, piece)});
            piece = std::string(1, c);
        } else {
            piece = std::move(longer);
        }
    }
    if (!piece.empty()) lines.push_back(TextLine{piece, Measure(font, piece)});
}

// Fills each line greedily, word by word, and adds at least one line to lines, so an empty
// paragraph still yields an empty line. Blanks at the start of the paragraph stay in front of its
// first word.
void Wrap(const std::string& paragraph, int width, const FontDesc& font, bool breakLongWords,
          std::vector<TextLine>& lines) {
    std::size_t pos = 0;
    std::string line;
    bool any = false;
    while (pos < paragraph.size()) {
        // The next word with the blanks before it.
        std::size_t start = pos;
        while (pos < paragraph.size() && paragraph[pos] == ' ') ++pos;
        const std::size_t wordStart = pos;
        while (pos < paragraph.size() && paragraph[pos] != ' ') ++pos;
        const std::string blanks = paragraph.substr(start, wordStart - start);
        const std::string word = paragraph.substr(wordStart, pos - wordStart);
        if (word.empty()) {
            line += blanks;  // trailing blanks: kept, they take no width at a line end
            continue;
        }
        const std::string candidate = line + blanks + word;
        if (!any || line.empty()) {
            if (Measure(font, candidate) <= width || !breakLongWords) {
                line = candidate;
                any = true;
                continue;
            }
            BreakWord(candidate, width, font, lines);
            // The last piece is taken back as the open line, so that following words can still
            // join it. The candidate holds a word, so BreakWord has added at least one piece.
            line = lines.back().text;
            lines.pop_back();
            any = true;
            continue;
        }
        if (Measure(font, candidate) <= width) {
            line = candidate;
            continue;
        }
        // The word goes to a new line.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(TextLine{line, Measure(font, line)});
        line.clear();
        if (Measure(font, word) <= width || !breakLongWords) {
            // The blanks before the word are dropped at the break. With characters 10 wide and
            // width 50, "aa bb cc" gives "aa bb" and "cc".
            line = word;
        } else {
            BreakWord(word, width, font, lines);
            line = lines.back().text;
            lines.pop_back();
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(TextLine{line, Measure(font, line)});
}

}  // namespace

// An '&' is dropped and the character after it is copied unexamined: "&File" gives "File", "a&&b"
// gives "a&b", and a lone '&' at the end disappears.
std::string StripPrefixes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size()) out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<TextLine> LayoutText(const std::string& source, UINT format, int width,
                                 const FontDesc& font, bool breakLongWords) {
    std::string text = (format & DT_NOPREFIX) != 0 ? source : StripPrefixes(source);
    if ((format & DT_EXPANDTABS) != 0) {
        std::string expanded;
        // Tabs become blanks before any line is split, which also lets Wrap break there, since it
        // looks for ' ' only.
        for (char c : text) expanded += c == '\t' ? std::string(8, ' ') : std::string(1, c);
        text = std::move(expanded);
    }
    std::vector<TextLine> lines;
    if ((format & DT_SINGLELINE) != 0) {
        std::string line;
        for (char c : text) {
            // Line breaks are removed without a blank in their place, so "a\r\nb" becomes "ab".
            // This branch returns before DT_WORDBREAK is looked at.
            if (c != '\r' && c != '\n') line += c;
        }
        lines.push_back(TextLine{line, Measure(font, line)});
        return lines;
    }
    for (const std::string& paragraph : Paragraphs(text)) {
        if ((format & DT_WORDBREAK) != 0) {
            // A zero or negative width is raised to 1.
            Wrap(paragraph, std::max(1, width), font, breakLongWords, lines);
        } else {
            lines.push_back(TextLine{paragraph, Measure(font, paragraph)});
        }
    }
    return lines;
}

}  // namespace afx::detail
