// Windows of other processes of the user: the finder behind FindWindow and the
// remote window objects that carry WM_COPYDATA to the process that owns them.

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "ipc_internal.h"
#include "win/detail/remote.h"
#include "win/ipc.h"
#include "win/window.h"

namespace win::ipc_detail {
namespace {

constexpr DWORD kFindTimeoutMs = 1000;
constexpr int kMaxSocketsLookedAt = 32;

struct Peer {
    std::string path;
    std::int32_t pid = 0;
};

// A connection to a listener of this user (other than this process's own);
// -1 when there is none in time.
int Connect(const std::string& path, Deadline deadline, std::int32_t* peerPid) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    while (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // A full backlog: try again shortly, until the deadline.
        if ((errno == EAGAIN || errno == EINTR) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        close(fd);
        return -1;
    }
    std::uint32_t uid = 0;
    std::int32_t pid = 0;
    if (!PeerCredentials(fd, &uid, &pid) || uid != geteuid() || pid == getpid()) {
        close(fd);
        return -1;
    }
    *peerPid = pid;
    return fd;
}

// Sends one request and reads its reply; false when nothing came back in time.
bool Exchange(int fd, const RequestHeader& header, const void* payload, Deadline deadline,
              ReplyFrame* reply) {
    return WriteAll(fd, &header, sizeof header, deadline) &&
           WriteAll(fd, payload, header.length, deadline) &&
           ReadAll(fd, reply, sizeof *reply, deadline) && reply->magic == kFrameMagic;
}

class SocketWindow : public win::detail::RemoteWindow {
public:
    SocketWindow(Peer peer, std::uint64_t id) : peer_(std::move(peer)), id_(id) {}
    void SetHandle(HWND self) { self_ = self; }

    // A listener that still exists may only have been too busy to answer.
    bool ListenerMayBeBusy() const {
        return access(peer_.path.c_str(), F_OK) == 0 && kill(peer_.pid, 0) == 0;
    }

    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                 BOOL* delivered) override {
        *delivered = FALSE;
        if (msg != WM_COPYDATA) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return 0;
        }
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data == nullptr || data->cbData > KUV_REMOTE_COPYDATA_MAX ||
            (data->cbData > 0 && data->lpData == nullptr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const Deadline deadline = DeadlineAfter(std::min(timeoutMs, RemoteSendTimeout()));
        std::int32_t pid = 0;
        const int fd = Connect(peer_.path, deadline, &pid);
        if (fd < 0 || pid != peer_.pid) {
            // The process that owned the window is gone, and so is the window.
            if (fd >= 0) close(fd);
            if (fd >= 0 || !ListenerMayBeBusy()) win::detail::UnregisterRemoteWindow(self_);
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        RequestHeader header{};
        header.magic = kFrameMagic;
        header.version = kFrameVersion;
        header.kind = static_cast<std::uint16_t>(FrameKind::CopyData);
        header.target = id_;
        header.dwData = data->dwData;
        header.flags = wParam == reinterpret_cast<WPARAM>(self_) ? kFlagWParamIsTarget : 0;
        header.length = data->cbData;
        ReplyFrame reply{};
        const bool answered = Exchange(fd, header, data->lpData, deadline, &reply);
        close(fd);
        if (!answered) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        if (reply.status != static_cast<std::uint32_t>(ReplyStatus::Ok)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        *delivered = TRUE;
        return static_cast<LRESULT>(reply.value);
    }

private:
    const Peer peer_;
    const std::uint64_t id_;
    HWND self_ = nullptr;
};

// Asks one listener for a window; its handle there, or 0.
std::uint64_t AskForWindow(const std::string& path, LPCSTR className, LPCSTR windowName,
                           Peer* peer) {
    const Deadline deadline = DeadlineAfter(kFindTimeoutMs);
    std::int32_t pid = 0;
    const int fd = Connect(path, deadline, &pid);
    if (fd < 0) return 0;
    std::string payload = className != nullptr ? className : "";
    payload.push_back('\0');
    if (windowName != nullptr) payload.append(windowName);
    RequestHeader header{};
    header.magic = kFrameMagic;
    header.version = kFrameVersion;
    header.kind = static_cast<std::uint16_t>(FrameKind::FindWindow);
    header.flags = windowName != nullptr ? kFlagHasTitle : 0;
    header.length = static_cast<std::uint32_t>(payload.size());
    ReplyFrame reply{};
    const bool answered =
        payload.size() <= kMaxFindPayload && Exchange(fd, header, payload.data(), deadline, &reply);
    close(fd);
    if (!answered || reply.status != static_cast<std::uint32_t>(ReplyStatus::Ok)) return 0;
    peer->path = path;
    peer->pid = pid;
    return static_cast<std::uint64_t>(reply.value);
}

std::vector<std::string> ListenerSockets() {
    std::vector<std::string> paths;
    const std::string dir = SessionDirectory();
    if (dir.empty()) return paths;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return paths;
    while (dirent* entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) continue;
        if (!IsValidObjectName(name.substr(0, name.size() - kSocketSuffix.size()))) continue;
        paths.push_back(dir + "/" + std::string(name));
        if (paths.size() >= kMaxSocketsLookedAt) break;
    }
    closedir(d);
    return paths;
}

// One handle per remote window found, kept for the life of the process.
class RemoteHandles {
public:
    HWND HandleFor(const Peer& peer, std::uint64_t id) {
        std::lock_guard lock(mutex_);
        const auto key = std::make_tuple(peer.path, peer.pid, id);
        auto it = handles_.find(key);
        if (it != handles_.end() && IsWindow(it->second)) return it->second;
        auto window = std::make_shared<SocketWindow>(peer, id);
        HWND handle = win::detail::RegisterRemoteWindow(window);
        window->SetHandle(handle);
        handles_[key] = handle;
        return handle;
    }

private:
    std::mutex mutex_;
    std::map<std::tuple<std::string, std::int32_t, std::uint64_t>, HWND> handles_;
};

HWND FindRemoteWindow(LPCSTR className, LPCSTR windowName) {
    // Listener threads look only at this process; an atom means nothing elsewhere.
    if (OnServerThread()) return nullptr;
    if (className != nullptr && reinterpret_cast<std::uintptr_t>(className) < 0x10000) {
        return nullptr;
    }
    static RemoteHandles* handles = new RemoteHandles;  // handles are never reused
    for (const std::string& path : ListenerSockets()) {
        Peer peer;
        const std::uint64_t id = AskForWindow(path, className, windowName, &peer);
        if (id != 0) return handles->HandleFor(peer, id);
    }
    return nullptr;
}

}  // namespace

void EnsureRemoteWindowFinder() {
    static std::once_flag once;
    std::call_once(once, [] { win::detail::SetRemoteWindowFinder(&FindRemoteWindow); });
}

namespace {

// Every program that loads the layer can find the windows of the others.
[[maybe_unused]] const bool g_finderInstalled = (EnsureRemoteWindowFinder(), true);

}  // namespace
}  // namespace win::ipc_detail
