/*
 * Finds, creates and checks the user's configuration folder, and opens and reads files that only
 * the user may access. Errors come back as return values or through a pointer, not through
 * SetLastError. The caller owns the descriptor from OpenPrivateFile; ReadAll doesn't close it.
 */
#include "user_config.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "win/file.h"
#include "win/window.h"

namespace win::detail {
namespace {

// Falls back to the password database when HOME is unset or relative; an empty string means that
// no absolute home was found.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

bool MakeFolders(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    // EEXIST covers a folder that another process made since the stat above.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string UserConfigFolderPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" is emptied to give "/kuv" rather than "//kuv".
    return (base == "/" ? std::string() : base) + "/kuv";
}

DWORD PrepareUserConfigFolder(std::string* folder) {
    *folder = UserConfigFolderPath();
    if (folder->empty() || !MakeFolders(*folder)) return ERROR_PATH_NOT_FOUND;
    struct stat info {};
    // Group and others may read the folder but not write to it, and lstat refuses a symbolic link
    // in its place.
    if (::lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

int OpenPrivateFile(const std::string& path, DWORD* error) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the check below then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return -1;
    }
    struct stat info {};
    // Checks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        ::close(fd);
        *error = ERROR_ACCESS_DENIED;
        return -1;
    }
    *error = ERROR_SUCCESS;
    return fd;
}

bool ReadAll(int fd, std::size_t limit, std::string* content) {
    content->clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // Content of exactly `limit` bytes passes; on failure the part read so far stays in
        // `content`.
        if (content->size() + static_cast<std::size_t>(got) > limit) return false;
        content->append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace win::detail
