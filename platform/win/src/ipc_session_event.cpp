// Session events: named events shared by the processes of one user, kept as
// open file description locks on a lock file in the session directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ipc_internal.h"
#include "kernel_object.h"
#include "win/ipc.h"
#include "win/window.h"

namespace win::ipc_detail {
namespace {

using win::detail::KernelObject;

constexpr off_t kExistsByte = 0;
constexpr off_t kSignalledByte = 1;

bool LockByte(int fd, off_t byte, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether some other open file description holds a lock on the byte.
bool ByteHeldElsewhere(int fd, off_t byte) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Wakes waiters of this process now and then while anything waits for a session
// event that is not signalled, since a change made by another process announces
// itself to nobody.
class WatchTicker {
public:
    static WatchTicker& Instance() {
        static WatchTicker* ticker = new WatchTicker;  // outlives every watcher
        return *ticker;
    }
    void AddWatcher() {
        std::lock_guard lock(mutex_);
        if (watchers_++ == 0) {
            if (thread_.joinable()) thread_.join();
            stop_ = false;
            thread_ = std::thread([this] { Run(); });
        }
    }
    void RemoveWatcher() {
        std::thread finished;
        {
            std::lock_guard lock(mutex_);
            if (--watchers_ != 0) return;
            stop_ = true;
            finished = std::move(thread_);
        }
        changed_.notify_all();
        finished.join();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            changed_.wait_for(lock, std::chrono::milliseconds(2));
            win::detail::NotifyWaiters();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    int watchers_ = 0;
    bool stop_ = false;
};

class SessionEvent : public KernelObject {
public:
    // Takes the descriptor; a holder has the lock on the exists byte.
    SessionEvent(int fd, bool holder) : fd_(fd), holder_(holder) {}
    ~SessionEvent() override {
        // The socket goes first, while this process still holds the event.
        server_.reset();
        close(fd_);
        if (watching_) WatchTicker::Instance().RemoveWatcher();
    }

    // A watcher found unsignalled is about to be waited for: from then on the
    // ticker runs, until the handle is closed. A look that finds the event
    // signalled (a ready client, the common case) starts no thread.
    bool IsSignalledFor(DWORD) const override {
        if (holder_) return signalled_;
        if (ByteHeldElsewhere(fd_, kSignalledByte)) return true;
        if (!watching_) {
            watching_ = true;
            WatchTicker::Instance().AddWatcher();
        }
        return false;
    }
    bool Acquire(DWORD) override { return false; }  // manual reset

    bool holder() const { return holder_; }
    bool Signal(bool on) {
        if (on == signalled_) return true;
        if (!LockByte(fd_, kSignalledByte, on ? F_WRLCK : F_UNLCK)) return false;
        signalled_ = on;
        return true;
    }
    void Serve(std::unique_ptr<WindowServer> server) { server_ = std::move(server); }

private:
    const int fd_;
    const bool holder_;
    bool signalled_ = false;
    // Only read and set under the kernel lock, and in the destructor.
    mutable bool watching_ = false;
    std::unique_ptr<WindowServer> server_;
};

int OpenLockFile(const std::string& path, bool create) {
    const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC;
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

HANDLE AddToTable(std::shared_ptr<SessionEvent> event) {
    std::lock_guard lock(win::detail::KernelLock());
    return win::detail::AddHandle(std::move(event));
}

BOOL ChangeSessionEvent(HANDLE handle, bool on) {
    std::shared_ptr<SessionEvent> event;
    {
        std::lock_guard lock(win::detail::KernelLock());
        event = win::detail::FindHandleAs<SessionEvent>(handle);
        if (event && event->holder()) {
            if (!event->Signal(on)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            if (on) win::detail::NotifyWaiters();
            return TRUE;
        }
    }
    SetLastError(event ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;  // `event` is dropped outside the lock
}

}  // namespace
}  // namespace win::ipc_detail

using namespace win::ipc_detail;

HANDLE CreateSessionEvent(void*, BOOL manualReset, BOOL initialState, LPCSTR name) {
    EnsureRemoteWindowFinder();
    if (!manualReset) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (name == nullptr || !IsValidObjectName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = LockFilePath(name);
    const int fd = path.empty() ? -1 : OpenLockFile(path, true);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!LockByte(fd, kExistsByte, F_WRLCK)) {
        HANDLE watcher = AddToTable(std::make_shared<SessionEvent>(fd, false));
        SetLastError(ERROR_ALREADY_EXISTS);
        return watcher;
    }
    auto event = std::make_shared<SessionEvent>(fd, true);
    if (initialState) event->Signal(true);
    // Without its listener the event still works as a lock; windows of this
    // process are then out of reach of the others.
    event->Serve(StartWindowServer(SocketPath(name)));
    HANDLE handle = AddToTable(std::move(event));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenSessionEvent(DWORD, BOOL, LPCSTR name) {
    EnsureRemoteWindowFinder();
    if (name == nullptr || !IsValidObjectName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = LockFilePath(name);
    const int fd = path.empty() ? -1 : OpenLockFile(path, false);
    if (fd < 0 || !ByteHeldElsewhere(fd, kExistsByte)) {
        if (fd >= 0) close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    HANDLE handle = AddToTable(std::make_shared<SessionEvent>(fd, false));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetSessionEvent(HANDLE event) {
    return ChangeSessionEvent(event, true);
}
BOOL ResetSessionEvent(HANDLE event) {
    return ChangeSessionEvent(event, false);
}
