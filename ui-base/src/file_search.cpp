/*
 * Finds directory entries for a path whose last part may hold wildcards. The path is first brought
 * to forward slashes and split into folder and last part; a plain name is looked up directly,
 * while a pattern is compared with each name read from the folder. Either way the entry is
 * described from the file system before it is returned.
 */
#include "file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "win/file.h"

namespace kuv::uibase {
namespace {

bool HasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// False when the entry cannot be examined, for instance because it has just gone. A link whose
// target is missing still counts as an entry, but not as a folder.
bool Describe(const std::string& path, FoundEntry* entry) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    entry->link = S_ISLNK(info.st_mode);
    if (entry->link) {
        struct stat target {};
        entry->directory = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    } else {
        entry->directory = S_ISDIR(info.st_mode);
    }
    return true;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string NativePath(std::string_view path) {
    std::string native(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    return win::WildcardMatch(pattern, name);
}

std::vector<FoundEntry> SearchEntries(std::string_view pattern) {
    std::vector<FoundEntry> found;
    const std::string native = NativePath(pattern);
    const std::size_t slash = native.rfind('/');
    // "\logs\*.wav" gives folder "/logs" and last part "*.wav"; "*.wav" alone searches "."; "/a"
    // searches the root. Wildcards in the folder part are not expanded, and a path ending in a
    // separator finds nothing.
    std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
    if (folder.empty()) folder = "/";
    const std::string leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    if (leaf.empty()) return found;
    const std::string prefix = folder == "/" ? "/" : folder + "/";

    if (!HasWildcards(leaf)) {
        FoundEntry entry;
        entry.name = leaf;
        // The file system compares the name here, so case may matter, unlike in a wildcard search.
        if (Describe(prefix + leaf, &entry)) found.push_back(std::move(entry));
        return found;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return found;
    while (const dirent* item = ::readdir(dir.get())) {
        if (!WildcardMatch(leaf, item->d_name)) continue;
        FoundEntry entry;
        entry.name = item->d_name;
        if (Describe(prefix + entry.name, &entry)) found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace kuv::uibase
