// Private state of the window core: the window table, the per-thread queues and
// the helpers the public functions share.
//
// Locks: the table lock (window_table.cpp) and each queue's mutex. Code never
// takes the table lock while it holds a queue mutex, nor two queue mutexes at
// once; window procedures and pump calls run with no lock held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win/detail/remote.h"
#include "win/pump.h"
#include "win/window.h"

namespace win::detail {

class ThreadQueue;

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    HINSTANCE instance = nullptr;
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;  // null for a remote window
    std::shared_ptr<ThreadQueue> queue;        // null for a remote window
    std::shared_ptr<RemoteWindow> remote;      // set for a remote window only
    DWORD threadId = 0;
    bool messageOnly = false;
    HINSTANCE instance = nullptr;
    std::atomic<WNDPROC> proc{nullptr};
    std::atomic<LONG_PTR> userData{0};
    std::atomic<LONG_PTR> controlId{0};
    std::atomic<LONG_PTR> style{0};
    std::atomic<LONG_PTR> exStyle{0};
    // Cleared (under the table lock) when the handle dies.
    std::atomic<bool> alive{true};
    // Owner thread only: DestroyWindow is under way.
    bool destroying = false;
    // Guarded by the table lock.
    HWND parent = nullptr;
    std::vector<HWND> children;
    std::string text;
};

using WindowRef = std::shared_ptr<Window>;

// The live window of a handle, or null.
WindowRef LookupWindow(HWND hwnd);
// The live window of a handle owned by the calling thread, or null.
WindowRef LookupOwnWindow(HWND hwnd);
// The handle and all its descendants (empty when it is not a live window).
std::vector<HWND> WindowAndDescendants(HWND hwnd);
// Kills every window that the queue's thread owns, without messages.
void KillWindowsOfQueue(const ThreadQueue* queue);
// Calls the window's current procedure.
LRESULT CallProc(Window& window, UINT msg, WPARAM wParam, LPARAM lParam);

// A message sent across threads, shared by the sender and the owner's queue.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::weak_ptr<ThreadQueue> sender;
    // Guarded by the sender's queue mutex.
    bool done = false;
    bool delivered = false;
    LRESULT result = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT periodMs = 0;
    TIMERPROC proc = nullptr;
    ULONGLONG dueMs = 0;
};

// Which messages a loop asks for. An empty window list with anyWindow set means
// all messages of the thread; threadOnly asks for thread messages only.
struct MessageFilter {
    bool anyWindow = true;
    bool threadOnly = false;
    std::vector<HWND> windows;
    UINT min = 0;
    UINT max = 0;

    bool MatchesWindow(HWND hwnd) const;
    bool MatchesMessage(UINT msg) const;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD threadId);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    const DWORD threadId;
    const int wakeFd;

    // Wakes a waiting loop: call after changing the state, with or without the
    // mutex held.
    void Wake();
    // Empties the wake descriptor (owner thread, before looking at the queue).
    void DrainWake();

    std::mutex mutex;
    std::condition_variable changed;  // sent-message replies and arrivals
    // Guarded by mutex:
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    bool quitPending = false;
    int quitCode = 0;
    bool closed = false;
    std::uint64_t postGeneration = 0;
    std::uint64_t seenGeneration = 0;

    // Owner thread only.
    std::unique_ptr<MessagePump> pump;
};

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueRef();
// The queue of a thread if it has one.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);
void WakeAllQueues();
DWORD CurrentThreadId();

// Posts to the window's queue ahead of everything posted there.
bool PostNext(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Completes a sent message (for the sender) and wakes the sender.
void CompleteSent(SentMessage& sent, LRESULT result, bool delivered);
// Drops what the queue holds for a window that died: posted messages, timers,
// and sends waiting on it (they return 0).
void PurgeWindowFromQueue(ThreadQueue& queue, HWND hwnd);
// Handles every sent message waiting in the calling thread's queue; true when
// it handled at least one.
bool ProcessSentMessages(ThreadQueue& queue);

// InSendMessage is FALSE while a posted message is dispatched; Begin returns the
// state that End restores.
bool BeginPostedDispatch();
void EndPostedDispatch(bool saved);

// Timers, with the queue mutex held. TakeDueTimer makes the WM_TIMER of the
// earliest due timer the filter accepts (and restarts it when remove is set).
std::optional<MSG> TakeDueTimer(ThreadQueue& queue, const MessageFilter& filter, bool remove,
                                ULONGLONG nowMs);
std::optional<ULONGLONG> NextTimerDeadline(const ThreadQueue& queue, const MessageFilter& filter);
// Whether (hwnd, id) is a timer of the calling thread with that callback.
bool IsLiveTimerCallback(HWND hwnd, UINT_PTR id, TIMERPROC proc);

// The registered name of a registered message id, or empty.
std::string RegisteredMessageName(UINT msg);

bool EqualsNoCase(const std::string& a, const char* b);

}  // namespace win::detail
