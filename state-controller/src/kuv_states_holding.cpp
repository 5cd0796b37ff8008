#include "kuv_states_holding.h"

#include "kuv_states_single.h"
#include "sip-control/kuv_sip.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_state_mgr.h"
#include "state-controller/kuv_ui_notify.h"

using kuv_state::KindOf;
using kuv_state::ResultOf;

// ---- 6, waiting with holding -------------------------------------------------

CKuvStateWaitingWithHolding::CKuvStateWaitingWithHolding(CKuvStateMgr* mgr, CKuvCall* call)
    : CKuvStateBase(mgr) {
    m_nStateId = 6;
    m_pCall = call;
}

bool CKuvStateWaitingWithHolding::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

bool CKuvStateWaitingWithHolding::Disconnect() {
    return IsValid() && m_pCall->CallEnd() != 0;
}

void CKuvStateWaitingWithHolding::Holded(KUV_HoldMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Holded>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateHolding(GetStateMgr(), MoveCallControl()));
    } else if (result == KUV_RESULT_FAILED) {
        SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
    }
}

void CKuvStateWaitingWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Disconnected>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- 7, holding ----------------------------------------------------------------

CKuvStateHolding::CKuvStateHolding(CKuvStateMgr* mgr, CKuvCall* call) : CKuvStateBase(mgr) {
    m_nStateId = 7;
    m_pCall = call;
}

bool CKuvStateHolding::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

bool CKuvStateHolding::Call(const char* toSipUri, const char* toName, int sendType) {
    if (!IsValid()) {
        return false;
    }
    CKuvCall* second = GetSipControl()->CreateKuvCall(0);
    if (second == nullptr) {
        return false;
    }
    if (second->Call(GetUserSipURi(), GetUserNameA(), toSipUri, toName, sendType) == 0) {
        ReleaseCall(second);
        return false;
    }
    SetState(new CKuvStateCallingWithHolding(GetStateMgr(), MoveCallControl(), second));
    return true;
}

bool CKuvStateHolding::Unhold() {
    return IsValid() && m_pCall->Unhold() != 0;
}

bool CKuvStateHolding::Disconnect() {
    return IsValid() && m_pCall->CallEnd() != 0;
}

bool CKuvStateHolding::MoveCallAfterState(UINT command) {
    if (!IsValid()) {
        return false;
    }
    SetState(new CKuvStateOperatingWithHolding(GetStateMgr(), MoveCallControl(), nullptr, command));
    return true;
}

void CKuvStateHolding::Unholded(KUV_UnholdMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    const int kind = KindOf(msg);
    PostBuiltFrom<KUVUI_Unholded>(msg);
    if (result == KUV_RESULT_SUCCESS && kind == KUV_UNHOLD_RESUMED) {
        SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
    }
}

void CKuvStateHolding::Disconnected(KUV_CallEndMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Disconnected>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- 8, held -------------------------------------------------------------------

CKuvStateHolded::CKuvStateHolded(CKuvStateMgr* mgr, CKuvCall* call) : CKuvStateBase(mgr) {
    m_nStateId = 8;
    m_pCall = call;
}

bool CKuvStateHolded::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

bool CKuvStateHolded::Disconnect() {
    return IsValid() && m_pCall->CallEnd() != 0;
}

// Kind 1: the call was replaced by the other call (the end of a transfer), which
// comes with its making's reference; this state's own call goes with the state.
void CKuvStateHolded::Unholded(KUV_UnholdMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    const int kind = KindOf(msg);
    PostBuiltFrom<KUVUI_Unholded>(msg);
    if (result != KUV_RESULT_SUCCESS) {
        return;
    }
    if (kind == KUV_UNHOLD_RESUMED) {
        SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
    } else if (kind == KUV_UNHOLD_REPLACED) {
        CKuvCall* other = GetStateMgr()->TakeUnholdOtherCall();
        if (other != nullptr) {
            SetState(new CKuvStateConnected(GetStateMgr(), other));
        }
    }
}

void CKuvStateHolded::Disconnected(KUV_CallEndMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Disconnected>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- states with a second call -------------------------------------------------

CKuvStateWithSecondCall::CKuvStateWithSecondCall(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                 CKuvCall* secondCall)
    : CKuvStateBase(mgr), m_pSecondCall(secondCall) {
    m_pCall = heldCall;
}

CKuvStateWithSecondCall::~CKuvStateWithSecondCall() {
    if (m_pSecondCall != nullptr) {
        ReleaseCall(m_pSecondCall);
        m_pSecondCall = nullptr;
    }
}

CKuvCall* CKuvStateWithSecondCall::MoveSecondCall() {
    CKuvCall* call = m_pSecondCall;
    m_pSecondCall = nullptr;
    return call;
}

// ---- 10, calling with holding ------------------------------------------------------

CKuvStateCallingWithHolding::CKuvStateCallingWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                         CKuvCall* secondCall)
    : CKuvStateWithSecondCall(mgr, heldCall, secondCall) {
    m_nStateId = 10;
}

bool CKuvStateCallingWithHolding::CallCancel() {
    return m_pSecondCall != nullptr && m_pSecondCall->CallCancel() != 0;
}

bool CKuvStateCallingWithHolding::MoveCallAfterState(UINT command) {
    CKuvStateMgr* mgr = GetStateMgr();
    CKuvCall* held = MoveCallControl();
    CKuvCall* second = MoveSecondCall();
    SetState(new CKuvStateOperatingWithHolding(mgr, held, second, command));
    return true;
}

void CKuvStateCallingWithHolding::Unholded(KUV_UnholdMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Unholded>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        m_bResumed = true;
    }
}

