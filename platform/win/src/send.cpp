// SendMessage and its relatives: a direct call on the owning thread, a handed-over
// call that the sender waits for across threads, a forwarded call for remote
// windows.
#include <chrono>

#include "win/sync.h"
#include "window_internal.h"

namespace win::detail {
namespace {

// Per thread: true while its innermost window procedure call serves another thread's message.
// InSendMessage reports it.
thread_local bool tInSend = false;

// Restores the former value instead of clearing it, so calls can nest: after an inner direct send,
// the outer procedure sees its own state again.
class InSendScope {
public:
    explicit InSendScope(bool inSend) : saved_(tInSend) { tInSend = inSend; }
    ~InSendScope() { tInSend = saved_; }
    InSendScope(const InSendScope&) = delete;
    InSendScope& operator=(const InSendScope&) = delete;

private:
    bool saved_;
};

// Dead covers a missing window, a closed queue and a message completed without delivery.
enum class Outcome { Handled, Dead, TimedOut };

struct SendResult {
    Outcome outcome;
    LRESULT result;
};

using SteadyClock = std::chrono::steady_clock;

// Waits in the sender's own queue for the reply, handling what other threads
// send to this one meanwhile.
SendResult SendAcross(Window& window, UINT msg, WPARAM wParam, LPARAM lParam,
                      std::optional<SteadyClock::time_point> deadline) {
    auto self = CurrentQueueRef();
    // Shared with the receiver, which may still be working on the record after a timed-out sender
    // has returned.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window.handle;
    sent->message = msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;
    ThreadQueue& target = *window.queue;
    {
        // The check and the push share one hold of the mutex, so no other holder can get in
        // between.
        std::lock_guard lock(target.mutex);
        if (target.closed || !window.alive.load()) return {Outcome::Dead, 0};
        target.sent.push_back(sent);
    }
    target.Wake();

    for (;;) {
        {
            std::unique_lock lock(self->mutex);
            // Waking for incoming messages too is what prevents a deadlock when two threads send
            // to each other: each serves the other's call while it waits for its own.
            auto ready = [&] { return sent->done || !self->sent.empty(); };
            if (deadline) {
                if (!self->changed.wait_until(lock, *deadline, ready)) break;
            } else {
                self->changed.wait(lock, ready);
            }
            // A finished reply goes first; messages still queued here are left for later.
            if (sent->done) {
                return {sent->delivered ? Outcome::Handled : Outcome::Dead, sent->result};
            }
        }
        // Called after the lock is released, as it takes the same mutex. The deadline is not
        // watched while a procedure runs here, so the wait can last longer than asked.
        ProcessSentMessages(*self);
    }

    // Timed out: withdraw the message if the owner has not taken it yet, so it
    // never runs with arguments the caller is about to free. A reply that comes
    // later lands in the shared record and is dropped with it.
    {
        std::lock_guard lock(target.mutex);
        auto& queue = target.sent;
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (*it == sent) {
                queue.erase(it);
                break;
            }
        }
    }
    // The reply may have come between the end of the wait and the withdrawal, so it is looked for
    // once more. The two mutexes are held one after the other, not nested, so two senders timing
    // out on each other cannot deadlock.
    std::lock_guard lock(self->mutex);
    if (sent->done) return {sent->delivered ? Outcome::Handled : Outcome::Dead, sent->result};
    return {Outcome::TimedOut, 0};
}

SendResult Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::optional<DWORD> timeoutMs) {
    auto window = LookupWindow(hwnd);
    if (!window) return {Outcome::Dead, 0};
    // No timeout is passed on as INFINITE. An undelivered call with a timeout counts as TimedOut,
    // whatever the cause.
    if (window->remote) {
        BOOL delivered = FALSE;
        const LRESULT result =
            window->remote->Send(msg, wParam, lParam, timeoutMs.value_or(INFINITE), &delivered);
        if (delivered) return {Outcome::Handled, result};
        return {timeoutMs ? Outcome::TimedOut : Outcome::Dead, 0};
    }
    // On the owning thread the procedure is called directly and the timeout has no effect. The
    // flag is false meanwhile, even inside a message from another thread.
    if (window->threadId == CurrentThreadId()) {
        InSendScope scope(false);
        return {Outcome::Handled, CallProc(*window, msg, wParam, lParam)};
    }
    std::optional<SteadyClock::time_point> deadline;
    // One fixed point in time, so serving messages in between does not start the timeout afresh.
    if (timeoutMs) deadline = SteadyClock::now() + std::chrono::milliseconds(*timeoutMs);
    return SendAcross(*window, msg, wParam, lParam, deadline);
}

}  // namespace

// Runs the messages one by one, unlocked during each call, because a procedure may itself send and
// come back here for the same queue. Returns whether it took at least one.
bool ProcessSentMessages(ThreadQueue& queue) {
    bool handled = false;
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sent.empty()) return handled;
            sent = queue.sent.front();
            queue.sent.pop_front();
        }
        handled = true;
        auto window = LookupWindow(sent->hwnd);
        // The window may have gone since the message was queued. Completing it as undelivered lets
        // the sender return with Dead instead of waiting on.
        if (!window || window->queue.get() != &queue) {
            CompleteSent(*sent, 0, false);
            continue;
        }
        LRESULT result = 0;
        {
            InSendScope scope(true);
            result = CallProc(*window, sent->message, sent->wParam, sent->lParam);
        }
        CompleteSent(*sent, result, true);
    }
}

// For a posted message dispatched from inside a sent one: it does not count as sent. The returned
// value must go to EndPostedDispatch, which puts the outer state back.
bool BeginPostedDispatch() {
    const bool saved = tInSend;
    tInSend = false;
    return saved;
}

void EndPostedDispatch(bool saved) {
    tInSend = saved;
}

}  // namespace win::detail

// A result of 0 can be the procedure's own answer or a failure; the last error is set only for the
// failure.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto sent = win::detail::Send(hwnd, msg, wParam, lParam, std::nullopt);
    if (sent.outcome != win::detail::Outcome::Handled) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return sent.result;
}

// The return value tells whether the call was handled; the procedure's answer goes through result,
// which is 0 on failure.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result) {
    const auto sent = win::detail::Send(hwnd, msg, wParam, lParam, timeoutMs);
    switch (sent.outcome) {
        case win::detail::Outcome::Handled:
            if (result) *result = static_cast<DWORD_PTR>(sent.result);
            return TRUE;
        case win::detail::Outcome::TimedOut:
            SetLastError(ERROR_TIMEOUT);
            break;
        case win::detail::Outcome::Dead:
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            break;
    }
    if (result) *result = 0;
    return 0;
}

BOOL InSendMessage() {
    return win::detail::tInSend ? TRUE : FALSE;
}
