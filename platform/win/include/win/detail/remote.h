// Windows of other processes, for the layer that carries messages between
// processes. The core itself has no transport: it only routes.
//
// A remote window is a handle in the same table as local windows (IsWindow is
// TRUE, the number is never reused) whose SendMessage / SendMessageTimeout calls
// go to its RemoteWindow object on the calling thread; the object does the
// transport and the waiting. PostMessage to a remote window fails with
// ERROR_NOT_SUPPORTED; DestroyWindow on it fails with ERROR_ACCESS_DENIED. The
// handle dies with UnregisterRemoteWindow.
//
// FindWindow looks at this process's windows first; when none matches it asks
// the finder, which may register a remote window and return its handle.
#pragma once

#include <functional>
#include <memory>

#include "win/window.h"

namespace win::detail {

class RemoteWindow {
public:
    virtual ~RemoteWindow() = default;
    // Delivers the message and waits at most timeoutMs (INFINITE from SendMessage;
    // a transport should still bound it) for the result. *delivered is FALSE when
    // the message could not be delivered or no reply came in time; the result is
    // then ignored. Called on any thread, possibly on several at once.
    virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                         BOOL* delivered) = 0;
};

// A new handle for the remote window; NULL for a null object.
HWND RegisterRemoteWindow(std::shared_ptr<RemoteWindow> remote);
// Kills the handle; a send already under way keeps its object alive.
BOOL UnregisterRemoteWindow(HWND hwnd);

using RemoteWindowFinder = std::function<HWND(LPCSTR className, LPCSTR windowName)>;
// Replaces the finder (an empty function removes it). It is called without any
// lock of the window table held.
void SetRemoteWindowFinder(RemoteWindowFinder finder);

}  // namespace win::detail
