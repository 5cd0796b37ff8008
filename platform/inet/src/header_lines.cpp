/*
 * Turns the caller's header text into name and value pairs and compares header names.
 * ParseHeaderLines cuts the text at CR LF and gives each non-empty line to ParseLine, which checks
 * and trims it. One bad line discards the whole result, so callers get either a complete list or
 * nothing.
 */
#include "header_lines.h"

#include <algorithm>
#include <cctype>

namespace inet::detail {
namespace {

bool IsTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<HeaderLine> ParseLine(std::string_view line) {
    // The first colon divides the line, so "A: b:80" has the name "A" and the value "b:80".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    const std::string_view value = Trimmed(line.substr(colon + 1));
    // The text was already cut at CR LF pairs, so this finds a lone CR or LF.
    if (value.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    if (std::any_of(value.begin(), value.end(), [](char c) { return c == '\0'; })) {
        return std::nullopt;
    }
    return HeaderLine{std::string(name), std::string(value)};
}

}  // namespace

std::optional<std::vector<HeaderLine>> ParseHeaderLines(std::string_view text) {
    std::vector<HeaderLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        // The last line may lack its CR LF. That case is separate because npos + 2 would wrap
        // around to 1.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        if (line.empty()) continue;
        auto parsed = ParseLine(line);
        if (!parsed) return std::nullopt;
        lines.push_back(std::move(*parsed));
    }
    return lines;
}

bool SameHeaderName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace inet::detail
