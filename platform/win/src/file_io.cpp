// File handles: opening, reading, writing, size and flushing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_internal.h"
#include "win/window.h"

namespace win::detail {

// Opens regular files as handles and moves bytes through them with blocking calls. CreateFile
// turns access and disposition into open flags, checks what was opened and hands the descriptor to
// a FileObject, which closes it on destruction. The other calls first turn the handle into a
// shared reference with FileOfHandle, so the descriptor stays open until they return even if the
// handle is closed meanwhile. Reads and writes go through the descriptor's own file position, so
// calls on one handle continue where the last one stopped.
FileObject::~FileObject() {
    ::close(fd_);
}

// The kernel lock covers the table lookup alone, so slow file I/O does not hold up other handle
// users.
std::shared_ptr<FileObject> FileOfHandle(HANDLE handle) {
    std::shared_ptr<FileObject> file;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        file = FindHandleAs<FileObject>(handle);
    }
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace win::detail

using win::detail::ErrorFromErrno;
using win::detail::FileObject;
using win::detail::FileOfHandle;

namespace {

int OpenFlags(DWORD access) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // With neither access bit the file is opened O_RDONLY, but FileObject records no read right
    // and ReadFile refuses it. Such a handle still serves GetFileSize.
    const int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Non-blocking only while opening, so that a FIFO in the way cannot hang us.
    return mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

// Opens the file as the disposition says; errno tells why not. `existed` says
// whether the file was there before.
int OpenForDisposition(const char* path, int flags, DWORD disposition, mode_t mode, bool* existed) {
    *existed = false;
    switch (disposition) {
        case CREATE_NEW:
            // O_EXCL makes the check for an existing file and its creation one atomic step.
            return ::open(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        case CREATE_ALWAYS:
        case OPEN_ALWAYS: {
            // Exclusive creation is tried first because its outcome tells whether the file was
            // there, with no gap between a check and the open. Errors other than EEXIST go
            // straight back to the caller.
            const int fd = ::open(path, flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST) return fd;
            *existed = true;
            return ::open(path, flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
        }
        case OPEN_EXISTING:
            *existed = true;
            return ::open(path, flags);
        case TRUNCATE_EXISTING:
            *existed = true;
            return ::open(path, flags | O_TRUNC);
        default:
            // The caller reads errno on failure, so it is set by hand here and comes out as
            // ERROR_INVALID_PARAMETER.
            errno = EINVAL;
            return -1;
    }
}

}  // namespace

HANDLE CreateFile(LPCSTR fileName, DWORD access, DWORD, void*, DWORD disposition,
                  DWORD flagsAndAttributes, HANDLE) {
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Truncating changes the file, so it is refused without write access before anything is
    // opened.
    if ((disposition == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Used only if the file is created, and reduced by the umask: 0666 under umask 022 gives 0644.
    // With 0444 the new descriptor can still write, since the mode governs later opens.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    bool existed = false;
    int fd = OpenForDisposition(fileName, OpenFlags(access), disposition, mode, &existed);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno, fileName));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    // open succeeds on a folder for reading and on a FIFO, so the kind is checked on the
    // descriptor itself. No FileObject owns it yet, hence the explicit close.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the object owns the descriptor.
    auto file = std::make_shared<FileObject>(fd, (access & GENERIC_READ) != 0,
                                             (access & GENERIC_WRITE) != 0);
    HANDLE handle;
    {
        std::lock_guard<std::mutex> lock(win::detail::KernelLock());
        handle = win::detail::AddHandle(std::move(file));
    }
    const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // The last error is set on success too: it tells a caller of the two creating-or-opening
    // dispositions whether the file was already there. OPEN_EXISTING also sets existed, but
    // reports plain success.
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
    // Cleared before any check, so that early failures report zero bytes.
    if (bytesRead != nullptr) *bytesRead = 0;
    std::shared_ptr<FileObject> file = FileOfHandle(handle);
    if (!file) return FALSE;
    if (overlapped != nullptr || (buffer == nullptr && bytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    // read may return less than asked, so the loop goes on until the request is filled or the file
    // ends. Asking for 16 bytes of a 10-byte file gets 10, then 0, and succeeds with 10; at the
    // end of the file it succeeds with 0.
    while (done < bytesToRead) {
        const ssize_t got = ::read(file->fd(), out + done, bytesToRead - done);
        // A signal arrived before any byte was moved; the same read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Bytes from earlier rounds are in the buffer and the position has moved past them, so
            // the count is reported despite the failure.
            if (bytesRead != nullptr) *bytesRead = done;
            SetLastError(errno == EIO ? ERROR_READ_FAULT : ErrorFromErrno(errno));
            return FALSE;
        }
        if (got == 0) break;
        done += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr) *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               void* overlapped) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    std::shared_ptr<FileObject> file = FileOfHandle(handle);
    if (!file) return FALSE;
    if (overlapped != nullptr || (buffer == nullptr && bytesToWrite > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!file->canWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto* in = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t put = ::write(file->fd(), in + done, bytesToWrite - done);
        if (put < 0 && errno == EINTR) continue;
        // A zero result counts as a fault, since retrying it could loop forever. Bytes already
        // written stay in the file and are reported.
        if (put <= 0) {
            if (bytesWritten != nullptr) *bytesWritten = done;
            SetLastError(put < 0 && errno != EIO ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT);
            return FALSE;
        }
        done += static_cast<DWORD>(put);
    }
    if (bytesWritten != nullptr) *bytesWritten = done;
    return TRUE;
}

// The low half of a real size can equal INVALID_FILE_SIZE, as for 4294967295 bytes. Success
// therefore clears the last error, by which a caller tells the two apart.
DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    std::shared_ptr<FileObject> file = FileOfHandle(handle);
    if (!file) return INVALID_FILE_SIZE;
    struct stat info {};
    if (::fstat(file->fd(), &info) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<ULONGLONG>(info.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE handle) {
    std::shared_ptr<FileObject> file = FileOfHandle(handle);
    if (!file) return FALSE;
    if (::fsync(file->fd()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}
