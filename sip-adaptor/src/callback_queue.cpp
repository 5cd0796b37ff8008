/*
 * Carries SIP stack callbacks over to one dispatch thread. A callback finds the queue through the
 * control object, and SipCallbackProc builds an event from its record, appends it to two parallel
 * lists and signals the thread. The thread calls DispatchMethod under the dispatch mutex and
 * signals itself again while entries remain. m_queueLock guards the lists, separately from that
 * mutex. A consumed event is freed first and unlinked second, and the destructor stops the thread
 * before it releases anything.
 */
#include "callback_queue.h"

#include <new>

#include "callback_codes.h"
#include "control_object.h"
#include "trace.h"

namespace {

// The callbacks name no queue, so it is looked up through the control object each time; null, when
// there is no control object, makes the caller drop the event.
CKuvSiplib_Callback* QueueOfControl() {
    CKuvSip_Der* control = CKuvSip_Der::s_pKuvSip_Der.load();
    return control != nullptr ? control->GetKuvSiplib_Callback() : nullptr;
}

template <typename Record>
void Queue(unsigned int code, const Record* data) {
    if (data == nullptr) return;
    CKuvSipTraceII trace("SipCallback");
    trace.Trace("hSip[0x%08x], hSession[0x%08x]", static_cast<unsigned>(data->hSip),
                static_cast<unsigned>(data->hSession));
    if (CKuvSiplib_Callback* queue = QueueOfControl()) queue->SipCallbackProc(code, data);
}

// A wait that failed is retried after this pause, so that the loop never spins.
constexpr DWORD kFailedWaitPauseMs = 100;

}  // namespace

// Reads the handles from the record that eKind selects. When the event, its record or a known kind
// is missing, the result is false and both outputs keep their old values, so test the result
// first.
bool EventHandles(const _SSipCallbackControl* event, unsigned long* hSip, unsigned long* hSession) {
    if (event == nullptr) return false;
    switch (event->eKind) {
        case SIPCB_KIND_REQUEST:
            if (event->pRequest == nullptr) return false;
            *hSip = event->pRequest->hSip;
            *hSession = event->pRequest->hSession;
            return true;
        case SIPCB_KIND_RESPONSE:
            if (event->pResponse == nullptr) return false;
            *hSip = event->pResponse->hSip;
            *hSession = event->pResponse->hSession;
            return true;
        case SIPCB_KIND_ANNOUNCE:
            if (event->pAnnounce == nullptr) return false;
            *hSip = event->pAnnounce->hSip;
            *hSession = event->pAnnounce->hSession;
            return true;
        case SIPCB_KIND_CONNECT:
            if (event->pConnect == nullptr) return false;
            *hSip = event->pConnect->hSip;
            *hSession = event->pConnect->hSession;
            return true;
        case SIPCB_KIND_DISCONNECT:
            if (event->pDisconnect == nullptr) return false;
            *hSip = event->pDisconnect->hSip;
            *hSession = event->pDisconnect->hSession;
            return true;
        default:
            return false;
    }
}

// The order matters: CallbackMainGenerate starts the thread only if both events and the mutex
// already exist.
CKuvSiplib_Callback::CKuvSiplib_Callback(CKuvSip_Der* owner) : m_pOwner(owner) {
    CallbackEventGenerate();
    CallbackMutexGenerate();
    CallbackMainGenerate();
}

// The quit event is manual-reset and stays set, so a second call returns at once. The wait has no
// limit: it must not run on the dispatch thread itself, nor while the caller holds the dispatch
// mutex, for which the thread may be waiting.
void CKuvSiplib_Callback::EndDispatchThread() {
    if (m_hThreadEvent != nullptr) SetEvent(m_hThreadEvent);
    if (m_hThread != nullptr) WaitForSingleObject(m_hThread, INFINITE);
}

CKuvSiplib_Callback::~CKuvSiplib_Callback() {
    EndDispatchThread();
    if (m_hThreadEvent != nullptr) CloseHandle(m_hThreadEvent);
    if (m_hEventHandle != nullptr) CloseHandle(m_hEventHandle);
    if (m_hCallbackEvent != nullptr) CloseHandle(m_hCallbackEvent);
    if (m_hThread != nullptr) CloseHandle(m_hThread);
    // Events that were never dispatched are freed with the queue.
    for (_SSipCallbackControl* event : m_callbackList) ReleaseEvent(event);
    m_callbackList.clear();
    // This list holds the same pointers as m_callbackList, so it is only emptied; freeing its
    // entries would free the events twice.
    m_callbackListBkp.clear();
}

