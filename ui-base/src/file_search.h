// The file search under the helpers and the wave classes: paths with either
// separator, Windows-style wildcard names, entries described without following
// links.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kuv::uibase {

// The path with every '\' turned into '/'.
[[nodiscard]] std::string NativePath(std::string_view path);

// '*' any run of characters, '?' one character, ASCII case ignored, everything
// else literal; a pattern ending in ".*" also matches the name without it.
[[nodiscard]] bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FoundEntry {
    std::string name;
    bool directory = false;  // a folder, or a link to one
    bool link = false;       // a symbolic link (never entered)
};

// The entries of the pattern's folder whose names match its last part ("." and
// ".." included when they match). A last part without wildcards names one
// entry exactly. Empty when nothing matches or the folder cannot be read.
[[nodiscard]] std::vector<FoundEntry> SearchEntries(std::string_view pattern);

}  // namespace kuv::uibase
