// System errors as the layer's error codes.
#include <sys/stat.h>

#include <cerrno>

#include "file_internal.h"
#include "win/window.h"

namespace win::detail {
namespace {

// Turns an errno value into a Win32-style code with one switch, and asks the file system only when
// ENOENT leaves open what is missing. The path's parent is then looked up, and if it is absent the
// path code is given in place of the file code. That lookup can itself change errno, so the switch
// works on the value passed in.
bool ParentFolderExists(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;  // the current folder
    // A path such as "/x" has its slash at 0, where substr would give an empty name that stat
    // refuses.
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info {};
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DWORD ErrorFromErrno(int error, const std::string& path) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        // If folder "a" is missing, "a/b.txt" gives ERROR_PATH_NOT_FOUND; if it exists,
        // ERROR_FILE_NOT_FOUND. An empty path skips the lookup.
        case ENOENT:
            return !path.empty() && !ParentFolderExists(path) ? ERROR_PATH_NOT_FOUND
                                                              : ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace win::detail