void CKuvStateCallingWithHolding::CallAnswerd(KUV_AnserMsg* msg) {
    if (!IsSameCall(m_pSecondCall, msg->GetControl())) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    CKuvStateMgr* mgr = GetStateMgr();
    CKuvCall* held = MoveCallControl();
    CKuvCall* second = MoveSecondCall();
    SetState(new CKuvStateConnectedWithHolding(mgr, held, second));
}

void CKuvStateCallingWithHolding::AnswerFailed(KUV_AnserMsg* msg) {
    if (!IsSameCall(m_pSecondCall, msg->GetControl())) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    CKuvStateMgr* mgr = GetStateMgr();
    CKuvCall* held = MoveCallControl();
    CKuvCall* second = MoveSecondCall();
    SetState(new CKuvStateOperatingWithHolding(mgr, held, second, 0));
}

void CKuvStateCallingWithHolding::CallNG(KUV_AnserMsg* msg) {
    if (IsSameCall(m_pSecondCall, msg->GetControl())) {
        PostBuiltFrom<KUVUI_Answerd>(msg);
    }
}

void CKuvStateCallingWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    CKuvCall* ended = msg->GetControl();
    const int result = ResultOf(msg);
    CKuvStateMgr* mgr = GetStateMgr();
    if (IsSameCall(m_pSecondCall, ended)) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
        if (result != KUV_RESULT_SUCCESS) {
            return;
        }
        if (m_bResumed) {
            SetState(new CKuvStateConnected(mgr, MoveCallControl()));
        } else {
            auto* holding = new CKuvStateHolding(mgr, MoveCallControl());
            SetState(holding);
            holding->Unhold();
        }
    } else if (IsSameCall(m_pCall, ended)) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
        if (result == KUV_RESULT_SUCCESS) {
            SetState(new CKuvStateCalling(mgr, MoveSecondCall()));
        }
    }
}

// ---- 11, connected with holding ----------------------------------------------------

CKuvStateConnectedWithHolding::CKuvStateConnectedWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                             CKuvCall* secondCall)
    : CKuvStateWithSecondCall(mgr, heldCall, secondCall) {
    m_nStateId = 11;
}

bool CKuvStateConnectedWithHolding::SendDTMF(int keyno) {
    return m_pSecondCall != nullptr && m_pSecondCall->SendDTMF(keyno) != 0;
}

// Attended transfer: the held call's peer is handed to the second call's peer.
bool CKuvStateConnectedWithHolding::Transfer() {
    return m_pCall != nullptr && m_pSecondCall != nullptr && m_pCall->Transfer(m_pSecondCall) != 0;
}

void CKuvStateConnectedWithHolding::Transferd(KUV_TransferMsg* msg) {
    if (!IsSameCall(m_pSecondCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Transferd>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

void CKuvStateConnectedWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    CKuvCall* ended = msg->GetControl();
    const int result = ResultOf(msg);
    CKuvStateMgr* mgr = GetStateMgr();
    if (IsSameCall(m_pSecondCall, ended)) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
        if (result == KUV_RESULT_SUCCESS) {
            auto* holding = new CKuvStateHolding(mgr, MoveCallControl());
            SetState(holding);
            holding->Unhold();
        }
    } else if (IsSameCall(m_pCall, ended)) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
        if (result == KUV_RESULT_SUCCESS) {
            SetState(new CKuvStateConnected(mgr, MoveSecondCall()));
        }
    }
}

// ---- 12, operating with holding -----------------------------------------------------

CKuvStateOperatingWithHolding::CKuvStateOperatingWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                             CKuvCall* secondCall,
                                                             UINT afterCommand)
    : CKuvStateWithSecondCall(mgr, heldCall, secondCall) {
    m_nStateId = 12;
    m_nAfterCommand = afterCommand;
}

bool CKuvStateOperatingWithHolding::Unhold() {
    return m_pCall != nullptr && m_pCall->Unhold() != 0;
}

// Back to holding, and the held call is resumed at once; a second call goes with
// this state.
bool CKuvStateOperatingWithHolding::UserActionCancel() {
    auto* holding = new CKuvStateHolding(GetStateMgr(), MoveCallControl());
    SetState(holding);
    holding->Unhold();
    return true;
}

bool CKuvStateOperatingWithHolding::MoveCallAfterState(UINT command) {
    CKuvStateMgr* mgr = GetStateMgr();
    CKuvCall* held = MoveCallControl();
    CKuvCall* second = MoveSecondCall();
    SetState(new CKuvStateOperatingWithHolding(mgr, held, second, command));
    return true;
}

void CKuvStateOperatingWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    CKuvCall* ended = msg->GetControl();
    const int result = ResultOf(msg);
    if (IsSameCall(m_pCall, ended)) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
        if (result == KUV_RESULT_SUCCESS) {
            const UINT command = m_nAfterCommand;
            SetState(new CKuvStateOperating(GetStateMgr(), MoveSecondCall(), command));
        }
    } else if (IsSameCall(m_pSecondCall, ended)) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
    }
}
