// Socket I/O with deadlines and the peer's credentials, for the window sockets.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "ipc_internal.h"
#include "win/ipc.h"

namespace win {
namespace {

// Moves whole buffers over sockets without blocking past a deadline. WriteAll and ReadAll try the
// socket first and call WaitReady only when it would block. The deadline is a fixed point in time,
// so one value can bound several calls in a row. The variable here overrides the default send
// timeout, with 0 meaning no override.
std::atomic<DWORD> g_remoteSendTimeoutMs{0};

}  // namespace

void SetRemoteSendTimeoutForTesting(DWORD timeoutMs) {
    g_remoteSendTimeoutMs = timeoutMs;
}

namespace ipc_detail {

DWORD RemoteSendTimeout() {
    // Read once, so a change between the test and the return cannot yield 0.
    const DWORD set = g_remoteSendTimeoutMs;
    return set != 0 ? set : KUV_REMOTE_SEND_TIMEOUT_MS;
}

// The steady clock keeps deadlines unaffected by changes to the system time.
Deadline DeadlineAfter(DWORD ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

namespace {

// Waits until the descriptor is ready for the events; false at the deadline.
bool WaitReady(int fd, short events, Deadline deadline) {
    for (;;) {
        // Recomputed each round, so interruptions by signals do not lengthen the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        // Capped to fit poll's int: 150000 ms are waited as 60000, 60000 and about 30000.
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        // Errors and hang-ups count as ready too; the next send or recv reports them.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size, Deadline deadline) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that could end the
        // process.
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitReady(fd, POLLOUT, deadline)) {
            continue;
        }
        // Part of the buffer may already be sent, so the stream can stop in mid-frame.
        return false;
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size, Deadline deadline) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return false;  // the peer went away
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLIN, deadline)) continue;
        return false;
    }
    return true;
}

bool PeerCredentials(int fd, std::uint32_t* uid, std::int32_t* pid) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // The outputs are written only after the full structure has arrived.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        return false;
    }
    *uid = cred.uid;
    *pid = cred.pid;
    return true;
}

}  // namespace ipc_detail
}  // namespace win
