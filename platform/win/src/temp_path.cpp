/*
 * Builds the path of a per-user temporary folder, creates the folder when needed, and hands the
 * path out only after checking the folder's type, owner and mode.
 */
#include "win/temp_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/window.h"

namespace {

std::string TempFolder() {
    const char* base = std::getenv("TMPDIR");
    // Only an absolute TMPDIR counts. For "/var/tmp//" and user id 1000 the result is
    // "/var/tmp/kuv-tmp-1000".
    std::string folder = (base != nullptr && base[0] == '/') ? base : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder != "/") folder += '/';
    return folder + "kuv-tmp-" + std::to_string(::geteuid());
}

// The folder exists as a real folder of the user that only the user may use.
bool PrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat doesn't follow a symbolic link, so a link at this name fails the folder test.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const std::string folder = TempFolder();
    if (!PrivateFolder(folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const std::string path = folder + '/';
    // The terminator counts here but not on success: a 20-character path asks for 21 and returns
    // 20 once copied.
    if (buffer == nullptr || bufferLength < path.size() + 1)
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer) {
    return GetTempPathA(bufferLength, buffer);
}
