#include "timer_list.h"

#include <atomic>
#include <vector>

#include "callback_queue.h"

namespace {
// The one list of the process, for the window-timer callback.
std::atomic<CTimerList*> g_timerList{nullptr};
}  // namespace

CTimerList::CTimerList(HWND hwnd, CKuvSiplib_Callback* lock)
    : m_hWnd(hwnd), m_pLock(lock), m_ullBaseTick(GetTickCount64()) {
    g_timerList.store(this);
}

CTimerList::~CTimerList() {
    m_entries.clear();
    m_nCount = 0;
    StopTimer();
    CTimerList* self = this;
    g_timerList.compare_exchange_strong(self, nullptr);
}

ULONGLONG CTimerList::Elapsed() const {
    return GetTickCount64() - m_ullBaseTick;
}

DWORD CTimerList::GetElapsedTicks() const {
    return static_cast<DWORD>(Elapsed());
}

void CTimerList::StartTimer() {
    m_uWindowTimer = SetTimer(m_hWnd, kWindowTimerId, m_uPeriod, &CTimerList::TimerProc);
}

void CTimerList::StopTimer() {
    if (m_uWindowTimer == 0) return;
    KillTimer(m_hWnd, kWindowTimerId);
    m_uWindowTimer = 0;
}

unsigned int CTimerList::AddTimer(unsigned int intervalMs, TimerEntryCallback callback, void* param,
                                  bool repeat) {
    unsigned int id = m_uLastId + 1;
    m_uLastId = id;
    ULONGLONG now = Elapsed();
    m_entries.push_back(
        _STimerEntry{id, intervalMs, callback, param, repeat, now + intervalMs, now, true});
    ++m_nCount;
    if (m_nCount == 1) StartTimer();
    return id;
}

int CTimerList::RemoveTimer(unsigned int id) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->id != id) continue;
        m_entries.erase(it);
        --m_nCount;
        if (m_nCount == 0) {
            m_uLastId = 0;
            StopTimer();
        } else {
            m_uLastId = m_entries.back().id;
        }
        return 1;
    }
    return 0;
}

void CTimerList::RunDue() {
    ULONGLONG now = Elapsed();
    // A callback may add or remove entries: take the due ids first and find each again.
    std::vector<unsigned int> due;
    for (const _STimerEntry& entry : m_entries) {
        if (entry.active && entry.due <= now) due.push_back(entry.id);
    }
    for (unsigned int id : due) {
        TimerEntryCallback callback = nullptr;
        void* param = nullptr;
        // The entry moves on before its callback runs: a callback that removes its own entry
        // and adds a new one (which may get the same id) must find the new one untouched.
        for (_STimerEntry& entry : m_entries) {
            if (entry.id != id || !entry.active) continue;
            callback = entry.callback;
            param = entry.param;
            if (entry.repeat) {
                entry.due += entry.interval;
            } else {
                entry.active = false;
            }
            break;
        }
        if (callback == nullptr) continue;
        callback(id, param);
    }
}

void CTimerList::TimerProc(HWND hwnd, UINT message, UINT_PTR timerId, DWORD time) {
    CTimerList* list = g_timerList.load();
    if (list == nullptr) return;
    // The list is deleted on this same thread (the window's), never during a tick.
    if (list->m_pLock != nullptr) list->m_pLock->CallbackMutexOn();
    list->RunDue();
    if (list->m_pLock != nullptr) list->m_pLock->CallbackMutexOff();
}
