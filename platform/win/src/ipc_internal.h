// Internals of the objects that cross processes: paths in the session
// directory, the frames on the window sockets, the listener of a holder.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "win/types.h"

namespace win::ipc_detail {

// Names of session objects: 1 to 64 characters of [A-Za-z0-9_.-], not starting
// with a dot.
bool IsValidObjectName(std::string_view name);
// Paths in the session directory; empty when the directory is unusable.
std::string LockFilePath(std::string_view name);
std::string SocketPath(std::string_view name);
inline constexpr std::string_view kSocketSuffix = ".sock";

// Frames on a window socket: one request, one reply, then the connection ends.
inline constexpr std::uint32_t kFrameMagic = 0x5756554Bu;  // "KUVW"
inline constexpr std::uint16_t kFrameVersion = 1;
enum class FrameKind : std::uint16_t { FindWindow = 1, CopyData = 2 };
inline constexpr std::uint32_t kFlagWParamIsTarget = 1;  // copy data
inline constexpr std::uint32_t kFlagHasTitle = 2;        // find window
inline constexpr std::uint32_t kMaxFindPayload = 1024;

struct RequestHeader {
    std::uint32_t magic;
    std::uint16_t version;
    std::uint16_t kind;
    std::uint64_t target;  // the window's handle in the listening process
    std::uint64_t dwData;
    std::uint32_t flags;
    std::uint32_t length;  // bytes that follow
};

enum class ReplyStatus : std::uint32_t { Ok = 0, NoWindow = 1, Refused = 2 };

struct ReplyFrame {
    std::uint32_t magic;
    std::uint32_t status;
    std::int64_t value;  // the window's handle (find) or the handler's result
};

using Deadline = std::chrono::steady_clock::time_point;
Deadline DeadlineAfter(DWORD ms);
// Whole-buffer socket I/O that gives up at the deadline.
bool WriteAll(int fd, const void* data, std::size_t size, Deadline deadline);
bool ReadAll(int fd, void* data, std::size_t size, Deadline deadline);
// The uid and pid of the process at the other end of a Unix socket.
bool PeerCredentials(int fd, std::uint32_t* uid, std::int32_t* pid);

// The listener of a session event's holder; stops (and removes its socket) when
// destroyed.
class WindowServer {
public:
    virtual ~WindowServer() = default;
};
std::unique_ptr<WindowServer> StartWindowServer(const std::string& socketPath);
// True on the listener's threads, whose window lookups stay in this process.
bool OnServerThread();

DWORD RemoteSendTimeout();

// Installs the finder that makes FindWindow look at the other processes too.
void EnsureRemoteWindowFinder();

}  // namespace win::ipc_detail
