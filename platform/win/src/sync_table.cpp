// Handle table, object namespace and the waiting functions.
#include <chrono>
#include <unordered_map>
#include <vector>

#include "kernel_object.h"
#include "win/window.h"

namespace win::detail {
namespace {

struct Table {
    // Handle values count up by 4 from here and are never given out twice.
    std::uintptr_t next = 0x1000;
    // Several handles may map to one object, which lives on until the last of them and the last
    // running wait let go.
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
    // Weak, so a name alone doesn't keep its object; FindNamed drops the entry once it finds the
    // object gone.
    std::unordered_map<std::string, std::weak_ptr<KernelObject>> names;
};

Table& TheTable() {
    // Never destroyed: threads may still close handles while the process ends.
    static Table* table = new Table;
    return *table;
}

}  // namespace

// Guards the table and the state of the objects in it. The table functions below don't lock, so
// their callers must already hold it.
std::mutex& KernelLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// One condition serves all objects: a change to one wakes all waiters, and each rechecks its own
// objects.
std::condition_variable& KernelChanged() {
    static std::condition_variable* changed = new std::condition_variable;
    return *changed;
}

void NotifyWaiters() {
    KernelChanged().notify_all();
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    Table& table = TheTable();
    std::uintptr_t value = table.next;
    table.next += 4;
    table.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    Table& table = TheTable();
    auto it = table.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.handles.end() ? nullptr : it->second;
}

// Hands the reference to the caller instead of dropping it, so that the object can be destroyed
// after the lock is released.
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle) {
    Table& table = TheTable();
    auto it = table.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.handles.end()) {
        return nullptr;
    }
    std::shared_ptr<KernelObject> object = std::move(it->second);
    table.handles.erase(it);
    return object;
}

std::shared_ptr<KernelObject> FindNamed(const std::string& name) {
    Table& table = TheTable();
    auto it = table.names.find(name);
    if (it == table.names.end()) {
        return nullptr;
    }
    std::shared_ptr<KernelObject> object = it->second.lock();
    if (!object) {
        table.names.erase(it);
    }
    return object;
}

// Replaces an entry of the same name, so callers look with FindNamed first, under the same hold of
// the lock.
void AddNamed(const std::string& name, const std::shared_ptr<KernelObject>& object) {
    TheTable().names[name] = object;
}

}  // namespace win::detail

using namespace win::detail;

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> last;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        last = TakeHandle(handle);
    }
    if (!last) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;  // `last` is dropped here, outside the lock
}

BOOL DuplicateHandle(HANDLE source, HANDLE* target) {
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<KernelObject> object = FindHandle(source);
    if (!object || target == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = AddHandle(std::move(object));
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
    return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD self = GetCurrentThreadId();
    // Fixed once, so that wake-ups for unrelated objects don't lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

    std::unique_lock<std::mutex> lock(KernelLock());
    // The wait keeps the objects alive even when another thread closes the handles.
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<KernelObject> object = FindHandle(handles[i]);
        if (!object) {
            lock.unlock();
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // An object listed twice would be acquired twice on one signal when waiting for all;
        // waiting for any acquires just one, so repeats are allowed there.
        if (waitAll) {
            for (const auto& earlier : objects) {
                if (earlier == object) {
                    lock.unlock();
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects.push_back(std::move(object));
    }

    auto tryAcquire = [&](DWORD* result) {
        if (!waitAll) {
            // The lowest signalled index wins, and the later objects keep their signals.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->IsSignalledFor(self)) {
                    bool abandoned = objects[i]->Acquire(self);
                    *result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                    return true;
                }
            }
            return false;
        }
        // Checks all objects before acquiring any, so an incomplete set consumes nothing: with one
        // auto-reset event set and another not, the first stays set.
        for (const auto& object : objects) {
            if (!object->IsSignalledFor(self)) {
                return false;
            }
        }
        *result = WAIT_OBJECT_0;
        for (DWORD i = 0; i < count; ++i) {
            // Acquire stands first in the condition so that it runs for every object, even after
            // an abandoned one is found. The first abandoned index is reported: if 1 and 2 were
            // abandoned, the result is WAIT_ABANDONED_0 + 1.
            if (objects[i]->Acquire(self) && *result == WAIT_OBJECT_0) {
                *result = WAIT_ABANDONED_0 + i;
            }
        }
        return true;
    };

    DWORD result = WAIT_TIMEOUT;
    while (!tryAcquire(&result)) {
        if (timeoutMs == 0) {
            break;
        }
        if (timeoutMs == INFINITE) {
            KernelChanged().wait(lock);
        } else if (KernelChanged().wait_until(lock, deadline) == std::cv_status::timeout) {
            // A last try under the reacquired lock, as an object may have been signalled just as
            // the time ran out.
            if (!tryAcquire(&result)) {
                result = WAIT_TIMEOUT;
            }
            break;
        }
    }
    // Acquiring may have changed what other waiters see (a mutex taken, an event
    // reset): nothing to announce, since those changes never end a wait.
    lock.unlock();
    // The references go after the unlock, so an object whose handles were closed during the wait
    // isn't destroyed under the lock.
    objects.clear();
    return result;
}
