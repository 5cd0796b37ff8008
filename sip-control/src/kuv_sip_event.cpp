// The poster: one heap record per report, posted as WM_NOTIFY.
#include "sip-control/kuv_sip_event.h"

#include <new>

#include "sip-control/kuv_sip_notify.h"
#include "win/window.h"

namespace {

// The steps every poster takes: no record for a window that is gone; a record
// that cannot be posted is freed again without touching its control, whose
// reference then stays with the control library.
template <class Record, class... Args>
int PostRecord(HWND hWnd, UINT idCtrl, Args... args) {
    // Checked first so that a window already gone costs no allocation. It can still go before the
    // post, so the result of PostMessage is tested as well.
    if (!IsWindow(hWnd)) {
        return 0;
    }
    Record* record = nullptr;
    // A failed allocation or a throwing constructor becomes 0, so no exception reaches the control
    // library. In both cases new leaves no memory behind to delete.
    try {
        record = new Record(hWnd, idCtrl, args...);
    } catch (...) {
        return 0;
    }
    // lParam carries the address of hdr, not of the record: the record has virtual functions, so
    // the two can differ and the receiver must go back through FromHeader.
    if (!PostMessage(hWnd, WM_NOTIFY, idCtrl, record->NotifyParam())) {
        delete record;
        return 0;
    }
    // The window's thread may already have handled and deleted the record, so it must not be
    // touched after a successful post.
    return 1;
}

}  // namespace

CKuvSipEvent::CKuvSipEvent(HWND hWnd, UINT idCtrl) : m_hWnd(hWnd), m_idCtrl(idCtrl) {}

CKuvSipEvent::~CKuvSipEvent() = default;

int CKuvSipEvent::RegisterNotify(int result) {
    return PostRecord<KUV_RegisterMsg>(m_hWnd, m_idCtrl, result);
}

int CKuvSipEvent::UnregisterNotify(int result) {
    return PostRecord<KUV_UnregisterMsg>(m_hWnd, m_idCtrl, result);
}

int CKuvSipEvent::CallNotify(CKuvCall* call) {
    return PostRecord<KUV_CallMsg>(m_hWnd, m_idCtrl, call);
}

int CKuvSipEvent::AnswerNotify(CKuvCall* call, int result) {
    return PostRecord<KUV_AnserMsg>(m_hWnd, m_idCtrl, call, result);
}

int CKuvSipEvent::TransferNotify(CKuvCall* call, int result) {
    return PostRecord<KUV_TransferMsg>(m_hWnd, m_idCtrl, call, result);
}

int CKuvSipEvent::CallEndNotify(CKuvCall* call, int result) {
    return PostRecord<KUV_CallEndMsg>(m_hWnd, m_idCtrl, call, result);
}

int CKuvSipEvent::HoldNotify(CKuvCall* call, int result) {
    return PostRecord<KUV_HoldMsg>(m_hWnd, m_idCtrl, call, result);
}

int CKuvSipEvent::UnholdNotify(CKuvCall* call, CKuvCall* otherCall, int kind, int result) {
    // kind and result are both int, so swapping them would compile: a call resumed with success is
    // kind 2, result 1, and would arrive as replaced (1) and rejected (2).
    return PostRecord<KUV_UnholdMsg>(m_hWnd, m_idCtrl, call, otherCall, kind, result);
}

int CKuvSipEvent::IMReceiveNotify(CKuvIM* im, const char* receiveText) {
    return PostRecord<KUV_IMReceiveMsg>(m_hWnd, m_idCtrl, im, receiveText);
}

// Virtual, unlike the other posters, so a derived poster can take over this report;
// CKuvSip::IMSendNotify calls through the pointer and reaches the override.
int CKuvSipEvent::IMSendNotify(CKuvIM* im, int result) {
    return PostRecord<KUV_IMSendMsg>(m_hWnd, m_idCtrl, im, result);
}

int CKuvSipEvent::PresenceAddNotify(CKuvPresence* presence, int result) {
    return PostRecord<KUV_AddPresenceMsg>(m_hWnd, m_idCtrl, presence, result);
}

int CKuvSipEvent::PresenceDeleteNotify(CKuvPresence* presence, int result) {
    return PostRecord<KUV_DeletePresenceMsg>(m_hWnd, m_idCtrl, presence, result);
}

int CKuvSipEvent::PresenceSetNotify(CKuvPresence* presence, int result) {
    return PostRecord<KUV_SetPresenceMsg>(m_hWnd, m_idCtrl, presence, result);
}

int CKuvSipEvent::PresenceChangeNotify(CKuvPresence* presence, int result) {
    return PostRecord<KUV_ChangePresenceMsg>(m_hWnd, m_idCtrl, presence, result);
}
