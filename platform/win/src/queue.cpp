// Per-thread message queues: the registry of threads, posting, quitting and the
// clean-up when a window or a thread goes away.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "window_internal.h"

namespace win::detail {
namespace {

// The weak references let a thread's queue go when its thread ends; the registry finds queues but
// does not keep them alive.
struct QueueRegistry {
    std::mutex mutex;
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> byThread;
};

QueueRegistry& Registry() {
    // Never destroyed: threads may end after static destructors ran.
    static auto* registry = new QueueRegistry;
    return *registry;
}

// Closes the thread's queue when the thread ends: its windows die, senders
// waiting on it get 0, nothing more can be posted to it.
void CloseQueue(const std::shared_ptr<ThreadQueue>& queue) {
    {
        // Unregistered first, so that QueueOfThread stops handing the queue out. A thread that
        // already holds a reference is turned away later by the closed flag.
        std::lock_guard lock(Registry().mutex);
        Registry().byThread.erase(queue->threadId);
    }
    KillWindowsOfQueue(queue.get());
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard lock(queue->mutex);
        queue->closed = true;
        queue->posted.clear();
        queue->timers.clear();
        // Swapped out so the senders can be answered without this lock. CompleteSent locks the
        // sender's queue, and two threads sending to each other could otherwise block one another.
        pending.swap(queue->sent);
    }
    for (auto& sent : pending) CompleteSent(*sent, 0, false);
    queue->pump.reset();
}

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) CloseQueue(queue);
    }
};

// The destructor of this thread-local runs as the thread ends, and that is what closes the queue.
thread_local QueueHolder tQueue;

bool Enqueue(ThreadQueue& queue, const MSG& msg, const Window* target, bool first = false) {
    {
        std::lock_guard lock(queue.mutex);
        // The window is checked under the queue lock: DestroyWindow marks it dead
        // before it purges the queue, so a message is either purged or refused.
        if (queue.closed || (target && !target->alive.load())) return false;
        if (first) {
            queue.posted.push_front(msg);
        } else {
            queue.posted.push_back(msg);
        }
        // Marks the message as new for WaitMessage, even if the queue already held others.
        ++queue.postGeneration;
    }
    // Signalled after the lock is released, so the woken thread does not run straight into it.
    queue.Wake();
    return true;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    return msg;
}

}  // namespace

// Puts the message ahead of all that are queued, as TranslateMessage needs for characters. Unlike
// PostMessage, it sets no error code when it refuses.
bool PostNext(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto window = LookupWindow(hwnd);
    if (!window || window->remote) return false;
    return Enqueue(*window->queue, MakeMsg(hwnd, msg, wParam, lParam), window.get(), true);
}

// Non-blocking, so that DrainWake returns at once when nothing was signalled.
ThreadQueue::ThreadQueue(DWORD id) : threadId(id), wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadQueue::~ThreadQueue() {
    if (wakeFd >= 0) close(wakeFd);
}

// Reaches both kinds of waiter: threads waiting on the condition variable and pumps polling the
// descriptor.
void ThreadQueue::Wake() {
    changed.notify_all();
    const std::uint64_t one = 1;
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ThreadQueue::DrainWake() {
    std::uint64_t count = 0;
    // One read takes the whole count and resets it to 0, so five wakes need a single drain. With
    // no wake pending the read fails with another error than EINTR and the loop ends.
    while (read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

DWORD CurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}

// The queue is created and registered on the thread's first use. Until then PostThreadMessage
// cannot find the thread and fails with ERROR_INVALID_THREAD_ID.
std::shared_ptr<ThreadQueue> CurrentQueueRef() {
    if (!tQueue.queue) {
        auto queue = std::make_shared<ThreadQueue>(CurrentThreadId());
        std::lock_guard lock(Registry().mutex);
        Registry().byThread[queue->threadId] = queue;
        tQueue.queue = std::move(queue);
    }
    return tQueue.queue;
}

ThreadQueue& CurrentQueue() {
    return *CurrentQueueRef();
}

// The strong reference keeps the queue valid for the caller even if its thread ends meanwhile.
// Null means an unknown thread or one whose queue is gone.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    std::lock_guard lock(Registry().mutex);
    auto it = Registry().byThread.find(threadId);
    return it == Registry().byThread.end() ? nullptr : it->second.lock();
}

void WakeAllQueues() {
    // Strong references are gathered under the registry lock, and the waking happens after it is
    // released.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard lock(Registry().mutex);
        for (auto& [id, weak] : Registry().byThread) {
            if (auto queue = weak.lock()) queues.push_back(std::move(queue));
        }
    }
    for (auto& queue : queues) queue->Wake();
}

void CompleteSent(SentMessage& sent, LRESULT result, bool delivered) {
    auto sender = sent.sender.lock();
    if (!sender) return;
    {
        // All three fields change under the sender's queue lock, so code reading them under that
        // lock never sees done without its result.
        std::lock_guard lock(sender->mutex);
        sent.done = true;
        sent.delivered = delivered;
        sent.result = result;
    }
    sender->Wake();
}

// Posted messages and timers of the window are dropped, but sent messages have someone waiting:
// they are set aside and answered with 0 as undelivered once the queue lock is free.
void PurgeWindowFromQueue(ThreadQueue& queue, HWND hwnd) {
    std::vector<std::shared_ptr<SentMessage>> orphans;
    {
        std::lock_guard lock(queue.mutex);
        auto& posted = queue.posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
        auto& timers = queue.timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                     timers.end());
        auto& sent = queue.sent;
        for (auto it = sent.begin(); it != sent.end();) {
            if ((*it)->hwnd == hwnd) {
                orphans.push_back(*it);
                it = sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& sent : orphans) CompleteSent(*sent, 0, false);
}

}  // namespace win::detail

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Without a window the message goes to the calling thread's own queue.
    if (hwnd == nullptr) {
        return win::detail::Enqueue(win::detail::CurrentQueue(),
                                    win::detail::MakeMsg(nullptr, msg, wParam, lParam), nullptr)
                   ? TRUE
                   : FALSE;
    }
    auto window = win::detail::LookupWindow(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (window->remote) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!win::detail::Enqueue(*window->queue, win::detail::MakeMsg(hwnd, msg, wParam, lParam),
                              window.get())) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto queue = win::detail::QueueOfThread(threadId);
    if (!queue || !win::detail::Enqueue(*queue, win::detail::MakeMsg(nullptr, msg, wParam, lParam),
                                        nullptr)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto& queue = win::detail::CurrentQueue();
    {
        std::lock_guard lock(queue.mutex);
        // The quit is a flag, not a queued message: calls with 1 and then 2 before it is taken
        // yield one WM_QUIT with code 2.
        queue.quitPending = true;
        queue.quitCode = exitCode;
        ++queue.postGeneration;
    }
    queue.Wake();
}

DWORD GetQueueStatus(UINT flags) {
    auto& queue = win::detail::CurrentQueue();
    const ULONGLONG now = GetTickCount64();
    UINT status = 0;
    {
        std::lock_guard lock(queue.mutex);
        if (!queue.posted.empty() || queue.quitPending)
            status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        if (!queue.sent.empty()) status |= QS_SENDMESSAGE;
        for (const auto& timer : queue.timers) {
            if (timer.dueMs <= now) status |= QS_TIMER;
        }
    }
    status &= flags;
    // Both halves carry the same filtered bits, so a status of 8 comes back as 0x00080008. The
    // call changes nothing in the queue, and asking again gives the same answer until the queue or
    // the clock moves on.
    return static_cast<DWORD>(MAKELONG(status, status));
}
