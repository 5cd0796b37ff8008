// The message pump: what a thread's message loop waits through.
//
// GetMessage and WaitMessage handle what is in the thread's queue and, when
// nothing is left, call WaitForWork on the thread's pump with the queue's wake
// descriptor and the next timer deadline, then look again. Nested loops (a modal
// dialog running GetMessage inside a handler) use the same pump.
//
// Each thread has its own pump; without one installed it gets the headless pump,
// which polls the wake descriptor until the deadline. A desktop backend installs
// its own pump on the UI thread: WaitForWork runs one blocking iteration of its
// main context with the wake descriptor as one of its sources and the deadline as
// a time-out, so toolkit events are handled while the loop waits. A backend whose
// own main loop runs instead of GetMessage watches ThreadQueueWakeFd, asks
// ThreadQueueHasWork / ThreadQueueNextDeadline when it prepares, and calls
// DispatchPendingMessages to handle the work.
#pragma once

#include <memory>
#include <optional>

#include "win/types.h"

namespace win {

class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Blocks until wakeFd is readable, the clock reaches deadlineMs (no deadline:
    // no time limit) or the backend handled events of its own. May return early;
    // the caller looks at its queue again either way. It must not read wakeFd.
    virtual void WaitForWork(int wakeFd, std::optional<ULONGLONG> deadlineMs) = 0;
    // Handles backend events that are ready, without blocking; PeekMessage calls
    // it so that loops built on PeekMessage keep the backend alive.
    virtual void DispatchReadyEvents() {}
};

// A pump that polls the wake descriptor until the deadline.
std::unique_ptr<MessagePump> MakeHeadlessPump();

// Installs the calling thread's pump (nullptr: the headless pump). Call it
// before the thread's loop runs, not from inside a WaitForWork.
void SetThreadMessagePump(std::unique_ptr<MessagePump> pump);
MessagePump& ThreadMessagePump();

// The calling thread's queue (made on first use): a descriptor that becomes
// readable when something may have arrived (it stays readable until the queue is
// next looked at), whether anything is pending now (sent or posted messages, a
// quit, a due timer), and the next timer deadline on the clock.
int ThreadQueueWakeFd();
bool ThreadQueueHasWork();
std::optional<ULONGLONG> ThreadQueueNextDeadline();
// Whether a WM_QUIT is waiting in the calling thread's queue (posted and not yet retrieved).
bool ThreadQueueQuitPending();

// Handles the sent messages and dispatches every posted message and due timer
// there is now, without blocking. Returns false when it retrieved WM_QUIT (its
// exit code in *exitCode when given), true otherwise.
bool DispatchPendingMessages(int* exitCode = nullptr);

}  // namespace win
