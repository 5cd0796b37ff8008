// Windows as message targets: classes, handles, per-thread queues, posting and
// sending, the message loop, registered messages and timers.
//
// Threads: every window belongs to the thread that created it, and that thread's
// queue receives what is posted to it. PostMessage never blocks and never
// dispatches inline; SendMessage is a direct call on the owning thread and blocks
// across threads until the owner has handled it (the owner handles sent messages
// whenever it waits in GetMessage, PeekMessage or WaitMessage, nested loops
// included). A thread that waits for the reply to its own send handles the
// messages sent to it meanwhile, so two threads sending to each other do not
// deadlock. When a thread ends, its windows die without further messages.
//
// Thread ids (GetWindowThreadProcessId, PostThreadMessage) are kernel thread ids.
#pragma once

#include "win/messages.h"
#include "win/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Classes are process-wide and looked up by name without regard to ASCII case;
// hInstance is recorded but does not take part in the lookup.
struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    HINSTANCE hInstance;
    LPCSTR lpszClassName;
};

// What WM_NCCREATE and WM_CREATE carry in lParam. The strings are valid during
// the call only.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    UINT_PTR hMenu;  // the control id of a child window
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// The parent of a message-only window (it is never shown, only receives messages;
// FindWindow does not find it).
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))

// A class given by its atom instead of its name.
#define MAKEINTATOM(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

#define CS_DBLCLKS 0x0008

#define WS_OVERLAPPED 0x00000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_POPUP 0x80000000L

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

// Fails with ERROR_CLASS_ALREADY_EXISTS for a name already registered.
ATOM RegisterClass(const WNDCLASS* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class live.
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
// Sends WM_NCCREATE and WM_CREATE (lParam: CREATESTRUCT*, lpCreateParams =
// lpParam); a FALSE answer to the first or -1 to the second destroys the window
// and returns NULL. A child must be created on its parent's thread.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, HINSTANCE instance,
                    LPVOID lpParam);
// On the owning thread only (ERROR_ACCESS_DENIED elsewhere). Sends WM_DESTROY to
// the window, then to its children (depth first, in creation order), while all of
// them are still windows; then WM_NCDESTROY to each child after its own children
// and to the window last. The handle is dead afterwards and never reused; the
// window's queued posted messages and its timers are dropped and senders waiting
// on it get 0.
BOOL DestroyWindow(HWND hwnd);
// Callable from any thread.
BOOL IsWindow(HWND hwnd);
// The parent of a child window; NULL for top-level and message-only windows.
HWND GetParent(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetWindow(HWND hwnd, UINT cmd);
#define GW_HWNDNEXT 2
#define GW_CHILD 5
UINT_PTR GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
// GWLP_USERDATA, GWLP_WNDPROC (subclassing: keep the old value and pass on with
// CallWindowProc), GWLP_ID, GWL_STYLE, GWL_EXSTYLE, GWLP_HINSTANCE, GWLP_HWNDPARENT
// (read only). Set returns the previous value.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// Returns the number of characters copied (0 on failure).
int GetClassName(HWND hwnd, LPSTR buffer, int size);
// Sends WM_ENABLE when the state changes; returns nonzero when it was disabled.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// Both go through WM_GETTEXT / WM_SETTEXT (DefWindowProc keeps the text).
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
// Finds a top-level window of this process by class and title (either may be
// NULL; both compared without regard to ASCII case). Message-only windows are
// not found. When nothing local matches, the finder of win/detail/remote.h is
// asked.
HWND FindWindow(LPCSTR className, LPCSTR windowName);

// hwnd NULL posts to the calling thread.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Fails with ERROR_INVALID_THREAD_ID for a thread without a queue.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// 0 when the window is dead or dies before it handled the message.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends and waits at most timeoutMs (real time); returns 0 with ERROR_TIMEOUT
// when it timed out (a message not yet taken is withdrawn; a late reply is
// discarded) and 0 with ERROR_INVALID_WINDOW_HANDLE when the window is or went
// dead. Nonzero on success, with the result in *result.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result);
// TRUE while the thread handles a message sent from another thread.
BOOL InSendMessage();
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_NCCREATE -> TRUE, WM_CLOSE -> DestroyWindow, WM_SETTEXT / WM_GETTEXT /
// WM_GETTEXTLENGTH on the stored text; 0 for everything else.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The loop. hwnd filters to that window and its descendants (NULL: everything of
// this thread; (HWND)-1: thread messages only); filterMin/Max both 0: all
// messages. Order of retrieval: sent messages are handled first (never
// returned), then posted messages in arrival order, then WM_QUIT once no
// matching posted message is left, then due WM_TIMER (made when retrieved, at
// most one per timer).
// GetMessage returns 0 on WM_QUIT, -1 on error (bad filter window), else TRUE.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message was posted since the thread last looked at its queue,
// a timer is due, or a sent message was handled.
BOOL WaitMessage();
// QS_* bits of what is in the queue now, in both words.
DWORD GetQueueStatus(UINT flags);
// Nothing to translate without a keyboard: returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure; WM_TIMER with a TIMERPROC in lParam calls that
// procedure instead (only while that timer is still set). 0 for thread messages.
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);

// One process-wide table: every library in the process gets the same id for a
// name (compared without regard to ASCII case), from WM_REGISTERED_FIRST up. 0 on
// failure.
UINT RegisterWindowMessage(LPCSTR name);

// Window timers by (window, id): setting again replaces (new period, counting
// restarts). With a TIMERPROC the tick goes to the callback, not to the window's
// WM_TIMER. hwnd NULL makes a timer of the calling thread: a new id unless id
// names one of its timers. Callable from any thread without blocking; KillTimer
// also drops that timer's pending WM_TIMER. Periods below USER_TIMER_MINIMUM are
// raised to it. Returns the timer id (1 for a window timer with id 0), 0 on
// failure.
#define USER_TIMER_MINIMUM 10u
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A monotonic millisecond tick from the layer's clock (win/clock.h; virtual in
// tests). GetTickCount is its low 32 bits.
ULONGLONG GetTickCount64();
DWORD GetTickCount();

// Per thread.
DWORD GetLastError();
void SetLastError(DWORD error);

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_NOT_SUPPORTED 50
#define ERROR_INVALID_PARAMETER 87
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_ALREADY_EXISTS 183
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_CLASS_HAS_WINDOWS 1412
#define ERROR_INVALID_INDEX 1413
#define ERROR_CONTROL_ID_NOT_FOUND 1421
#define ERROR_INVALID_THREAD_ID 1444
#define ERROR_TIMEOUT 1460