void CKuvSiplib_Callback::SipIncomingCallback(const _SSipRequestData* data) {
    Queue(SIPCB_INCOMING, data);
}
void CKuvSiplib_Callback::SipProvCallback(const _SSipResponseData* data) {
    Queue(SIPCB_PROV, data);
}
void CKuvSiplib_Callback::SipAcceptCallback(const _SSipResponseData* data) {
    Queue(SIPCB_ACCEPT, data);
}
void CKuvSiplib_Callback::SipRejectCallback(const _SSipResponseData* data) {
    Queue(SIPCB_REJECT, data);
}
void CKuvSiplib_Callback::SipRespondByeCallback(const _SSipResponseData* data) {
    Queue(SIPCB_RESPOND_BYE, data);
}
void CKuvSiplib_Callback::SipConnectCallback(const _SSipConnectData* data) {
    Queue(SIPCB_CONNECT, data);
}
void CKuvSiplib_Callback::SipDisconnectCallback(const _SSipDisconnectData* data) {
    // The end of something that never had a session is not an event.
    if (data == nullptr || data->hSession == 0) return;
    CKuvSipTraceII trace("SipDisconnectCallback");
    trace.Trace("hSip[0x%08x], hSession[0x%08x], eResult[%d]", static_cast<unsigned>(data->hSip),
                static_cast<unsigned>(data->hSession), data->eResult);
    if (CKuvSiplib_Callback* queue = QueueOfControl())
        queue->SipCallbackProc(SIPCB_DISCONNECT, data);
}
void CKuvSiplib_Callback::SipAnnounceCallback(const _SSipAnnounceData* data) {
    Queue(SIPCB_ANNOUNCE, data);
}
void CKuvSiplib_Callback::SipReInviteCallback(const _SSipRequestData* data) {
    Queue(SIPCB_REINVITE, data);
}
void CKuvSiplib_Callback::SipReferCallback(const _SSipRequestData* data) {
    Queue(SIPCB_REFER, data);
}
void CKuvSiplib_Callback::SipNotifyCallback(const _SSipRequestData* data) {
    Queue(SIPCB_NOTIFY, data);
}
void CKuvSiplib_Callback::SipRespondNotifyCallback(const _SSipResponseData* data) {
    Queue(SIPCB_RESPOND_NOTIFY, data);
}
void CKuvSiplib_Callback::SipAckCallback(const _SSipRequestData* data) {
    Queue(SIPCB_ACK, data);
}
void CKuvSiplib_Callback::SipRespondReferCallback(const _SSipResponseData* data) {
    Queue(SIPCB_RESPOND_REFER, data);
}
void CKuvSiplib_Callback::SipHangupCallback(const _SSipRequestData* data) {
    Queue(SIPCB_HANGUP, data);
}
void CKuvSiplib_Callback::SipRespondRegisterCallback(const _SSipResponseData* data) {
    Queue(SIPCB_RESPOND_REGISTER, data);
}
void CKuvSiplib_Callback::SipRespondMessageCallback(const _SSipResponseData* data) {
    Queue(SIPCB_RESPOND_MESSAGE, data);
}
void CKuvSiplib_Callback::SipMessageCallback(const _SSipRequestData* data) {
    Queue(SIPCB_MESSAGE, data);
}
void CKuvSiplib_Callback::SipCancelCallback(const _SSipRequestData* data) {
    Queue(SIPCB_CANCEL, data);
}
void CKuvSiplib_Callback::SipOptionsCallback(const _SSipRequestData* data) {
    Queue(SIPCB_OPTIONS, data);
}

// Runs on the thread of the callback. If memory is short or StorageMessage fails, the event is
// dropped and the caller is not told.
void CKuvSiplib_Callback::SipCallbackProc(unsigned int code, const void* data) {
    auto* event = new (std::nothrow) _SSipCallbackControl{};
    if (event == nullptr) return;
    event->uCode = code;
    bool built = true;
    if (data != nullptr) {
        // Only the code tells which record type the void pointer has, so a callback must pass the
        // type its code is listed under here. A code not listed is queued without data.
        switch (code) {
            case SIPCB_INCOMING:
            case SIPCB_REINVITE:
            case SIPCB_REFER:
            case SIPCB_NOTIFY:
            case SIPCB_ACK:
            case SIPCB_HANGUP:
            case SIPCB_CANCEL:
            case SIPCB_OPTIONS:
            case SIPCB_MESSAGE:
                built = StorageMessage(code, static_cast<const _SSipRequestData*>(data), event);
                break;
            case SIPCB_PROV:
            case SIPCB_ACCEPT:
            case SIPCB_REJECT:
            case SIPCB_RESPOND_BYE:
            case SIPCB_RESPOND_NOTIFY:
            case SIPCB_RESPOND_REFER:
            case SIPCB_RESPOND_REGISTER:
            case SIPCB_RESPOND_MESSAGE:
                built = StorageMessage(code, static_cast<const _SSipResponseData*>(data), event);
                break;
            case SIPCB_CONNECT:
                built = StorageMessage(code, static_cast<const _SSipConnectData*>(data), event);
                break;
            case SIPCB_DISCONNECT:
                built = StorageMessage(code, static_cast<const _SSipDisconnectData*>(data), event);
                break;
            case SIPCB_ANNOUNCE:
                built = StorageMessage(code, static_cast<const _SSipAnnounceData*>(data), event);
                break;
            default:
                break;
        }
    }
    if (!built) {
        // Never queue an event half built.
        ReleaseEvent(event);
        return;
    }
    // Both lists grow and the signal is set under one lock. The dispatch loop tests and resets
    // under the same lock, so a new entry is either seen by its test or signalled after its reset.
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_callbackList.push_back(event);
    m_callbackListBkp.push_back(event);
    CallbackEventOn();
}

