// The process's table of kernel objects: waitable objects behind HANDLE values,
// the namespace of named objects, and the one lock and condition under which
// every state change and every wait happens (so that waiting for several objects
// at once can take all of them atomically).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "win/sync.h"

namespace win::detail {

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // Both are called with the kernel lock held, by the waiting thread itself.
    // Whether a wait by thread `threadId` would end now.
    virtual bool IsSignalledFor(DWORD threadId) const = 0;
    // Takes the signal for `threadId` (an auto-reset event resets, a mutex gets an
    // owner); true when the wait ends abandoned.
    virtual bool Acquire(DWORD threadId) = 0;
};

std::mutex& KernelLock();
// Wakes every waiter to look again; call after a change that may end a wait.
void NotifyWaiters();
std::condition_variable& KernelChanged();

// The table functions expect the kernel lock to be held.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Removes the handle and hands back its reference, so that the caller can drop
// it after unlocking (an object's destructor never runs under the lock).
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle);

// The namespace of named objects; a name lives as long as its object.
std::shared_ptr<KernelObject> FindNamed(const std::string& name);
void AddNamed(const std::string& name, const std::shared_ptr<KernelObject>& object);

template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// Marks every mutex that the calling thread still owns as abandoned; runs when a
// thread ends.
void AbandonMutexesOfThisThread();

}  // namespace win::detail
