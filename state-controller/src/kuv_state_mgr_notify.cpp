// The controller's notification map: each SIP notification goes to the current
// state's handler. The record stays with the window that routes it, which releases
// what is left in it and deletes it afterwards.
#include "kuv_state_base.h"
#include "sip-control/kuv_sip.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_state_mgr.h"

using kuv_state::KindOf;
using kuv_state::OtherCallOf;
using kuv_state::RecordOf;
using kuv_state::ResultOf;

namespace {
constexpr UINT kNotifyId = 1000;
}  // namespace

BEGIN_MESSAGE_MAP(CKuvStateMgr, CCmdTarget)
ON_NOTIFY(-1001, kNotifyId, OnRegisterd)
ON_NOTIFY(-1014, kNotifyId, OnUnregisterd)
ON_NOTIFY(-1002, kNotifyId, OnReceived)
ON_NOTIFY(-1003, kNotifyId, OnAnswerd)
ON_NOTIFY(-1004, kNotifyId, OnTransferred)
ON_NOTIFY(-1005, kNotifyId, OnDisconnected)
ON_NOTIFY(-1006, kNotifyId, OnHolded)
ON_NOTIFY(-1007, kNotifyId, OnUnholded)
ON_NOTIFY(-1008, kNotifyId, OnIMReceived)
ON_NOTIFY(-1009, kNotifyId, OnIMSended)
ON_NOTIFY(-1012, kNotifyId, OnPresenceSet)
ON_NOTIFY(-1013, kNotifyId, OnPresenceChanged)
END_MESSAGE_MAP()

// A failed registration and a completed unregistration clear the stored credentials
// before the state sees the record.
void CKuvStateMgr::OnRegisterd(NMHDR* pNotifyStruct, LRESULT*) {
    auto* msg = RecordOf<KUV_RegisterMsg>(pNotifyStruct);
    if (ResultOf(msg) == KUV_RESULT_FAILED) {
        ClearCredentials();
    }
    if (m_pState != nullptr) {
        m_pState->Registerd(msg);
    }
}

void CKuvStateMgr::OnUnregisterd(NMHDR* pNotifyStruct, LRESULT*) {
    auto* msg = RecordOf<KUV_UnregisterMsg>(pNotifyStruct);
    if (ResultOf(msg) == KUV_RESULT_SUCCESS) {
        ClearCredentials();
    }
    if (m_pState != nullptr) {
        m_pState->Unregisterd(msg);
    }
}

void CKuvStateMgr::OnReceived(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->Received(RecordOf<KUV_CallMsg>(pNotifyStruct));
    }
}

void CKuvStateMgr::OnAnswerd(NMHDR* pNotifyStruct, LRESULT*) {
    auto* msg = RecordOf<KUV_AnserMsg>(pNotifyStruct);
    if (m_pState == nullptr) {
        return;
    }
    switch (ResultOf(msg)) {
        case KUV_RESULT_SUCCESS:
            m_pState->CallAnswerd(msg);
            break;
        case KUV_RESULT_REJECTED:
            m_pState->CallRejected(msg);
            break;
        case KUV_RESULT_BUSY:
            m_pState->CallBusy(msg);
            break;
        case KUV_RESULT_NOTFOUND:
            m_pState->CallNotFound(msg);
            break;
        case KUV_RESULT_FAILED:
            m_pState->CallNG(msg);
            break;
        default:
            break;
    }
}

void CKuvStateMgr::OnTransferred(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->Transferd(RecordOf<KUV_TransferMsg>(pNotifyStruct));
    }
}

void CKuvStateMgr::OnDisconnected(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->Disconnected(RecordOf<KUV_CallEndMsg>(pNotifyStruct));
    }
}

void CKuvStateMgr::OnHolded(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->Holded(RecordOf<KUV_HoldMsg>(pNotifyStruct));
    }
}

// The other call of a kind-1 record brings its making's reference and the record does
// not release it: when no state takes it over, it is released here.
void CKuvStateMgr::OnUnholded(NMHDR* pNotifyStruct, LRESULT*) {
    auto* msg = RecordOf<KUV_UnholdMsg>(pNotifyStruct);
    m_pUnholdOtherCall = KindOf(msg) == KUV_UNHOLD_REPLACED ? OtherCallOf(msg) : nullptr;
    if (m_pState != nullptr) {
        m_pState->Unholded(msg);
    }
    if (CKuvCall* left = TakeUnholdOtherCall(); left != nullptr) {
        ReleaseCall(left);
    }
}

void CKuvStateMgr::OnIMReceived(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->IMReceived(RecordOf<KUV_IMReceiveMsg>(pNotifyStruct));
    }
}

void CKuvStateMgr::OnIMSended(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->IMSended(RecordOf<KUV_IMSendMsg>(pNotifyStruct));
    }
}

void CKuvStateMgr::OnPresenceSet(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->PresenceSet(RecordOf<KUV_SetPresenceMsg>(pNotifyStruct));
    }
}

void CKuvStateMgr::OnPresenceChanged(NMHDR* pNotifyStruct, LRESULT*) {
    if (m_pState != nullptr) {
        m_pState->PresenceChenged(RecordOf<KUV_ChangePresenceMsg>(pNotifyStruct));
    }
}
