// The message loop: PeekMessage, GetMessage, WaitMessage, DispatchMessage and
// the queue accessors that pump backends use.
#include <algorithm>
#include <atomic>

#include "win/clock.h"
#include "win/keyboard.h"
#include "window_internal.h"

namespace win::detail {

// threadOnly is tested first, so it narrows the filter to messages without a window whatever
// anyWindow says. With neither flag set, only handles in the list match.
bool MessageFilter::MatchesWindow(HWND hwnd) const {
    if (threadOnly) return hwnd == nullptr;
    if (anyWindow) return true;
    return std::find(windows.begin(), windows.end(), hwnd) != windows.end();
}

// Both bounds at 0 mean no range. Otherwise both ends are included, so min = max = WM_TIMER
// accepts just WM_TIMER, as the timer pass of DispatchPendingMessages relies on.
bool MessageFilter::MatchesMessage(UINT msg) const {
    if (min == 0 && max == 0) return true;
    return msg >= min && msg <= max;
}

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// False when hwnd is neither NULL, (HWND)-1 nor a window of this thread.
bool MakeFilter(HWND hwnd, UINT min, UINT max, MessageFilter* filter) {
    filter->min = min;
    filter->max = max;
    if (hwnd == nullptr) return true;
    filter->anyWindow = false;
    if (hwnd == kThreadMessagesOnly) {
        filter->threadOnly = true;
        return true;
    }
    if (!LookupOwnWindow(hwnd)) return false;
    // The list is filled once per filter. An empty one counts as failure, because such a filter
    // could match no window.
    filter->windows = WindowAndDescendants(hwnd);
    return !filter->windows.empty();
}

// Looks for the next message the filter accepts: posted messages, then the
// quit, then due timers.
bool TakeMessage(ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG* out) {
    const ULONGLONG now = GetTickCount64();
    std::lock_guard lock(queue.mutex);
    // Everything posted up to here now counts as seen, even messages that the filter rejects or a
    // peek leaves queued. WaitMessage compares the two counters to sleep until something newer
    // arrives.
    queue.seenGeneration = queue.postGeneration;
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (filter.MatchesWindow(it->hwnd) && filter.MatchesMessage(it->message)) {
            *out = *it;
            // Erasing invalidates the iterator, so the message is copied out first and the loop is
            // left at once.
            if (remove) queue.posted.erase(it);
            return true;
        }
    }
    // Reached only when no posted message matched, so matching posts are handed out before the
    // quit. The filter is not consulted: a quit passes any window or range.
    if (queue.quitPending) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(queue.quitCode);
        out->time = static_cast<DWORD>(now);
        if (remove) queue.quitPending = false;
        return true;
    }
    if (auto timer = TakeDueTimer(queue, filter, remove, now)) {
        *out = *timer;
        return true;
    }
    return false;
}

// Takes the queue lock itself, so callers must not hold it. WaitMessage already does, and calls
// NextTimerDeadline directly.
std::optional<ULONGLONG> Deadline(ThreadQueue& queue, const MessageFilter& filter) {
    std::lock_guard lock(queue.mutex);
    return NextTimerDeadline(queue, filter);
}

// Atomic because one thread may set the translator while another translates a key. Null means that
// keys yield no characters.
std::atomic<win::KeyTranslator> g_keyTranslator{nullptr};

MessagePump& PumpOf(ThreadQueue& queue) {
    if (!queue.pump) queue.pump = MakeHeadlessPump();
    return *queue.pump;
}

}  // namespace
}  // namespace win::detail

using win::detail::CurrentQueue;
using win::detail::MessageFilter;
using win::detail::ThreadQueue;

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    MessageFilter filter;
    if (msg == nullptr || !win::detail::MakeFilter(hwnd, filterMin, filterMax, &filter)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ThreadQueue& queue = CurrentQueue();
    // Backend events go first, so that whatever they queue can be found by this same call.
    win::detail::PumpOf(queue).DispatchReadyEvents();
    queue.DrainWake();
    win::detail::ProcessSentMessages(queue);
    return win::detail::TakeMessage(queue, filter, (removeFlags & PM_REMOVE) != 0, msg) ? TRUE
                                                                                        : FALSE;
}

