// Windows as message targets: classes, handles, per-thread queues, posting and
// sending, the message loop, registered messages and timers.
//
// Threads: every window belongs to the thread that created it, and that thread's
// queue receives what is posted to it. PostMessage never blocks and never
// dispatches inline; SendMessage is a direct call on the owning thread and blocks
// across threads until the owner has handled it (the owner handles sent messages
// whenever it waits in GetMessage or PeekMessage, nested loops included).
#pragma once

#include "win/messages.h"
#include "win/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    HINSTANCE hInstance;
    LPCSTR lpszClassName;
};

// The parent of a message-only window (it is never shown, only receives messages).
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))

#define CS_DBLCLKS 0x0008

#define WS_OVERLAPPED 0x00000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_POPUP 0x80000000L

#define GWLP_WNDPROC (-4)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
// lpParam reaches the window procedure as the lParam of WM_CREATE.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, HINSTANCE instance,
                    LPVOID lpParam);
// Sends WM_DESTROY to the window's children first-to-last and then to the window,
// WM_NCDESTROY last; the handle is dead afterwards and never reused.
BOOL DestroyWindow(HWND hwnd);
// Callable from any thread.
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
#define GW_CHILD 5
#define GW_HWNDNEXT 2
UINT_PTR GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
BOOL GetClassName(HWND hwnd, LPSTR buffer, int size);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
// Finds a top-level window of this process by class (and title when given).
HWND FindWindow(LPCSTR className, LPCSTR windowName);

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends and waits at most timeoutMs; FALSE when it timed out or the window died.
#define SMTO_NORMAL 0x0000
#define SMTO_ABORTIFHUNG 0x0002
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Returns 0 on WM_QUIT, -1 on error, nonzero otherwise.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message (or a sent message, timer or pump event) is there.
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
BOOL InSendMessage();

// One process-wide table: every library in the process gets the same id for a
// name (compared without regard to ASCII case). 0 on failure.
UINT RegisterWindowMessage(LPCSTR name);

// Window timers by (window, id): setting again replaces. With a TIMERPROC the
// tick goes to the callback, not to the window's WM_TIMER. Callable from any
// thread without blocking; KillTimer also drops that timer's queued WM_TIMER.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A monotonic millisecond tick from the layer's clock (virtual in tests).
ULONGLONG GetTickCount64();
DWORD GetTickCount();

DWORD GetLastError();
void SetLastError(DWORD error);

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_ALREADY_EXISTS 183
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_TIMEOUT 1460
#define ERROR_NOT_SUPPORTED 50
