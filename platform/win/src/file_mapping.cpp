// Read-only file mappings and their views.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "file_internal.h"
#include "win/window.h"

namespace {

// Maps files read-only in two steps. CreateFileMapping checks the file and fixes the mapping's
// size, keeping a duplicate descriptor in a MappingObject; MapViewOfFile then maps a range within
// that size. The base and length of each view go into a process-wide table, because
// UnmapViewOfFile is given just the address while munmap needs the length too. A view does not
// depend on the mapping's handle, which may be closed first.
constexpr ULONGLONG kViewAlignment = 65536;

// A mapping holds its own descriptor of the file, so that the file handle may
// be closed before the views are made.
class MappingObject : public win::detail::KernelObject {
public:
    MappingObject(int fd, ULONGLONG size) : fd_(fd), size_(size) {}
    // Views made earlier stay valid, since mmap keeps its own hold on the file.
    ~MappingObject() override { ::close(fd_); }

    int fd() const { return fd_; }
    ULONGLONG size() const { return size_; }

    bool IsSignalledFor(DWORD) const override { return false; }
    bool Acquire(DWORD) override { return false; }

private:
    int fd_;
    ULONGLONG size_;
};

// The views of the process: base address -> length.
struct Views {
    std::mutex lock;
    std::map<const void*, std::size_t> lengths;
};

// Allocated once and never destroyed, so views can still be unmapped by destructors that run at
// process exit.
Views& TheViews() {
    static Views* views = new Views;
    return *views;
}

// The cast precedes the shift because shifting a 32-bit value by 32 is undefined. High 1 and low 0
// give 4294967296.
ULONGLONG Combine(DWORD high, DWORD low) {
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

}  // namespace

HANDLE CreateFileMapping(HANDLE handle, void*, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR name) {
    std::shared_ptr<win::detail::FileObject> file = win::detail::FileOfHandle(handle);
    if (!file) return nullptr;
    if (protect != PAGE_READONLY || name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!file->canRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(file->fd(), &info) != 0) {
        SetLastError(win::detail::ErrorFromErrno(errno));
        return nullptr;
    }
    const auto fileSize = static_cast<ULONGLONG>(info.st_size);
    const ULONGLONG wanted = Combine(maximumSizeHigh, maximumSizeLow);
    // A wanted size of 0 means the whole file, and an empty file leaves nothing to map.
    if (wanted == 0 && fileSize == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    // A read-only mapping cannot grow the file, so a size beyond its end is refused.
    if (wanted > fileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The duplicate has its own lifetime. It shares the file position with the original, which
    // does no harm as mmap takes an explicit offset.
    const int fd = ::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(win::detail::ErrorFromErrno(errno));
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>(fd, wanted == 0 ? fileSize : wanted);
    std::lock_guard<std::mutex> lock(win::detail::KernelLock());
    SetLastError(ERROR_SUCCESS);
    return win::detail::AddHandle(std::move(mapping));
}

LPVOID MapViewOfFile(HANDLE handle, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     std::size_t bytesToMap) {
    std::shared_ptr<MappingObject> mapping;
    {
        std::lock_guard<std::mutex> lock(win::detail::KernelLock());
        mapping = win::detail::FindHandleAs<MappingObject>(handle);
    }
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (desiredAccess != FILE_MAP_READ) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const ULONGLONG offset = Combine(offsetHigh, offsetLow);
    // The order matters: once offset is below the size, the subtraction cannot wrap. For a size of
    // 100000, offset 65536 allows at most 34464 bytes, while offset 131072 stops at the second
    // test.
    if (offset % kViewAlignment != 0 || offset >= mapping->size() ||
        bytesToMap > mapping->size() - offset) {
        SetLastError(offset % kViewAlignment != 0 ? ERROR_MAPPED_ALIGNMENT
                                                  : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zero asks for everything from the offset to the end of the mapping.
    const std::size_t length =
        bytesToMap != 0 ? bytesToMap : static_cast<std::size_t>(mapping->size() - offset);
    void* base =
        ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd(), static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        SetLastError(win::detail::ErrorFromErrno(errno));
        return nullptr;
    }
    Views& views = TheViews();
    std::lock_guard<std::mutex> lock(views.lock);
    // Live views have distinct bases, even two of the same range, so the address can serve as the
    // key.
    views.lengths[base] = length;
    return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    std::size_t length = 0;
    {
        Views& views = TheViews();
        std::lock_guard<std::mutex> lock(views.lock);
        // The exact base is needed; an address inside a view is not found.
        auto it = views.lengths.find(baseAddress);
        if (it == views.lengths.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        // Erased before the unmapping: once the range is free, another thread may get the same
        // base from mmap, and a later erase would drop that thread's entry.
        views.lengths.erase(it);
    }
    ::munmap(const_cast<void*>(baseAddress), length);
    return TRUE;
}