// Gives TRUE for a message, FALSE for WM_QUIT and -1 for an error. As -1 is nonzero too, a loop
// that tests only for nonzero would carry on after an error.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    MessageFilter filter;
    if (msg == nullptr || !win::detail::MakeFilter(hwnd, filterMin, filterMax, &filter)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadQueue& queue = CurrentQueue();
    for (;;) {
        // Draining must come before the queue is examined. A message posted after the drain
        // signals the descriptor again, so the wait below ends at once instead of sleeping past
        // it.
        queue.DrainWake();
        win::detail::ProcessSentMessages(queue);
        // The filter window may have died in a handler meanwhile.
        if (!filter.anyWindow && !filter.threadOnly && !IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        if (win::detail::TakeMessage(queue, filter, true, msg)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Why the wait ended is not asked: the loop checks sent messages, the window and the queue
        // afresh each time.
        win::detail::PumpOf(queue).WaitForWork(queue.wakeFd, win::detail::Deadline(queue, filter));
    }
}

// Returns when a sent message was handled, something was posted since the last TakeMessage, or a
// timer is due; it takes no posted message. If three unread messages were peeked at generation 7,
// it still blocks until the counter moves to 8.
BOOL WaitMessage() {
    ThreadQueue& queue = CurrentQueue();
    const MessageFilter all;
    for (;;) {
        queue.DrainWake();
        if (win::detail::ProcessSentMessages(queue)) return TRUE;
        std::optional<ULONGLONG> deadline;
        {
            // The lock ends with this block, before the wait, because posting threads need it to
            // queue the very message that is awaited.
            std::lock_guard lock(queue.mutex);
            if (queue.postGeneration != queue.seenGeneration) return TRUE;
            deadline = win::detail::NextTimerDeadline(queue, all);
        }
        if (deadline && *deadline <= GetTickCount64()) return TRUE;
        win::detail::PumpOf(queue).WaitForWork(queue.wakeFd, deadline);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    constexpr UINT kSysKeyDown = 0x0104;
    constexpr UINT kSysKeyUp = 0x0105;
    constexpr UINT kSysChar = 0x0106;
    if (msg == nullptr) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN:
        case kSysKeyDown: {
            const win::KeyTranslator translate = win::detail::g_keyTranslator.load();
            const UINT ch = translate != nullptr ? translate(*msg) : 0;
            if (ch != 0 && msg->hwnd != nullptr) {
                // The character goes to the front of the queue, ahead of keys already waiting:
                // with A and B both pressed, the order is key A, character A, key B. WM_KEYDOWN
                // yields WM_CHAR, and 0x0104 yields 0x0106.
                win::detail::PostNext(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : kSysChar,
                                      ch, msg->lParam);
            }
            // A key press counts as translated even when no character came of it.
            return TRUE;
        }
        case WM_KEYUP:
        case kSysKeyUp:
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a callback that is still set as that timer's is called: the tick
        // of a killed timer is dropped, and lParam is never trusted as code.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (!win::detail::IsLiveTimerCallback(msg->hwnd, msg->wParam, proc)) return 0;
        // A callback may run a message loop of its own, so dispatches can nest. The returned state
        // is kept in a local and handed back afterwards.
        const bool saved = win::detail::BeginPostedDispatch();
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        win::detail::EndPostedDispatch(saved);
        return 0;
    }
    // A message posted to the thread has no window procedure to go to.
    if (msg->hwnd == nullptr) return 0;
    auto window = win::detail::LookupOwnWindow(msg->hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const bool saved = win::detail::BeginPostedDispatch();
    const LRESULT result = win::detail::CallProc(*window, msg->message, msg->wParam, msg->lParam);
    win::detail::EndPostedDispatch(saved);
    return result;
}

namespace win {

void SetKeyTranslator(KeyTranslator translator) {
    detail::g_keyTranslator.store(translator);
}

int ThreadQueueWakeFd() {
    return detail::CurrentQueue().wakeFd;
}

// Only looks: nothing is taken and the descriptor is not drained. A timer due at 1000 already
// counts when the clock reads 1000.
bool ThreadQueueHasWork() {
    ThreadQueue& queue = detail::CurrentQueue();
    const ULONGLONG now = GetTickCount64();
    std::lock_guard lock(queue.mutex);
    if (!queue.sent.empty() || !queue.posted.empty() || queue.quitPending) return true;
    auto next = detail::NextTimerDeadline(queue, MessageFilter{});
    return next && *next <= now;
}

bool ThreadQueueQuitPending() {
    ThreadQueue& queue = detail::CurrentQueue();
    std::lock_guard lock(queue.mutex);
    return queue.quitPending;
}

std::optional<ULONGLONG> ThreadQueueNextDeadline() {
    return detail::Deadline(detail::CurrentQueue(), MessageFilter{});
}

// Returns false only when a WM_QUIT was taken, with its code in exitCode if that is not null. On
// true, exitCode is left untouched.
bool DispatchPendingMessages(int* exitCode) {
    ThreadQueue& queue = detail::CurrentQueue();
    queue.DrainWake();
    detail::ProcessSentMessages(queue);
    // Only what is there now: the posted messages of this moment, then the due
    // timers. Messages that handlers post meanwhile wait for the next round, so a
    // handler that re-posts itself starves neither timers nor the backend.
    std::size_t postedNow = 0;
    std::size_t timersNow = 0;
    {
        std::lock_guard lock(queue.mutex);
        // The quit uses up one TakeMessage call, so it needs a place in the budget: three posted
        // messages and a quit make 4.
        postedNow = queue.posted.size() + (queue.quitPending ? 1 : 0);
        // An upper bound, since timers not yet due are counted too; the pass ends early once
        // TakeMessage finds nothing.
        timersNow = queue.timers.size();
    }
    MSG msg{};
    auto dispatch = [&](const MessageFilter& filter, std::size_t budget) {
        while (budget-- > 0 && detail::TakeMessage(queue, filter, true, &msg)) {
            if (msg.message == WM_QUIT) {
                if (exitCode) *exitCode = static_cast<int>(msg.wParam);
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            // Done after each message, so a thread waiting on a send need not sit out the whole
            // round.
            detail::ProcessSentMessages(queue);
        }
        return true;
    };
    // A quit requested by a handler in the first pass can still come out of the timer pass,
    // because TakeMessage does not filter it. That is why both passes can end in false.
    MessageFilter timersOnly;
    timersOnly.min = WM_TIMER;
    timersOnly.max = WM_TIMER;
    if (!dispatch(MessageFilter{}, postedNow) || !dispatch(timersOnly, timersNow)) return false;
    // Anything left over keeps the descriptor readable for the next round.
    if (ThreadQueueHasWork()) queue.Wake();
    return true;
}

}  // namespace win