BOOL CKuvSiplib_Callback::CallbackMutexGenerate() {
    m_hEventHandle = CreateMutex(nullptr, FALSE, "EVENTHANDLE");
    return m_hEventHandle != nullptr;
}

void CKuvSiplib_Callback::CallbackMutexOn() {
    if (m_hEventHandle != nullptr) WaitForSingleObject(m_hEventHandle, INFINITE);
}

void CKuvSiplib_Callback::CallbackMutexOff() {
    if (m_hEventHandle != nullptr) ReleaseMutex(m_hEventHandle);
}

BOOL CKuvSiplib_Callback::CallbackEventGenerate() {
    // Auto-reset: one wake-up uses up the signal, and several pushes before it count as one, which
    // is why the loop signals again while entries remain.
    m_hCallbackEvent = CreateEvent(nullptr, FALSE, FALSE, "CALLBACKEVENT");
    m_hThreadEvent = CreateEvent(nullptr, TRUE, TRUE, "ROVIV_THREAD_EVENT");
    // The quit event is created signalled and must be cleared before the thread starts, or the
    // first CallbackEventWait would end the loop.
    if (m_hThreadEvent != nullptr) ResetEvent(m_hThreadEvent);
    return m_hCallbackEvent != nullptr && m_hThreadEvent != nullptr;
}

void CKuvSiplib_Callback::CallbackEventOn() {
    if (m_hCallbackEvent != nullptr) SetEvent(m_hCallbackEvent);
}

void CKuvSiplib_Callback::CallbackEventOff() {
    if (m_hCallbackEvent != nullptr) ResetEvent(m_hCallbackEvent);
}

// Blocks until there is work or a request to quit; false ends the dispatch loop. After a failed
// wait and its pause the loop still makes a dispatch pass, unless it is quitting.
bool CKuvSiplib_Callback::CallbackEventWait() {
    if (m_hThreadEvent == nullptr || m_hCallbackEvent == nullptr) return false;
    const HANDLE objects[2] = {m_hThreadEvent, m_hCallbackEvent};
    DWORD result = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
    if (result == WAIT_FAILED) Sleep(kFailedWaitPauseMs);
    // Quit wins even when an event was signalled at the same time.
    return WaitForSingleObject(m_hThreadEvent, 0) != WAIT_OBJECT_0;
}

BOOL CKuvSiplib_Callback::CallbackMainGenerate() {
    if (m_hThreadEvent == nullptr || m_hCallbackEvent == nullptr || m_hEventHandle == nullptr) {
        return FALSE;
    }
    m_hThread =
        CreateThread(nullptr, 0, &CKuvSiplib_Callback::CallbackMainThread, this, 0, nullptr);
    return m_hThread != nullptr;
}

DWORD CKuvSiplib_Callback::CallbackMainThread(LPVOID param) {
    auto* queue = static_cast<CKuvSiplib_Callback*>(param);
    while (queue->CallbackEventWait()) {
        queue->CallbackMutexOn();
        queue->DispatchMethod();
        queue->CallbackMutexOff();
        // Held to the end of the loop body, so it is released before the next wait. With three
        // entries queued and one consumed by DispatchMethod, two remain and the signal is set
        // again; with none left, a signal from a push already handled in this pass is cleared.
        std::lock_guard<std::mutex> lock(queue->m_queueLock);
        if (!queue->m_callbackListBkp.empty()) {
            queue->CallbackEventOn();
        } else {
            queue->CallbackEventOff();
        }
    }
    return 0;
}

int CKuvSiplib_Callback::GetRemainCallbackCount() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return static_cast<int>(m_callbackList.size());
}

bool CKuvSiplib_Callback::CheckRemainCallbackList() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return !m_callbackList.empty();
}

