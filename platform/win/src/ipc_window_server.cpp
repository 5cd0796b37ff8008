// The listener of a session event's holder: answers other processes of the user
// that look for a top-level window of this process or deliver WM_COPYDATA to one.
//
// Each connection carries one request and its reply. Up to kMaxConnections are
// served at once, each on a worker thread of its own, so that a handler that
// runs a modal loop does not hold up the next delivery (the window's thread
// handles sent messages inside such loops). Further connections wait in the
// listening socket's backlog, and their senders with them, until one ends:
// none is dropped for being one too many, and a crowd of senders cannot make
// the process start a thread for each.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ipc_internal.h"
#include "win/ipc.h"
#include "win/window.h"

namespace win::ipc_detail {
namespace {

constexpr int kMaxConnections = 8;
constexpr DWORD kRequestTimeoutMs = 2000;
// Senders that wait for the listener queue here (the system caps it at its own limit).
constexpr int kBacklog = 4096;
constexpr auto kWorkerIdleTime = std::chrono::seconds(2);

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

// What the listener and its workers share. Workers are detached: one may wait
// for its window's thread as long as a handler runs, also after the listener
// has gone, so they own this state together with it.
struct Connections {
    std::mutex mutex;
    std::condition_variable work;
    std::deque<int> pending;  // accepted, not yet taken by a worker
    int workers = 0;
    int idle = 0;
    int inFlight = 0;  // accepted and not yet closed
    bool stopping = false;
    const int roomFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // a connection ended

    ~Connections() {
        for (int fd : pending) close(fd);
        if (roomFd >= 0) close(roomFd);
    }
};

// Serves connections one after the other until it has been idle for a while
// or the listener stops.
void Work(const std::shared_ptr<Connections>& shared) {
    t_onServerThread = true;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        if (!shared->work.wait_for(lock, kWorkerIdleTime,
                                   [&] { return shared->stopping || !shared->pending.empty(); }) ||
            shared->stopping) {
            break;
        }
        const int fd = shared->pending.front();
        shared->pending.pop_front();
        --shared->idle;
        lock.unlock();
        ServeConnection(fd);
        close(fd);
        lock.lock();
        ++shared->idle;
        --shared->inFlight;
        const std::uint64_t one = 1;
        (void)!write(shared->roomFd, &one, sizeof one);
    }
    --shared->idle;
    --shared->workers;
}

class Listener : public WindowServer {
public:
    Listener(int listenFd, int stopFd, std::string path, std::shared_ptr<Connections> shared)
        : listenFd_(listenFd),
          stopFd_(stopFd),
          path_(std::move(path)),
          shared_(std::move(shared)),
          thread_([this] { Run(); }) {}

    ~Listener() override {
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        thread_.join();
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopping = true;
        }
        shared_->work.notify_all();
        unlink(path_.c_str());
        close(listenFd_);
        close(stopFd_);
    }

private:
    // True while fewer than kMaxConnections are being served or wait for a worker.
    bool HasRoom() {
        std::lock_guard lock(shared_->mutex);
        return shared_->inFlight < kMaxConnections;
    }

    // Queues an accepted connection and adds a worker when none is free.
    void Hand(int fd) {
        bool spawn = false;
        {
            std::lock_guard lock(shared_->mutex);
            ++shared_->inFlight;
            shared_->pending.push_back(fd);
            if (shared_->idle < static_cast<int>(shared_->pending.size()) &&
                shared_->workers < kMaxConnections) {
                ++shared_->workers;
                ++shared_->idle;
                spawn = true;
            }
        }
        if (spawn) {
            std::thread([shared = shared_] { Work(shared); }).detach();
        } else {
            shared_->work.notify_one();
        }
    }

    void Run() {
        t_onServerThread = true;
        for (;;) {
            // A full house leaves new connections waiting in the backlog, where
            // their senders wait too, until a connection ends.
            const bool room = HasRoom();
            pollfd fds[3] = {{stopFd_, POLLIN, 0},
                             {shared_->roomFd, POLLIN, 0},
                             {listenFd_, static_cast<short>(room ? POLLIN : 0), 0}};
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;
            if (fds[1].revents != 0) {
                std::uint64_t count = 0;
                (void)!read(shared_->roomFd, &count, sizeof count);
            }
            if (!room || (fds[2].revents & POLLIN) == 0) continue;
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) Hand(fd);
        }
    }

    const int listenFd_;
    const int stopFd_;
    const std::string path_;
    std::shared_ptr<Connections> shared_;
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
        listen(fd, kBacklog) != 0) {
        close(fd);
        return nullptr;
    }
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    auto shared = std::make_shared<Connections>();
    if (stopFd < 0 || shared->roomFd < 0) {
        if (stopFd >= 0) close(stopFd);
        unlink(socketPath.c_str());
        close(fd);
        return nullptr;
    }
    return std::make_unique<Listener>(fd, stopFd, socketPath, std::move(shared));
}

}  // namespace win::ipc_detail
