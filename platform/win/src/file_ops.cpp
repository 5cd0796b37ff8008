// Folders, attributes, deleting and renaming by path.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_internal.h"
#include "win/window.h"

using win::detail::ErrorFromErrno;

namespace {

// Works on paths rather than handles, each call checking its path, making the system call and
// turning errno into the last error. Fail does that last step and returns false, so callers can
// return its result directly. The owner's write bit stands for the read-only attribute throughout:
// it is reported, changed and respected on deletion.
bool Fail(const char* path) {
    SetLastError(ErrorFromErrno(errno, path != nullptr ? path : ""));
    return false;
}

bool ValidPath(LPCSTR path) {
    if (path != nullptr && path[0] != '\0') return true;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
}

}  // namespace

BOOL CreateDirectory(LPCSTR pathName, void*) {
    if (!ValidPath(pathName)) return FALSE;
    if (::mkdir(pathName, 0777) != 0) {
        // Handled apart because ErrorFromErrno would give ERROR_FILE_EXISTS.
        if (errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        return Fail(pathName);
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR fileName) {
    if (!ValidPath(fileName)) return INVALID_FILE_ATTRIBUTES;
    struct stat info {};
    if (::stat(fileName, &info) != 0) {
        Fail(fileName);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes) {
    if (!ValidPath(fileName)) return FALSE;
    struct stat info {};
    if (::stat(fileName, &info) != 0) return Fail(fileName);
    // Folders keep their mode, since without the write bit their owner could not add or remove
    // entries.
    if (S_ISDIR(info.st_mode)) return TRUE;
    // The mask drops the file type and keeps the permission and special bits. READONLY turns 0644
    // into 0444, and clearing it gives 0644 again; group and other bits stay.
    mode_t mode = info.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    // chmod is skipped when nothing changes, so a caller who does not own the file can still
    // succeed.
    if (mode != (info.st_mode & 07777) && ::chmod(fileName, mode) != 0) return Fail(fileName);
    return TRUE;
}

BOOL DeleteFile(LPCSTR fileName) {
    if (!ValidPath(fileName)) return FALSE;
    struct stat info {};
    // lstat, because unlink removes a link and not its target.
    if (::lstat(fileName, &info) != 0) return Fail(fileName);
    // unlink goes by the folder's permissions and would remove a read-only file, so the attribute
    // is enforced here.
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(fileName) != 0) return Fail(fileName);
    return TRUE;
}

BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if (!ValidPath(existingFileName) || !ValidPath(newFileName)) return FALSE;
    // RENAME_NOREPLACE makes the check for an existing target part of the rename, so no other
    // process can slip a file in between.
    const unsigned int how = (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, existingFileName, AT_FDCWD, newFileName, how) != 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // A missing source names the source; anything else may concern either.
        struct stat info {};
        return Fail(::lstat(existingFileName, &info) != 0 ? existingFileName : newFileName);
    }
    return TRUE;
}
