// A small list of millisecond timers driven by one window timer (id 99, every second) of the
// event poster's window. The window's thread (the client's UI thread) runs the callbacks,
// under the dispatch mutex when a lock is given.
//
// Entries are added and removed by holders of the dispatch mutex, on the dispatch thread or
// the UI thread; the window timer is started and stopped from either without blocking.
#pragma once

#include <list>

#include "win/window.h"

class CKuvSiplib_Callback;

using TimerEntryCallback = void (*)(unsigned int id, void* param);

struct _STimerEntry {
    unsigned int id;
    unsigned int interval;  // ms
    TimerEntryCallback callback;
    void* param;
    bool repeat;
    ULONGLONG due;    // ms since the base tick
    ULONGLONG start;  // ms since the base tick
    bool active;
};

class CTimerList {
public:
    static constexpr UINT_PTR kWindowTimerId = 99;
    static constexpr UINT kPeriodMs = 1000;

    // lock: the queue whose dispatch mutex TimerProc holds while it runs the callbacks.
    explicit CTimerList(HWND hwnd, CKuvSiplib_Callback* lock = nullptr);
    ~CTimerList();
    CTimerList(const CTimerList&) = delete;
    CTimerList& operator=(const CTimerList&) = delete;

    void StartTimer();
    void StopTimer();
    // A new entry due after intervalMs; the window timer starts with the first entry.
    unsigned int AddTimer(unsigned int intervalMs, TimerEntryCallback callback, void* param,
                          bool repeat);
    // 1 when the entry was listed and is removed, 0 otherwise.
    int RemoveTimer(unsigned int id);
    // The window-timer callback: runs every active entry that is due.
    static void TimerProc(HWND hwnd, UINT message, UINT_PTR timerId, DWORD time);
    // Milliseconds since the list was made (wrapping at 32 bits).
    DWORD GetElapsedTicks() const;

    int GetCount() const { return m_nCount; }
    UINT_PTR GetWindowTimerId() const { return m_uWindowTimer; }
    const std::list<_STimerEntry>& Entries() const { return m_entries; }

private:
    ULONGLONG Elapsed() const;
    void RunDue();

    std::list<_STimerEntry> m_entries;
    int m_nCount = 0;
    unsigned int m_uLastId = 0;
    HWND m_hWnd;
    UINT m_uPeriod = kPeriodMs;
    UINT_PTR m_uWindowTimer = 0;
    CKuvSiplib_Callback* m_pLock;
    ULONGLONG m_ullBaseTick;
};
