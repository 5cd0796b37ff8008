// A helper program for the cooperation tests, run as a separate process.
//
//   coop_test_peer client      acts as the client: takes the lock, makes the
//                              main window, reports what it receives
//   KuvClient -d               the same, when started under the client's name
//   coop_test_peer send HEX [--program-folder DIR]
//                              delivers the hex-coded text as a command
//
// The client reports on its standard output and, with KUV_PEER_LOG set, in that
// file: "start ARGS", "pid N", "locked" or "busy", "ready", and per delivery
// "data CBDATA DIGEST term=T self=S ui=U modal=M" then "handled" (DIGEST: 64-bit
// FNV-1a of the cbData bytes in hex; with KUV_PEER_DATA_DIR set the bytes are
// also written to delivery-N.bin there). Settings from the
// environment: KUV_PEER_READY=0 (do not signal readiness on start),
// KUV_PEER_SLEEP_MS (time the handler takes), KUV_PEER_LIFETIME_MS (default
// 20000). Lines on its standard input: "ready", "notready", "unlock", "modal"
// (runs a nested message loop until "endmodal"), "quit".

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "coop/kuv_coop.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

constexpr UINT kCommandMessage = WM_APP + 1;  // lParam: a new std::string
constexpr UINT kEndModalMessage = WM_APP + 2;
constexpr UINT_PTR kLifetimeTimer = 1;

int g_logFd = -1;
HANDLE g_lock = nullptr;
DWORD g_sleepMs = 0;
bool g_inModal = false;
int g_deliveries = 0;
DWORD g_uiThread = 0;

void Emit(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(STDOUT_FILENO, text.data(), text.size());
    if (g_logFd >= 0) (void)!write(g_logFd, text.data(), text.size());
}

// A 64-bit FNV-1a digest of the bytes, in hex.
std::string Fnv(const char* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

DWORD EnvNumber(const char* name, DWORD fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? static_cast<DWORD>(std::atol(value)) : fallback;
}

void RunCommand(HWND hwnd, const std::string& command) {
    if (command == "ready") {
        Emit(KuvCoopSetReady(g_lock) ? "ready" : "ready-failed");
    } else if (command == "notready") {
        Emit(KuvCoopNotReady(g_lock) ? "notready" : "notready-failed");
    } else if (command == "unlock") {
        Emit(KuvCoopUnlockExecute(g_lock) ? "unlocked" : "unlock-failed");
        g_lock = nullptr;
    } else if (command == "modal") {
        // A nested loop, as a modal dialog runs one inside a handler.
        Emit("modal-begin");
        g_inModal = true;
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == kEndModalMessage) break;
            DispatchMessage(&msg);
        }
        g_inModal = false;
        Emit("modal-end");
    } else if (command == "endmodal") {
        PostMessage(hwnd, kEndModalMessage, 0, 0);
    } else if (command == "quit") {
        PostQuitMessage(0);
    }
}

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const char* bytes = static_cast<const char*>(data->lpData);
            const bool terminated = bytes != nullptr && bytes[data->cbData] == '\0';
            const bool self = wParam == reinterpret_cast<WPARAM>(hwnd);
            const bool ui = GetCurrentThreadId() == g_uiThread;
            if (const char* dir = std::getenv("KUV_PEER_DATA_DIR")) {
                const std::string path =
                    std::string(dir) + "/delivery-" + std::to_string(++g_deliveries) + ".bin";
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    (void)!write(fd, bytes, data->cbData);
                    close(fd);
                }
            }
            Emit("data " + std::to_string(data->cbData) + " " + Fnv(bytes, data->cbData) +
                 " term=" + std::to_string(terminated) + " self=" + std::to_string(self) +
                 " ui=" + std::to_string(ui) + (g_inModal ? " modal=1" : " modal=0"));
            if (g_sleepMs != 0) Sleep(g_sleepMs);
            Emit("handled");
            return TRUE;
        }
        case kCommandMessage: {
            const auto* command = reinterpret_cast<std::string*>(lParam);
            const std::string text = *command;
            delete command;
            RunCommand(hwnd, text);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kLifetimeTimer) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

int RunClient(int argc, char** argv) {
    if (const char* log = std::getenv("KUV_PEER_LOG")) {
        g_logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    std::string args = "start";
    for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
    Emit(args);
    Emit("pid " + std::to_string(getpid()));
    g_sleepMs = EnvNumber("KUV_PEER_SLEEP_MS", 0);
    g_uiThread = GetCurrentThreadId();

    g_lock = KuvCoopLockExecute();
    if (g_lock == nullptr) {
        Emit("busy");
        return 3;
    }
    Emit("locked");

    WNDCLASS wc{};
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = KUV_MAIN_WINDOW_CLASS;
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, KUV_MAIN_WINDOW_CLASS, "client", WS_OVERLAPPED, 0, 0, 240, 320,
                               nullptr, 0, nullptr, nullptr);
    if (hwnd == nullptr) {
        Emit("no-window");
        return 4;
    }
    SetTimer(hwnd, kLifetimeTimer, EnvNumber("KUV_PEER_LIFETIME_MS", 20000), nullptr);

    // Commands from the test arrive on the UI thread as posted messages.
    std::thread([hwnd] {
        std::string line;
        while (std::getline(std::cin, line)) {
            PostMessage(hwnd, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(line)));
        }
    }).detach();

    if (EnvNumber("KUV_PEER_READY", 1) != 0) RunCommand(hwnd, "ready");

    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    if (g_lock != nullptr) {
        KuvCoopNotReady(g_lock);
        KuvCoopUnlockExecute(g_lock);
    }
    Emit("exit");
    // The reader thread may still block on standard input.
    std::fflush(nullptr);
    _exit(0);
}

int RunSend(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string text = FromHex(argv[2]);
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--program-folder") == 0)
            win::SetProgramFolderForTesting(argv[i + 1]);
    }
    KuvCoopSendKuvCommand(text.c_str());
    Emit("sent");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* base = std::strrchr(argv[0], '/');
    base = base != nullptr ? base + 1 : argv[0];
    if (std::strcmp(base, "KuvClient") == 0) return RunClient(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "client") == 0) return RunClient(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "send") == 0) return RunSend(argc, argv);
    std::fprintf(stderr, "usage: coop_test_peer client | send HEX [--program-folder DIR]\n");
    return 2;
}
