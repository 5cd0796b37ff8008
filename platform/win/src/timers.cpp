// Timers: kept in the owner thread's queue and turned into WM_TIMER only when the
// loop looks for a message and finds no posted one, so a timer never has more
// than one tick pending and a killed timer leaves nothing behind.
#include <algorithm>
#include <atomic>

#include "window_internal.h"

namespace win::detail {
namespace {

// Ids for timers of a thread (hwnd NULL); process-wide so they never repeat.
std::atomic<UINT_PTR> gNextThreadTimerId{1};

UINT ClampPeriod(UINT elapseMs) {
    return std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

// Window and id together identify a timer. The queue's mutex must be held for the search and for
// as long as the iterator is used.
auto FindTimer(std::vector<Timer>& timers, HWND hwnd, UINT_PTR id) {
    return std::find_if(timers.begin(), timers.end(),
                        [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

}  // namespace

// Picks the timer that has been due longest; on a tie the earlier one in the list wins. Without
// `remove` the timer stays due, so a peek finds it again.
std::optional<MSG> TakeDueTimer(ThreadQueue& queue, const MessageFilter& filter, bool remove,
                                ULONGLONG nowMs) {
    if (!filter.MatchesMessage(WM_TIMER)) return std::nullopt;
    Timer* due = nullptr;
    for (auto& timer : queue.timers) {
        if (timer.dueMs <= nowMs && filter.MatchesWindow(timer.hwnd) &&
            (due == nullptr || timer.dueMs < due->dueMs)) {
            due = &timer;
        }
    }
    if (due == nullptr) return std::nullopt;
    MSG msg{};
    msg.hwnd = due->hwnd;
    msg.message = WM_TIMER;
    msg.wParam = due->id;
    msg.lParam = reinterpret_cast<LPARAM>(due->proc);
    msg.time = static_cast<DWORD>(nowMs);
    // Counts from now rather than from the old due time, so missed ticks merge into one: a 100 ms
    // timer due at 1000 but taken at 1350 is next due at 1450.
    if (remove) due->dueMs = nowMs + due->periodMs;
    return msg;
}

// The result may already lie in the past, when a timer is due but hasn't been taken.
std::optional<ULONGLONG> NextTimerDeadline(const ThreadQueue& queue, const MessageFilter& filter) {
    if (!filter.MatchesMessage(WM_TIMER)) return std::nullopt;
    std::optional<ULONGLONG> next;
    for (const auto& timer : queue.timers) {
        if (filter.MatchesWindow(timer.hwnd) && (!next || timer.dueMs < *next)) {
            next = timer.dueMs;
        }
    }
    return next;
}

// Compares the callback as well as the key, so a tick taken before KillTimer, or before SetTimer
// changed the procedure, no longer matches.
bool IsLiveTimerCallback(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    ThreadQueue& queue = CurrentQueue();
    std::lock_guard lock(queue.mutex);
    auto it = FindTimer(queue.timers, hwnd, id);
    return it != queue.timers.end() && it->proc == proc;
}

}  // namespace win::detail

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    using namespace win::detail;
    const UINT period = ClampPeriod(elapseMs);
    std::shared_ptr<ThreadQueue> queue;
    WindowRef window;
    if (hwnd != nullptr) {
        window = LookupWindow(hwnd);
        if (!window || window->remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        queue = window->queue;
    } else {
        queue = CurrentQueueRef();
    }
    const ULONGLONG due = GetTickCount64() + period;
    UINT_PTR result = 0;
    {
        std::lock_guard lock(queue->mutex);
        // Checked again under the lock, since the window or its queue may have gone after the
        // lookup.
        if (queue->closed || (window && !window->alive.load())) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        auto it = queue->timers.end();
        // With no window and id 0 nothing is searched, so each such call adds a new timer.
        if (hwnd != nullptr || id != 0) it = FindTimer(queue->timers, hwnd, id);
        if (it == queue->timers.end()) {
            // A thread timer that wasn't found gets a generated id, whatever id was passed.
            if (hwnd == nullptr) id = gNextThreadTimerId.fetch_add(1);
            queue->timers.push_back(Timer{hwnd, id, period, proc, due});
        } else {
            it->periodMs = period;
            it->proc = proc;
            it->dueMs = due;
        }
        // Zero would read as failure, so a window timer with id 0 returns 1; it is still stored
        // under 0, and KillTimer needs that 0.
        result = hwnd != nullptr && id == 0 ? 1 : id;
    }
    queue->Wake();
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    using namespace win::detail;
    std::shared_ptr<ThreadQueue> queue;
    if (hwnd != nullptr) {
        auto window = LookupWindow(hwnd);
        if (!window || window->remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = window->queue;
    } else {
        // Thread timers are found only from the thread that set them.
        queue = CurrentQueueRef();
    }
    std::lock_guard lock(queue->mutex);
    auto it = FindTimer(queue->timers, hwnd, id);
    if (it == queue->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    queue->timers.erase(it);
    return TRUE;
}
