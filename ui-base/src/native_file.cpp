/*
 * Wraps the POSIX calls for reading a file whole and writing at a given place. Both open functions
 * turn the path into a native one first and hand the caller a descriptor, which CloseFile
 * releases. Reads and writes carry their own offsets, so the descriptor's file position is neither
 * used nor moved.
 */
#include "native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "file_search.h"

namespace kuv::uibase {

int OpenRegularFile(const char* path, std::size_t* size) {
    if (path == nullptr || *path == '\0') return -1;
    const std::string native = NativePath(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the check for a regular
    // file then turns it away.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return -1;
    }
    *size = static_cast<std::size_t>(info.st_size);
    return fd;
}

int CreateNewFile(const char* path) {
    if (path == nullptr || *path == '\0') return -1;
    const std::string native = NativePath(path);
    // A missing entry is no failure. If the name appears again before the open, O_EXCL makes that
    // fail.
    if (::unlink(native.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool ReadWhole(int fd, void* data, std::size_t bytes) {
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, out + done, bytes - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // 0 means that the file ended before all the bytes were read.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAt(int fd, off_t offset, const void* data, std::size_t bytes, std::size_t* written) {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t put =
            ::pwrite(fd, in + done, bytes - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    *written = done;
    return done == bytes;
}

void CloseFile(int* fd) {
    // The -1 set afterwards makes a second call do nothing.
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

}  // namespace kuv::uibase
