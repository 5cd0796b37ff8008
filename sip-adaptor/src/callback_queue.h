// The callback queue: the stack's callbacks copy their records into queued events, and one
// dispatch thread hands the events, one at a time and in arrival order, to the handlers of
// the SIP control object.
//
// Threads and locks: the static callbacks run on the stack's threads; they build the copy
// without any lock, append under the queue lock and signal "CALLBACKEVENT"; they never wait
// for the dispatch mutex. The dispatch thread holds the dispatch mutex "EVENTHANDLE"
// (recursive for its owner) around each event; the user operations of the adaptor take the
// same mutex. Lock order: the dispatch mutex before the queue lock; the queue lock is never
// held while a handler, the stack or the control object is called.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <vector>

#include "event_records.h"
#include "siplib/siplib.h"
#include "win/sync.h"

class CKuvSip_Der;

class CKuvSiplib_Callback : public CKuvSipEventRecords {
public:
    using Position = std::list<_SSipCallbackControl*>::iterator;

    // Creates the events, the dispatch mutex and the dispatch thread, which waits from then on.
    explicit CKuvSiplib_Callback(CKuvSip_Der* owner);
    // Signals the quit event and waits for the dispatch thread, which finishes the event in
    // hand; events still queued are freed without being dispatched.
    virtual ~CKuvSiplib_Callback();
    // Signals the quit event and waits for the dispatch thread to end; the queue stays
    // usable (by the handler that was running) until then. Called again, does nothing.
    void EndDispatchThread();
    CKuvSiplib_Callback(const CKuvSiplib_Callback&) = delete;
    CKuvSiplib_Callback& operator=(const CKuvSiplib_Callback&) = delete;

    // The stack's callbacks (its callback table points at these).
    static void SipIncomingCallback(const _SSipRequestData* data);
    static void SipProvCallback(const _SSipResponseData* data);
    static void SipAcceptCallback(const _SSipResponseData* data);
    static void SipRejectCallback(const _SSipResponseData* data);
    static void SipRespondByeCallback(const _SSipResponseData* data);
    static void SipConnectCallback(const _SSipConnectData* data);
    static void SipDisconnectCallback(const _SSipDisconnectData* data);
    static void SipAnnounceCallback(const _SSipAnnounceData* data);
    static void SipReInviteCallback(const _SSipRequestData* data);
    static void SipReferCallback(const _SSipRequestData* data);
    static void SipNotifyCallback(const _SSipRequestData* data);
    static void SipRespondNotifyCallback(const _SSipResponseData* data);
    static void SipAckCallback(const _SSipRequestData* data);
    static void SipRespondReferCallback(const _SSipResponseData* data);
    static void SipHangupCallback(const _SSipRequestData* data);
    static void SipRespondRegisterCallback(const _SSipResponseData* data);
    static void SipRespondMessageCallback(const _SSipResponseData* data);
    static void SipMessageCallback(const _SSipRequestData* data);
    static void SipCancelCallback(const _SSipRequestData* data);
    static void SipOptionsCallback(const _SSipRequestData* data);

    // Queues one event with a deep copy of data (its type follows from the code).
    void SipCallbackProc(unsigned int code, const void* data);

    BOOL CallbackMutexGenerate();
    void CallbackMutexOn();
    void CallbackMutexOff();
    BOOL CallbackEventGenerate();
    void CallbackEventOn();
    void CallbackEventOff();
    // Waits for either event; false when the thread must end (quit wins over waiting events).
    bool CallbackEventWait();
    BOOL CallbackMainGenerate();

    // Hands the head event to its handler, which consumes it, or drops it.
    void DispatchMethod();

    // Queue access; each takes the queue lock for its own duration.
    int GetRemainCallbackCount();
    bool CheckRemainCallbackList();
    bool CheckRemainCallbackListBkp();
    _SSipCallbackControl* GetPCallbackControl();
    _SSipCallbackControl* GetCallbackControlHead();
    // The head's position; HasPosition() is false for an empty queue.
    Position GetHeadPositionCallbackControl();
    bool HasPosition(Position pos);
    _SSipCallbackControl* GetCallbackControlPosition(Position pos);
    _SSipCallbackControl* GetCallbackControlNext(Position pos);
    // The position of event, searched from the head; false when it is not queued.
    bool GetPositionCallbackControl(_SSipCallbackControl* event, Position* pos);
    void RemoveCallbackList();
    void RemoveCallbackControlPosition(Position pos);
    // Free an event and its copy without unlinking it.
    void DeleteMessage();
    void DeleteMessage(Position pos);
    // Frees and unlinks the head event: what every handler does with the event it is given.
    void ConsumeHead();
    // Purges the leading run of queued events of one session whose object is gone.
    void RepairCallback(unsigned long hSip, unsigned long hSession);
    // Frees and unlinks every queued event for which belongs(event) is true, head to tail.
    template <typename Predicate>
    void PurgeEvents(Predicate belongs);

private:
    static DWORD CallbackMainThread(LPVOID queue);
    void DispatchCallEvent(_SSipCallbackControl* event);
    void DispatchDisconnectOrAnnounce(_SSipCallbackControl* event);
    void DispatchMessageEvent(_SSipCallbackControl* event);
    void DropHead();

    CKuvSip_Der* m_pOwner;
    std::list<_SSipCallbackControl*> m_callbackList;
    // The same events, each added once its copy is complete; only its length is read.
    std::list<_SSipCallbackControl*> m_callbackListBkp;
    std::mutex m_queueLock;

    HANDLE m_hEventHandle = nullptr;    // "EVENTHANDLE"
    HANDLE m_hCallbackEvent = nullptr;  // "CALLBACKEVENT"
    HANDLE m_hThreadEvent = nullptr;    // "ROVIV_THREAD_EVENT"
    HANDLE m_hThread = nullptr;
};

// The handles that identify the session of a queued event, from the copy of its kind.
bool EventHandles(const _SSipCallbackControl* event, unsigned long* hSip, unsigned long* hSession);

template <typename Predicate>
void CKuvSiplib_Callback::PurgeEvents(Predicate belongs) {
    // Only a holder of the dispatch mutex removes events, so the events seen here stay
    // queued while the predicate, which may ask the control object, runs without the lock.
    std::vector<_SSipCallbackControl*> queued;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        queued.assign(m_callbackList.begin(), m_callbackList.end());
    }
    for (_SSipCallbackControl* event : queued) {
        if (!belongs(event)) continue;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            for (auto it = m_callbackList.begin(); it != m_callbackList.end(); ++it) {
                if (*it != event) continue;
                m_callbackList.erase(it);
                if (!m_callbackListBkp.empty()) m_callbackListBkp.pop_front();
                break;
            }
        }
        ReleaseEvent(event);
    }
}
