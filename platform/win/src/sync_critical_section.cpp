// Critical sections, recursive for their owner.
#include <mutex>

#include "win/sync.h"

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    cs->impl = new std::recursive_mutex;
}

// No thread may still hold the section, since destroying a locked recursive_mutex is undefined.
void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    static_cast<std::recursive_mutex*>(cs->impl)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

// Undoes one entry by the owning thread; after two enters, other threads stay out until the second
// leave.
void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}
