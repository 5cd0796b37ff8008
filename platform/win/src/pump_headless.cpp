// The headless pump and the per-thread pump slot.
#include <poll.h>

#include <cerrno>

#include "win/clock.h"
#include "window_internal.h"

namespace win {
namespace {

class HeadlessPump final : public MessagePump {
public:
    void WaitForWork(int wakeFd, std::optional<ULONGLONG> deadlineMs) override {
        pollfd fd{};
        fd.fd = wakeFd;
        fd.events = POLLIN;
        // One wait: the caller looks at its queue again after any return.
        if (poll(&fd, 1, PollTimeoutFor(deadlineMs)) < 0 && errno != EINTR) {
            // A broken descriptor must not turn the loop into a spin.
            poll(nullptr, 0, 1);
        }
    }
};

}  // namespace

std::unique_ptr<MessagePump> MakeHeadlessPump() {
    return std::make_unique<HeadlessPump>();
}

void SetThreadMessagePump(std::unique_ptr<MessagePump> pump) {
    detail::CurrentQueue().pump = pump ? std::move(pump) : MakeHeadlessPump();
}

MessagePump& ThreadMessagePump() {
    auto& queue = detail::CurrentQueue();
    if (!queue.pump) queue.pump = MakeHeadlessPump();
    return *queue.pump;
}

}  // namespace win
