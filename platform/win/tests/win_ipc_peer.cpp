// A helper program for the tests of the pieces that cross processes.
//
//   win_ipc_peer serve NAME CLASS   holds the session event NAME and a window of
//        CLASS (title "peer"); prints "ready", then per WM_COPYDATA
//        "copydata DWDATA CBDATA TEXT" (the handler returns dwData + cbData and,
//        for dwData 7, first sleeps 3 s); "quit" on standard input ends it
//   win_ipc_peer hold NAME          holds the session event NAME; prints "held"
//        or "exists", then waits for standard input to end
//   win_ipc_peer raw SOCKET KIND TARGET LENGTH
//        sends one hand-made frame (KIND: copydata, badmagic) and prints
//        "reply STATUS VALUE" or "closed"
//   win_ipc_peer find SOCKET CLASS
//        asks the listener for its window of CLASS; prints "reply STATUS VALUE"
//        (VALUE: the window's handle there) or "closed"
//   win_ipc_peer send SOCKET TARGET TEXT
//        delivers TEXT with its zero to the window TARGET (as wParam too), as
//        SendMessage(WM_COPYDATA) does; prints as raw does
//   win_ipc_peer report FILE ARGS...
//        writes its arguments, parent, session, descriptors and the variable
//        KUV_TEST_MARK to FILE, one per line, and ends

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../src/ipc_internal.h"
#include "win/ipc.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

constexpr UINT kQuitMessage = WM_APP + 1;

void Say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(STDOUT_FILENO, text.data(), text.size());
}

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kQuitMessage) {
        PostQuitMessage(0);
        return 0;
    }
    if (msg != WM_COPYDATA) return DefWindowProc(hwnd, msg, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Say("copydata " + std::to_string(data->dwData) + " " + std::to_string(data->cbData) + " " +
        std::string(static_cast<const char*>(data->lpData)));
    if (data->dwData == 7) Sleep(3000);
    return static_cast<LRESULT>(data->dwData + data->cbData);
}

int Serve(const char* name, const char* className) {
    HANDLE event = CreateSessionEvent(nullptr, TRUE, FALSE, name);
    if (event == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        Say("exists");
        return 3;
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = className;
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, className, "peer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, 0,
                               nullptr, nullptr);
    std::thread([hwnd] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
        }
        PostMessage(hwnd, kQuitMessage, 0, 0);
    }).detach();
    Say("ready");
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    CloseHandle(event);
    Say("done");
    _exit(0);
}

int Hold(const char* name) {
    HANDLE event = CreateSessionEvent(nullptr, TRUE, FALSE, name);
    if (event == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        Say("exists");
        return 3;
    }
    Say("held");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "set") Say(SetSessionEvent(event) ? "set" : "set-failed");
    }
    return 0;
}

// Sends one frame to the socket and prints its reply.
int Exchange(const char* socketPath, const win::ipc_detail::RequestHeader& header,
             const std::vector<char>& payload) {
    using namespace win::ipc_detail;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath, sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        Say("noconnect");
        return 1;
    }
    (void)!send(fd, &header, sizeof header, MSG_NOSIGNAL);
    (void)!send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
    ReplyFrame reply{};
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const ssize_t got = recv(fd, &reply, sizeof reply, MSG_WAITALL);
    if (got != static_cast<ssize_t>(sizeof reply)) {
        Say("closed");
    } else {
        Say("reply " + std::to_string(reply.status) + " " + std::to_string(reply.value));
    }
    close(fd);
    return 0;
}

win::ipc_detail::RequestHeader Header(win::ipc_detail::FrameKind kind) {
    win::ipc_detail::RequestHeader header{};
    header.magic = win::ipc_detail::kFrameMagic;
    header.version = win::ipc_detail::kFrameVersion;
    header.kind = static_cast<std::uint16_t>(kind);
    return header;
}

int Raw(const char* socketPath, const std::string& kind, std::uint64_t target,
        std::uint32_t length) {
    auto header = Header(win::ipc_detail::FrameKind::CopyData);
    if (kind == "badmagic") header.magic = 0x12345678u;
    header.target = target;
    header.length = length;
    std::vector<char> payload(std::min<std::uint32_t>(length, 4096), 'r');
    if (!payload.empty()) payload.back() = '\0';
    return Exchange(socketPath, header, payload);
}

int Find(const char* socketPath, const std::string& className) {
    auto header = Header(win::ipc_detail::FrameKind::FindWindow);
    std::vector<char> payload(className.begin(), className.end());
    payload.push_back('\0');
    header.length = static_cast<std::uint32_t>(payload.size());
    return Exchange(socketPath, header, payload);
}

int SendText(const char* socketPath, std::uint64_t target, const std::string& text) {
    auto header = Header(win::ipc_detail::FrameKind::CopyData);
    header.target = target;
    header.flags = win::ipc_detail::kFlagWParamIsTarget;
    std::vector<char> payload(text.begin(), text.end());
    payload.push_back('\0');
    header.length = static_cast<std::uint32_t>(payload.size());
    return Exchange(socketPath, header, payload);
}

int Report(int argc, char** argv) {
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    for (int i = 3; i < argc; ++i) std::fprintf(out, "arg %s\n", argv[i]);
    std::fprintf(out, "ppid %d\nsid %d\n", getppid(), getsid(0));
    const char* mark = std::getenv("KUV_TEST_MARK");
    std::fprintf(out, "mark %s\n", mark != nullptr ? mark : "");
    char cwd[4096];
    std::fprintf(out, "cwd %s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || fd == dirfd(d) || fd == fileno(out)) continue;
            fds += std::string(fds.empty() ? "" : ",") + e->d_name;
        }
        closedir(d);
    }
    std::fprintf(out, "fds %s\n", fds.c_str());
    char stdinTarget[256] = {};
    (void)!readlink("/proc/self/fd/0", stdinTarget, sizeof stdinTarget - 1);
    std::fprintf(out, "stdin %s\nend\n", stdinTarget);
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "serve" && argc == 4) return Serve(argv[2], argv[3]);
    if (mode == "hold" && argc == 3) return Hold(argv[2]);
    if (mode == "raw" && argc == 6) {
        return Raw(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10),
                   static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)));
    }
    if (mode == "find" && argc == 4) return Find(argv[2], argv[3]);
    if (mode == "send" && argc == 5) {
        return SendText(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
    }
    if (mode == "report" && argc >= 3) return Report(argc, argv);
    std::fprintf(stderr, "usage: see the head of win_ipc_peer.cpp\n");
    return 2;
}