bool CKuvSiplib_Callback::CheckRemainCallbackListBkp() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return !m_callbackListBkp.empty();
}

// The queue still owns the returned event, so the pointer is good only until the event is
// consumed. Null means an empty queue, or a head that DeleteMessage has freed but that is not yet
// unlinked.
_SSipCallbackControl* CKuvSiplib_Callback::GetPCallbackControl() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_callbackList.empty() ? nullptr : m_callbackList.front();
}

_SSipCallbackControl* CKuvSiplib_Callback::GetCallbackControlHead() {
    return GetPCallbackControl();
}

CKuvSiplib_Callback::Position CKuvSiplib_Callback::GetHeadPositionCallbackControl() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_callbackList.begin();
}

bool CKuvSiplib_Callback::HasPosition(Position pos) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return pos != m_callbackList.end();
}

_SSipCallbackControl* CKuvSiplib_Callback::GetCallbackControlPosition(Position pos) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return pos != m_callbackList.end() ? *pos : nullptr;
}

_SSipCallbackControl* CKuvSiplib_Callback::GetCallbackControlNext(Position pos) {
    return GetCallbackControlPosition(pos);
}

bool CKuvSiplib_Callback::GetPositionCallbackControl(_SSipCallbackControl* event, Position* pos) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (auto it = m_callbackList.begin(); it != m_callbackList.end(); ++it) {
        if (*it == event) {
            *pos = it;
            return true;
        }
    }
    return false;
}

// Unlinks the head entry alone, not the whole list, and frees nothing: the event must have gone
// through DeleteMessage before, or it would leak. Both lists lose one entry, so their lengths stay
// equal.
void CKuvSiplib_Callback::RemoveCallbackList() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_callbackList.empty()) return;
    m_callbackList.pop_front();
    if (!m_callbackListBkp.empty()) m_callbackListBkp.pop_front();
}

void CKuvSiplib_Callback::RemoveCallbackControlPosition(Position pos) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (pos == m_callbackList.end()) return;
    m_callbackList.erase(pos);
    // The front entry goes whatever pos is, which keeps the lengths equal; both lists lose the
    // same event when pos is the head, as in RepairCallback.
    if (!m_callbackListBkp.empty()) m_callbackListBkp.pop_front();
}

// Frees the head event but leaves a null entry in its place, so the queue's length is unchanged
// until RemoveCallbackList. The release itself runs outside the lock.
void CKuvSiplib_Callback::DeleteMessage() {
    _SSipCallbackControl* head = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_callbackList.empty()) return;
        head = m_callbackList.front();
        m_callbackList.front() = nullptr;  // freed below, unlinked by RemoveCallbackList
    }
    ReleaseEvent(head);
}

void CKuvSiplib_Callback::DeleteMessage(Position pos) {
    _SSipCallbackControl* event = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (pos == m_callbackList.end()) return;
        event = *pos;
        *pos = nullptr;
    }
    ReleaseEvent(event);
}

// The order is fixed: unlinking first would lose the pointer, and DeleteMessage would then free
// the next event. The lock is released between the steps; a push may come in there, as it adds at
// the back, but a second consumer may not.
void CKuvSiplib_Callback::ConsumeHead() {
    DeleteMessage();
    RemoveCallbackList();
}

void CKuvSiplib_Callback::DropHead() {
    ConsumeHead();
}

// Removes the run of events at the head that belong to this pair of handles and stops at the first
// one that does not. With A, A, B, A queued and A's handles given, the first two go, while B and
// the last A stay.
void CKuvSiplib_Callback::RepairCallback(unsigned long hSip, unsigned long hSession) {
    int bound = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        bound = static_cast<int>(m_callbackListBkp.size());
    }
    for (int i = 0; i < bound; ++i) {
        _SSipCallbackControl* head = GetPCallbackControl();
        if (head == nullptr) return;
        unsigned int code = head->uCode;
        // Covers the codes 1026 to 1041, 1045 and 1047. SIPCB_INCOMING (1025) and SIPCB_MESSAGE
        // (1046) stop the removal even when their handles match.
        bool sessionEvent = (code >= SIPCB_PROV && code <= SIPCB_OPTIONS) ||
                            code == SIPCB_RESPOND_REGISTER || code == SIPCB_RESPOND_MESSAGE;
        unsigned long eventSip = 0;
        unsigned long eventSession = 0;
        if (!sessionEvent || !EventHandles(head, &eventSip, &eventSession) || eventSip != hSip ||
            eventSession != hSession) {
            return;
        }
        DeleteMessage(GetHeadPositionCallbackControl());
        RemoveCallbackControlPosition(GetHeadPositionCallbackControl());
    }
}
