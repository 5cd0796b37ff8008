// The cooperation library (libKuvCoop.so): finding the running client, its
// single-instance lock and readiness flag, starting it, handing it command
// URLs, the command URL parser and builders, and the Base64 coding the client
// uses. Every export is a plain C function, bound by name at run time.
#pragma once

#include "win/types.h"

#define KUV_COOP_API extern "C" __attribute__((visibility("default")))

// The named event that is the client's single-instance lock (it exists while a
// client runs) and readiness flag (it is signalled while the client takes commands).
#define KUV_READY_EVENT_NAME "KUV_READY"
// The window class of the client's main window, which receives the commands.
#define KUV_MAIN_WINDOW_CLASS "KUV_MAIN_WINDOW"

// Instance lock and readiness. The lock handle is opaque: pass it back to
// KuvCoopSetReady, KuvCoopNotReady and KuvCoopUnlockExecute only.
KUV_COOP_API HANDLE KuvCoopLockExecute(void);
KUV_COOP_API BOOL KuvCoopDetectExecute(void);
KUV_COOP_API BOOL KuvCoopUnlockExecute(HANDLE lock);
KUV_COOP_API BOOL KuvCoopSetReady(HANDLE lock);
KUV_COOP_API BOOL KuvCoopNotReady(HANDLE lock);
// The client's main window once it is ready (waits about 300 ms at most), else NULL.
KUV_COOP_API HWND KuvCoopWaitReady(void);
// Delivers a command URL to the running client and returns after the client has
// run it; starts the client (with "-d") when none runs: the program KuvClient in
// the folder that holds this library, wherever the calling program lies.
KUV_COOP_API void KuvCoopSendKuvCommand(LPCSTR url);

// Turns a command URL into a command text. *length: in, the buffer's size; out,
// the size the text needs with its terminating zero. FALSE when it did not fit
// (the buffer is then untouched).
KUV_COOP_API BOOL KuvCoopParseURLtoCommand(LPCSTR url, LPSTR buffer, DWORD* length);

// Builders: each sends one command URL with KuvCoopSendKuvCommand; a missing
// required argument makes the call do nothing.
KUV_COOP_API void KuvCoopRegisterUser(LPCSTR id, LPCSTR passwd, LPCSTR autoLogon);
KUV_COOP_API void KuvCoopUnregisterUser(void);
KUV_COOP_API void KuvCoopSendCall(LPCSTR name, LPCSTR uri);
KUV_COOP_API void KuvCoopSendIM(LPCSTR name, LPCSTR uri, LPCSTR message);
KUV_COOP_API void KuvCoopSendVoice(LPCSTR name, LPCSTR uri);
KUV_COOP_API void KuvCoopSetPresence(int no, LPCSTR text);
KUV_COOP_API void KuvCoopDisplay(int target);

// Base64 (standard alphabet, "=" padding, CR LF after every 76 characters).
#define KUV_BASE64_FLAG_NOPAD 1
#define KUV_BASE64_FLAG_NOCRLF 2
// 0 for a negative length or one whose result does not fit in an int.
KUV_COOP_API int KuvCoopBase64EncodeGetRequiredLength(int srcLen, DWORD flags);
KUV_COOP_API int KuvCoopBase64DecodeGetRequiredLength(int srcLen);
// *dstLen: in, the capacity; out, the characters written. No terminating zero.
KUV_COOP_API BOOL KuvCoopBase64Encode(const BYTE* src, int srcLen, LPSTR dst, int* dstLen,
                                      DWORD flags);
// *dstLen: in, the capacity; out, the bytes the whole source decodes to. Skips
// every character outside the alphabet. A NULL destination only measures (FALSE).
KUV_COOP_API BOOL KuvCoopBase64Decode(LPCSTR src, int srcLen, BYTE* dst, int* dstLen);

// The types of the exports, for binding them by name.
using KuvCoopLockExecuteProc = HANDLE (*)();
using KuvCoopDetectExecuteProc = BOOL (*)();
using KuvCoopUnlockExecuteProc = BOOL (*)(HANDLE);
using KuvCoopSetReadyProc = BOOL (*)(HANDLE);
using KuvCoopNotReadyProc = BOOL (*)(HANDLE);
using KuvCoopWaitReadyProc = HWND (*)();
using KuvCoopSendKuvCommandProc = void (*)(LPCSTR);
using KuvCoopParseURLtoCommandProc = BOOL (*)(LPCSTR, LPSTR, DWORD*);
using KuvCoopRegisterUserProc = void (*)(LPCSTR, LPCSTR, LPCSTR);
using KuvCoopUnregisterUserProc = void (*)();
using KuvCoopSendCallProc = void (*)(LPCSTR, LPCSTR);
using KuvCoopSendIMProc = void (*)(LPCSTR, LPCSTR, LPCSTR);
using KuvCoopSendVoiceProc = void (*)(LPCSTR, LPCSTR);
using KuvCoopSetPresenceProc = void (*)(int, LPCSTR);
using KuvCoopDisplayProc = void (*)(int);
using KuvCoopBase64EncodeGetRequiredLengthProc = int (*)(int, DWORD);
using KuvCoopBase64DecodeGetRequiredLengthProc = int (*)(int);
using KuvCoopBase64EncodeProc = BOOL (*)(const BYTE*, int, LPSTR, int*, DWORD);
using KuvCoopBase64DecodeProc = BOOL (*)(LPCSTR, int, BYTE*, int*);
