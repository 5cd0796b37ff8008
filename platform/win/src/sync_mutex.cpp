// Mutexes: recursive for their owner, named and unnamed, abandoned when the
// owning thread ends without releasing them.
#include <vector>

#include "kernel_object.h"
#include "win/window.h"

namespace {

using namespace win::detail;

class Mutex;

// The mutexes the current thread owns; whatever is left when the thread ends is
// abandoned.
struct OwnedByThisThread {
    // Weak, so that a thread's list doesn't keep a mutex alive after its last handle is closed.
    std::vector<std::weak_ptr<Mutex>> mutexes;
    ~OwnedByThisThread() { AbandonMutexesOfThisThread(); }
};

thread_local OwnedByThisThread t_owned;

class Mutex : public KernelObject, public std::enable_shared_from_this<Mutex> {
public:
    // The owner always passes, which lets a nested wait succeed instead of blocking the thread on
    // itself.
    bool IsSignalledFor(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
    // Must run on the thread named by threadId, since the first acquisition goes into that
    // thread's own list, and only when IsSignalledFor has just held, since ownership by another
    // thread isn't checked here. Nested acquisitions only raise the count: two waits give count 2
    // and need two releases. The abandoned mark is reported once, to the next acquirer, then
    // cleared.
    bool Acquire(DWORD threadId) override {
        if (owner_ == 0) {
            owner_ = threadId;
            t_owned.mutexes.push_back(weak_from_this());
        }
        ++count_;
        bool abandoned = abandoned_;
        abandoned_ = false;
        return abandoned;
    }
    // Returns false when the caller is not the owner.
    bool Release(DWORD threadId) {
        if (owner_ != threadId || count_ == 0) {
            return false;
        }
        if (--count_ == 0) {
            owner_ = 0;
            Forget();
        }
        return true;
    }
    // Drops all nested levels at once; the mark stays until the next Acquire reports it.
    void Abandon(DWORD threadId) {
        if (owner_ == threadId) {
            owner_ = 0;
            count_ = 0;
            abandoned_ = true;
        }
    }

private:
    // Works on the calling thread's list, which is the right one because Release has already
    // checked that the caller is the owner.
    void Forget() {
        auto& list = t_owned.mutexes;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->lock().get() == this) {
                list.erase(it);
                return;
            }
        }
    }

    DWORD owner_ = 0;
    unsigned count_ = 0;
    bool abandoned_ = false;
};

}  // namespace

namespace win::detail {

void AbandonMutexesOfThisThread() {
    const DWORD self = GetCurrentThreadId();
    std::vector<std::shared_ptr<Mutex>> alive;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        for (auto& weak : t_owned.mutexes) {
            if (std::shared_ptr<Mutex> mutex = weak.lock()) {
                mutex->Abandon(self);
                // Keeps a reference past the lock, so a mutex whose last handle has gone meanwhile
                // isn't destroyed under KernelLock.
                alive.push_back(std::move(mutex));
            }
        }
        t_owned.mutexes.clear();
        NotifyWaiters();
    }
    // `alive` is dropped outside the lock.
}

}  // namespace win::detail

HANDLE CreateMutex(void*, BOOL initialOwner, LPCSTR name) {
    std::lock_guard<std::mutex> lock(KernelLock());
    const bool named = name != nullptr && name[0] != '\0';
    if (named) {
        if (std::shared_ptr<KernelObject> existing = FindNamed(name)) {
            if (!std::dynamic_pointer_cast<Mutex>(existing)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE handle = AddHandle(std::move(existing));
            // An existing mutex isn't acquired even when initialOwner is set; the caller has to
            // wait for it.
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    auto mutex = std::make_shared<Mutex>();
    if (initialOwner) {
        // Needs the shared_ptr made above, because Acquire calls weak_from_this.
        mutex->Acquire(GetCurrentThreadId());
    }
    if (named) {
        AddNamed(name, mutex);
    }
    HANDLE handle = AddHandle(std::move(mutex));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    const DWORD self = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<Mutex> mutex = FindHandleAs<Mutex>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->Release(self)) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    NotifyWaiters();
    return TRUE;
}
