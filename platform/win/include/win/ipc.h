// Objects that cross processes of the same user: named session events (the
// single-instance lock and readiness flag of a program), windows of other
// processes (found with FindWindow, reached with SendMessage(WM_COPYDATA)).
//
// Everything lives in one private per-user directory: $XDG_RUNTIME_DIR/kuv, or
// kuv-<uid> in the system's temporary directory when that is unset. The
// directory must be a real directory (no symbolic link) owned by the user with
// no access for anyone else; otherwise nothing here works.
//
// Session event "N": the lock file N.lock. Its creator is the holder; the event
// exists while the holder keeps a write lock on byte 0 (an open file description
// lock, which the system drops when the holder closes it or dies, also by
// SIGKILL) and is signalled while the holder keeps a lock on byte 1. Others see
// both by testing the locks; their waits poll. Session events are manual-reset.
//
// The holder of a session event also listens on the socket N.sock (bound by the
// holder alone) for the other processes of the user: FindWindow asks it for a
// top-level window of this process, SendMessage(WM_COPYDATA) delivers to one.
// The peer's uid is checked on both ends (SO_PEERCRED), frames are capped, and
// the handler runs on the window's own thread (a cross-thread SendMessage, so
// also inside nested modal loops); the sender waits for the reply that follows
// the handler's return, at most the remote send time-out. Messages other than
// WM_COPYDATA to a remote window fail with ERROR_NOT_SUPPORTED.
#pragma once

#include <string>

#include "win/sync.h"
#include "win/types.h"

// Creates the session event as its holder. When another process (or another
// handle of this one) already holds it, returns a handle that only watches it,
// with ERROR_ALREADY_EXISTS. NULL when the directory or the name is unusable
// (ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER) or manualReset is FALSE
// (ERROR_NOT_SUPPORTED). The handle works with WaitForSingleObject and
// CloseHandle; closing the holder's last handle ends the event.
HANDLE CreateSessionEvent(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
// A handle that watches an existing session event; NULL with ERROR_FILE_NOT_FOUND
// when no process holds it.
HANDLE OpenSessionEvent(DWORD access, BOOL inherit, LPCSTR name);
// Holder only (FALSE with ERROR_ACCESS_DENIED on a watching handle).
BOOL SetSessionEvent(HANDLE event);
BOOL ResetSessionEvent(HANDLE event);

// Largest WM_COPYDATA payload that crosses processes (cbData).
#define KUV_REMOTE_COPYDATA_MAX (1u << 20)
// How long a SendMessage to a remote window waits for its reply at most.
#define KUV_REMOTE_SEND_TIMEOUT_MS 10000u

namespace win {

// The private per-user directory, made on first use; empty when it is missing
// and cannot be made, or fails the checks above.
std::string SessionDirectory();

// Shortens the remote send time-out of this process (0 restores the default).
void SetRemoteSendTimeoutForTesting(DWORD timeoutMs);

}  // namespace win
