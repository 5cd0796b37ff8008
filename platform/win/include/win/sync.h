// Kernel objects inside the process: events, mutexes, threads and waiting.
#pragma once

#include "win/types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 WAIT_ABANDONED
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Named objects share one namespace inside the process; opening an existing name
// returns a new handle to the same object and sets ERROR_ALREADY_EXISTS.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEvent(DWORD access, BOOL inherit, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Recursive for its owner.
HANDLE CreateMutex(void* security, BOOL initialOwner, LPCSTR name);
// FALSE with ERROR_NOT_OWNER when the caller does not own it. A mutex whose owner
// thread ended without releasing it is taken by the next wait, which returns
// WAIT_ABANDONED (WAIT_ABANDONED_0 + index for several objects).
BOOL ReleaseMutex(HANDLE mutex);
#define ERROR_NOT_OWNER 288
// Handle values are never reused; closing the last handle of an object frees it
// (and its name).
BOOL CloseHandle(HANDLE handle);
BOOL DuplicateHandle(HANDLE source, HANDLE* target);

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

#define EVENT_ALL_ACCESS 0x1F0003
#define SYNCHRONIZE 0x00100000L

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
#define CREATE_SUSPENDED 0x00000004
// A thread handle is signalled when the thread has ended. The stack size is not
// used (threads get the default stack). Thread ids are the system's thread ids.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
#define STILL_ACTIVE 259
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
void Sleep(DWORD ms);

// A critical section recursive for its owner, for one process.
struct CRITICAL_SECTION {
    void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

LONG InterlockedIncrement(volatile LONG* value);
LONG InterlockedDecrement(volatile LONG* value);
LONG InterlockedExchange(volatile LONG* target, LONG value);
