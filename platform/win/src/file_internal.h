// The kernel objects behind file handles and mappings, and the translation of
// system errors into the layer's error codes.
#pragma once

#include <string>

#include "kernel_object.h"
#include "win/file.h"

namespace win::detail {

// An open regular file. The descriptor is closed when the last handle goes.
class FileObject : public KernelObject {
public:
    FileObject(int fd, bool canRead, bool canWrite)
        : fd_(fd), canRead_(canRead), canWrite_(canWrite) {}
    ~FileObject() override;

    int fd() const { return fd_; }
    bool canRead() const { return canRead_; }
    bool canWrite() const { return canWrite_; }

    // A file handle is always signalled, as a file with no I/O pending.
    bool IsSignalledFor(DWORD) const override { return true; }
    bool Acquire(DWORD) override { return false; }

private:
    int fd_;
    bool canRead_;
    bool canWrite_;
};

// The file object behind a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<FileObject> FileOfHandle(HANDLE handle);

// The error code for an errno value from an operation on `path`: a missing
// entry whose folder is missing too is ERROR_PATH_NOT_FOUND.
DWORD ErrorFromErrno(int error, const std::string& path);
inline DWORD ErrorFromErrno(int error) {
    return ErrorFromErrno(error, std::string());
}

}  // namespace win::detail
