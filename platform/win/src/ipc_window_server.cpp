// The listener of a session event's holder: answers other processes of the user
// that look for a top-level window of this process or deliver WM_COPYDATA to one.
//
// Each connection carries one request and its reply and is served on a thread
// of its own, so that a handler that runs a modal loop does not hold up the
// next delivery (the window's thread handles sent messages inside such loops).

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "ipc_internal.h"
#include "win/ipc.h"
#include "win/window.h"

namespace win::ipc_detail {
namespace {

constexpr int kMaxConnections = 8;
constexpr DWORD kRequestTimeoutMs = 2000;

thread_local bool t_onServerThread = false;

void Reply(int fd, ReplyStatus status, std::int64_t value) {
    const ReplyFrame reply{kFrameMagic, static_cast<std::uint32_t>(status), value};
    WriteAll(fd, &reply, sizeof reply, DeadlineAfter(kRequestTimeoutMs));
}

void AnswerFind(int fd, const RequestHeader& header, const std::vector<char>& payload) {
    // The class name, a zero, then the title when one was given.
    const auto zero = std::find(payload.begin(), payload.end(), '\0');
    if (zero == payload.end()) {
        Reply(fd, ReplyStatus::Refused, 0);
        return;
    }
    const std::string className(payload.begin(), zero);
    const std::string title(zero + 1, payload.end());
    const bool hasTitle = (header.flags & kFlagHasTitle) != 0;
    HWND found = FindWindow(className.empty() ? nullptr : className.c_str(),
                            hasTitle ? title.c_str() : nullptr);
    if (found == nullptr) {
        Reply(fd, ReplyStatus::NoWindow, 0);
        return;
    }
    Reply(fd, ReplyStatus::Ok, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(found)));
}

void DeliverCopyData(int fd, const RequestHeader& header, std::vector<char>& payload) {
    HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(header.target));
    // Only a real window of this process: a class name is what remote handles lack.
    char className[8];
    if (!IsWindow(target) || GetClassName(target, className, sizeof className) == 0) {
        Reply(fd, ReplyStatus::NoWindow, 0);
        return;
    }
    // Exactly cbData bytes and a terminating zero behind them.
    COPYDATASTRUCT data{static_cast<ULONG_PTR>(header.dwData), header.length, payload.data()};
    const WPARAM wParam =
        (header.flags & kFlagWParamIsTarget) ? reinterpret_cast<WPARAM>(target) : 0;
    DWORD_PTR result = 0;
    if (!SendMessageTimeout(target, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&data),
                            SMTO_NORMAL, INFINITE, &result)) {
        Reply(fd, ReplyStatus::NoWindow, 0);
        return;
    }
    Reply(fd, ReplyStatus::Ok, static_cast<std::int64_t>(result));
}

void ServeConnection(int fd) {
    t_onServerThread = true;
    std::uint32_t uid = 0;
    std::int32_t pid = 0;
    // Another user gets nothing, not even an answer.
    if (!PeerCredentials(fd, &uid, &pid) || uid != geteuid()) return;

    const Deadline deadline = DeadlineAfter(kRequestTimeoutMs);
    RequestHeader header{};
    if (!ReadAll(fd, &header, sizeof header, deadline) || header.magic != kFrameMagic ||
        header.version != kFrameVersion) {
        return;
    }
    const auto kind = static_cast<FrameKind>(header.kind);
    const std::uint32_t cap = kind == FrameKind::FindWindow ? kMaxFindPayload
                              : kind == FrameKind::CopyData ? KUV_REMOTE_COPYDATA_MAX
                                                            : 0;
    if (header.length > cap || cap == 0) {
        Reply(fd, ReplyStatus::Refused, 0);
        return;
    }
    std::vector<char> payload(std::size_t{header.length} + 1, '\0');
    if (!ReadAll(fd, payload.data(), header.length, deadline)) return;
    if (kind == FrameKind::FindWindow) {
        payload.resize(header.length);
        AnswerFind(fd, header, payload);
    } else {
        DeliverCopyData(fd, header, payload);
    }
}

class Listener : public WindowServer {
public:
    Listener(int listenFd, int stopFd, std::string path)
        : listenFd_(listenFd),
          stopFd_(stopFd),
          path_(std::move(path)),
          active_(std::make_shared<std::atomic<int>>(0)),
          thread_([this] { Run(); }) {}

    ~Listener() override {
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        thread_.join();
        unlink(path_.c_str());
        close(listenFd_);
        close(stopFd_);
    }

private:
    void Run() {
        t_onServerThread = true;
        for (;;) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) continue;
            if (active_->fetch_add(1) >= kMaxConnections) {
                active_->fetch_sub(1);
                close(fd);
                continue;
            }
            // Detached: a connection may wait for its window's thread as long as
            // the handler runs; it owns nothing of the listener but the counter.
            std::thread([fd, active = active_] {
                ServeConnection(fd);
                close(fd);
                active->fetch_sub(1);
            }).detach();
        }
    }

    const int listenFd_;
    const int stopFd_;
    const std::string path_;
    std::shared_ptr<std::atomic<int>> active_;
    std::thread thread_;
};

}  // namespace

bool OnServerThread() {
    return t_onServerThread;
}

std::unique_ptr<WindowServer> StartWindowServer(const std::string& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return nullptr;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A socket left by a holder that died; only the holder binds, so it is stale.
    unlink(socketPath.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return nullptr;
    }
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        unlink(socketPath.c_str());
        close(fd);
        return nullptr;
    }
    return std::make_unique<Listener>(fd, stopFd, socketPath);
}

}  // namespace win::ipc_detail
