// Threads as kernel objects: the handle is signalled when the thread has ended
// and then holds its exit code. Thread ids are the system's ids of the threads,
// the same that the window queues use.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kernel_object.h"
#include "win/window.h"
#include "window_internal.h"

namespace {

using namespace win::detail;

class Thread : public KernelObject {
public:
    explicit Thread(bool suspended) : suspendCount_(suspended ? 1 : 0) {}

    bool IsSignalledFor(DWORD) const override { return finished_; }
    bool Acquire(DWORD) override { return false; }

    // All run under the kernel lock. The id is known once the thread runs.
    DWORD Id() const { return id_; }
    void Started(DWORD id) { id_ = id; }
    bool Suspended() const { return suspendCount_ > 0; }
    DWORD Resume() {
        DWORD previous = suspendCount_;
        if (suspendCount_ > 0) {
            --suspendCount_;
        }
        return previous;
    }
    void Finish(DWORD exitCode) {
        exitCode_ = exitCode;
        finished_ = true;
    }
    DWORD ExitCode() const { return finished_ ? exitCode_ : STILL_ACTIVE; }

private:
    DWORD id_ = 0;
    DWORD suspendCount_;
    bool finished_ = false;
    DWORD exitCode_ = 0;
};

void RunThread(std::shared_ptr<Thread> thread, LPTHREAD_START_ROUTINE start, LPVOID param) {
    {
        std::unique_lock<std::mutex> lock(KernelLock());
        thread->Started(GetCurrentThreadId());
        NotifyWaiters();
        KernelChanged().wait(lock, [&] { return !thread->Suspended(); });
    }
    DWORD exitCode = start(param);
    // Mutexes are abandoned before the thread counts as ended, so that whoever
    // waited for the thread finds them abandoned.
    AbandonMutexesOfThisThread();
    std::lock_guard<std::mutex> lock(KernelLock());
    thread->Finish(exitCode);
    NotifyWaiters();
}

}  // namespace

DWORD GetCurrentThreadId() {
    return win::detail::CurrentThreadId();
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    DWORD* threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>((flags & CREATE_SUSPENDED) != 0);
    HANDLE handle;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        handle = AddHandle(thread);
    }
    try {
        std::thread(RunThread, thread, start, param).detach();
    } catch (...) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) {
        // The new thread reports its id before it looks at its suspension.
        std::unique_lock<std::mutex> lock(KernelLock());
        KernelChanged().wait(lock, [&] { return thread->Id() != 0; });
        *threadId = thread->Id();
    }
    return handle;
}

DWORD ResumeThread(HANDLE handle) {
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<Thread> thread = FindHandleAs<Thread>(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous = thread->Resume();
    NotifyWaiters();
    return previous;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    std::lock_guard<std::mutex> lock(KernelLock());
    std::shared_ptr<Thread> thread = FindHandleAs<Thread>(handle);
    if (!thread || exitCode == nullptr) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
