// Test support: windows whose procedure is a std::function, and a UI thread
// that runs its own message loop.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <thread>

#include "win/window.h"

namespace win_test {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The handler (which must outlive the window) sees every message; returning
// DefWindowProc's answer is up to it. A null handler gives DefWindowProc.
HWND MakeWindow(Handler* handler, HWND parent = nullptr, UINT_PTR id = 0, DWORD style = 0,
                LPCSTR title = "");

inline DWORD ThisThreadId() {
    return static_cast<DWORD>(gettid());
}

// A thread with a message loop. Run executes a function inside that loop and
// waits for it; the destructor quits the loop and joins.
class UiThread {
public:
    UiThread();
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    void Run(const std::function<void()>& work);
    // Starts the work without waiting.
    void Start(std::function<void()> work);
    DWORD id() const { return id_; }

private:
    std::thread thread_;
    DWORD id_ = 0;
};

// Dispatches whatever is in the calling thread's queue now.
void DrainQueue();

}  // namespace win_test
