// Request header lines as the caller hands them over: "Name: value" lines
// separated by CR LF, checked before they are sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inet::detail {

struct HeaderLine {
    std::string name;
    std::string value;
};

// The header lines of a text; empty lines are skipped. Nothing when a line
// has no name, a name that is no token, or a CR or LF inside it, so that no
// caller can start a second header or the body through a value.
std::optional<std::vector<HeaderLine>> ParseHeaderLines(std::string_view text);

// Whether two header names are the same (case does not count).
bool SameHeaderName(std::string_view a, std::string_view b);

}  // namespace inet::detail
