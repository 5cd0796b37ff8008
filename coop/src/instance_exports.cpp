// The client's single-instance lock and readiness flag (the session event
// "KUV_READY"), the lookup of its main window and the delivery of commands.

#include <chrono>
#include <string>

#include "coop/kuv_coop.h"
#include "win/ipc.h"
#include "win/module.h"
#include "win/shell.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

// One call of KuvCoopSendKuvCommand looks for a ready client this many times,
// each look lasting at least kRoundMs (a look at a client that is not ready
// waits that long anyway).
constexpr int kReadyRounds = 20;
constexpr auto kRoundMs = std::chrono::milliseconds(300);
constexpr DWORD kStartPauseMs = 500;
constexpr int kReadyWaits = 30;
constexpr DWORD kReadyWaitMs = 10;

void Deliver(HWND target, LPCSTR text) {
    // A private copy of the text with its terminating zero.
    std::string copy(text);
    COPYDATASTRUCT data{0, static_cast<DWORD>(copy.size() + 1), copy.data()};
    SendMessage(target, WM_COPYDATA, reinterpret_cast<WPARAM>(target),
                reinterpret_cast<LPARAM>(&data));
}

// An object of this library: its address tells the folder the library lies in.
constexpr char kLibraryAnchor = 0;

// Starts the client that lies beside this library, without automatic logon;
// false when it cannot be started. The program that called is not asked: it
// may be installed anywhere.
bool StartClient() {
    const std::string folder = win::ModuleFolderOf(&kLibraryAnchor);
    if (folder.empty()) return false;
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = "open";
    info.lpFile = "KuvClient.exe";
    info.lpParameters = "-d";
    info.nShow = SW_SHOW;
    return win::ShellExecuteInFolder(&info, folder) != FALSE;
}

}  // namespace

KUV_COOP_API HANDLE KuvCoopLockExecute(void) {
    HANDLE event = CreateSessionEvent(nullptr, TRUE, FALSE, KUV_READY_EVENT_NAME);
    if (event != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return nullptr;
    }
    return event;
}

KUV_COOP_API BOOL KuvCoopDetectExecute(void) {
    HANDLE event = OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, KUV_READY_EVENT_NAME);
    if (event == nullptr) return FALSE;
    CloseHandle(event);
    return TRUE;
}

KUV_COOP_API BOOL KuvCoopUnlockExecute(HANDLE lock) {
    return CloseHandle(lock);
}

KUV_COOP_API BOOL KuvCoopSetReady(HANDLE lock) {
    return SetSessionEvent(lock);
}

KUV_COOP_API BOOL KuvCoopNotReady(HANDLE lock) {
    return ResetSessionEvent(lock);
}

KUV_COOP_API HWND KuvCoopWaitReady(void) {
    HANDLE event = OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, KUV_READY_EVENT_NAME);
    if (event == nullptr) return nullptr;
    HWND window = nullptr;
    for (int i = 0; i < kReadyWaits; ++i) {
        const DWORD result = WaitForSingleObject(event, kReadyWaitMs);
        if (result == WAIT_OBJECT_0) {
            window = FindWindow(KUV_MAIN_WINDOW_CLASS, nullptr);
            break;
        }
        if (result == WAIT_ABANDONED) break;
    }
    CloseHandle(event);
    return window;
}

// Starts a client at most once per call and only when none runs; a client that
// runs but is not ready yet is waited for, never started again.
KUV_COOP_API void KuvCoopSendKuvCommand(LPCSTR url) {
    if (url == nullptr) return;
    bool started = false;
    for (int round = 0; round < kReadyRounds; ++round) {
        const auto roundEnd = std::chrono::steady_clock::now() + kRoundMs;
        if (KuvCoopDetectExecute()) {
            HWND target = KuvCoopWaitReady();
            if (target != nullptr) {
                Deliver(target, url);
                return;
            }
        } else if (!started) {
            if (!StartClient()) return;  // no program to start: the command is dropped
            started = true;
            Sleep(kStartPauseMs);
            KuvCoopWaitReady();
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            roundEnd - std::chrono::steady_clock::now());
        if (left.count() > 0) Sleep(static_cast<DWORD>(left.count()));
    }
}
