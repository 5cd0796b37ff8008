/*
 * Tests for and deletes files and folders by Windows-style path, on top of the wildcard search.
 * The deletion of a tree goes down into real subfolders first and then passes the matching names
 * to the single-file deletion, which checks, unlocks and unlinks each one. Folders themselves stay
 * in place.
 */
#include "ui-base/kuv_file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "file_search.h"

namespace {

using kuv::uibase::FoundEntry;
using kuv::uibase::NativePath;
using kuv::uibase::SearchEntries;

bool IsEmpty(LPCTSTR text) {
    return text == nullptr || *text == '\0';
}

// "<a>\<b>" in a buffer of MAX_PATH characters; false when it would not fit.
bool JoinPath(char (&out)[MAX_PATH], LPCTSTR folder, LPCTSTR name) {
    // snprintf returns the length the whole text needs, without the terminator, so a path that was
    // cut short is recognised and refused.
    const int length = std::snprintf(out, sizeof out, "%s\\%s", folder, name);
    return length >= 0 && length < static_cast<int>(sizeof out);
}

bool IsDots(const std::string& name) {
    return name == "." || name == "..";
}

// Gives the owner write permission on a regular file, opened without following
// a link, so that a link's target is never changed.
void ClearReadOnly(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer. A file that cannot be
    // opened is left as it is, and the unlink is still tried.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
        ::fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
    ::close(fd);
}

}  // namespace

// With a pattern such as "logs\*" the entry "." matches too, so a readable folder is enough for
// TRUE.
BOOL CKuvFileHelper::FindFolder(LPCTSTR lpszPattern) {
    if (IsEmpty(lpszPattern)) return FALSE;
    for (const FoundEntry& entry : SearchEntries(lpszPattern))
        if (entry.directory) return TRUE;
    return FALSE;
}

BOOL CKuvFileHelper::FindFile(LPCTSTR lpszPattern) {
    if (IsEmpty(lpszPattern)) return FALSE;
    for (const FoundEntry& entry : SearchEntries(lpszPattern))
        if (!entry.directory) return TRUE;
    return FALSE;
}

// Returns 0 if there is no such file (a folder counts as none), 1 if it is gone afterwards and -1
// if it could not be removed. For a link to a file the link is removed, not its target.
int CKuvFileHelper::DeleteFileA(LPCTSTR lpszPath) {
    if (!FindFile(lpszPath)) return 0;
    const std::string path = NativePath(lpszPath);
    ClearReadOnly(path);
    const bool deleted = ::unlink(path.c_str()) == 0;
    return deleted && !FindFile(lpszPath) ? 1 : -1;
}

int CKuvFileHelper::DeleteAllFiles(LPCTSTR lpszFolder, LPCTSTR lpszPattern) {
    if (lpszFolder == nullptr || IsEmpty(lpszPattern)) return 0;
    char path[MAX_PATH];
    if (!JoinPath(path, lpszFolder, "*.*")) return 0;
    const std::vector<FoundEntry> all = SearchEntries(path);
    if (all.empty()) return 0;
    for (const FoundEntry& entry : all) {
        // Links are not entered, which keeps the deletion inside the tree, and skipping the dot
        // entries prevents endless recursion.
        if (!entry.directory || entry.link || IsDots(entry.name)) continue;
        // The buffer can be reused, because the search results are copies and the nested call
        // builds its paths in its own.
        if (JoinPath(path, lpszFolder, entry.name.c_str())) DeleteAllFiles(path, lpszPattern);
    }
    if (!JoinPath(path, lpszFolder, lpszPattern)) return 0;
    for (const FoundEntry& entry : SearchEntries(path)) {
        if (JoinPath(path, lpszFolder, entry.name.c_str())) DeleteFileA(path);
    }
    return 0;
}
