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

// Passes the record whose header the routing gave to the state's handler, which also
// names the record's type; without a state the record reaches nobody.
template <typename Record>
void PassToState(CKuvStateBase* state, void (IKuvEvent::*handler)(Record*), NMHDR* header) {
    if (state != nullptr) {
        (state->*handler)(RecordOf<Record>(header));
    }
}

// The state's handler of each answer result; any other result reaches no state.
struct AnswerRoute {
    int result;
    void (IKuvEvent::*handler)(KUV_AnserMsg*);
};
constexpr AnswerRoute kAnswerRoutes[] = {
    {KUV_RESULT_SUCCESS, &IKuvEvent::CallAnswerd}, {KUV_RESULT_REJECTED, &IKuvEvent::CallRejected},
    {KUV_RESULT_BUSY, &IKuvEvent::CallBusy},       {KUV_RESULT_NOTFOUND, &IKuvEvent::CallNotFound},
    {KUV_RESULT_FAILED, &IKuvEvent::CallNG},
};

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

// A log-on's failed registration and a completed unregistration clear the stored
// credentials before the state sees the record. A registration lost once the line is
// logged on keeps them: the SIP control registers again by itself, and the line acts
// with them again then.
void CKuvStateMgr::OnRegisterd(NMHDR* pNotifyStruct, LRESULT*) {
    if (ResultOf(RecordOf<KUV_RegisterMsg>(pNotifyStruct)) == KUV_RESULT_FAILED &&
        (m_pState == nullptr || !m_pState->Isloggedin())) {
        ClearCredentials();
    }
    PassToState(m_pState, &IKuvEvent::Registerd, pNotifyStruct);
}

void CKuvStateMgr::OnUnregisterd(NMHDR* pNotifyStruct, LRESULT*) {
    if (ResultOf(RecordOf<KUV_UnregisterMsg>(pNotifyStruct)) == KUV_RESULT_SUCCESS) {
        ClearCredentials();
    }
    PassToState(m_pState, &IKuvEvent::Unregisterd, pNotifyStruct);
}

void CKuvStateMgr::OnReceived(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::Received, pNotifyStruct);
}

void CKuvStateMgr::OnAnswerd(NMHDR* pNotifyStruct, LRESULT*) {
    const int result = ResultOf(RecordOf<KUV_AnserMsg>(pNotifyStruct));
    for (const AnswerRoute& route : kAnswerRoutes) {
        if (route.result == result) {
            PassToState(m_pState, route.handler, pNotifyStruct);
            break;
        }
    }
}

void CKuvStateMgr::OnTransferred(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::Transferd, pNotifyStruct);
}

void CKuvStateMgr::OnDisconnected(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::Disconnected, pNotifyStruct);
}

void CKuvStateMgr::OnHolded(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::Holded, pNotifyStruct);
}

// The other call of a kind-1 record brings its making's reference and the record does
// not release it: when no state takes it over, it is released here.
void CKuvStateMgr::OnUnholded(NMHDR* pNotifyStruct, LRESULT*) {
    auto* msg = RecordOf<KUV_UnholdMsg>(pNotifyStruct);
    m_pUnholdOtherCall = KindOf(msg) == KUV_UNHOLD_REPLACED ? OtherCallOf(msg) : nullptr;
    PassToState(m_pState, &IKuvEvent::Unholded, pNotifyStruct);
    if (CKuvCall* left = TakeUnholdOtherCall(); left != nullptr) {
        ReleaseCall(left);
    }
}

void CKuvStateMgr::OnIMReceived(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::IMReceived, pNotifyStruct);
}

void CKuvStateMgr::OnIMSended(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::IMSended, pNotifyStruct);
}

void CKuvStateMgr::OnPresenceSet(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::PresenceSet, pNotifyStruct);
}

void CKuvStateMgr::OnPresenceChanged(NMHDR* pNotifyStruct, LRESULT*) {
    PassToState(m_pState, &IKuvEvent::PresenceChenged, pNotifyStruct);
}
