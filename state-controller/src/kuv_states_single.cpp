#include "kuv_states_single.h"

#include "kuv_states_holding.h"
#include "sip-control/kuv_log.h"
#include "sip-control/kuv_sip.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_state_mgr.h"
#include "state-controller/kuv_ui_notify.h"

using kuv_state::ResultOf;

namespace {
constexpr int kAnswerAccept = 1;
constexpr int kAnswerDecline = 2;
constexpr int kSendType = 3;
}  // namespace

// ---- 13, not initialised ---------------------------------------------------

CKuvStateNone::CKuvStateNone(CKuvStateMgr* mgr) : CKuvStateBase(mgr) {
    m_nStateId = 13;
}

bool CKuvStateNone::Init(const char* sipUri, const char* name, const char* password,
                         const char* id) {
    CKuvLogI log("CKuvStateNone::Init");
    if (!IsValid()) {
        return false;
    }
    CKuvSip* sip = GetSipControl();
    if (sip->InitSipControl(GetEventControl()) == 0) {
        return false;
    }
    if (sip->RegisterUser(id, password, sipUri, name) == 0) {
        // Not left initialised: the next Init starts the control afresh.
        sip->EndSipControl();
        return false;
    }
    SetState(new CKuvStateInitializing(GetStateMgr()));
    return true;
}

bool CKuvStateNone::Exit() {
    GetSipControl()->EndSipControl();
    return true;
}

// The control is not running here: nobody answers the call, but its making's
// reference is released.
void CKuvStateNone::Received(KUV_CallMsg* msg) {
    RefuseOfferedCall(msg, false);
}
void CKuvStateNone::IMReceived(KUV_IMReceiveMsg* msg) {
    DropReceivedMessage(msg);
}
void CKuvStateNone::IMSended(KUV_IMSendMsg* msg) {
    DropSendResult(msg);
}

// ---- 1, initialising --------------------------------------------------------

CKuvStateInitializing::CKuvStateInitializing(CKuvStateMgr* mgr) : CKuvStateBase(mgr) {
    m_nStateId = 1;
}

bool CKuvStateInitializing::Exit() {
    CKuvStateMgr* mgr = GetStateMgr();
    GetSipControl()->EndSipControl();
    SetState(new CKuvStateNone(mgr));
    return true;
}

bool CKuvStateInitializing::ToWait() {
    Exit();
    return false;
}

void CKuvStateInitializing::Registerd(KUV_RegisterMsg* msg) {
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Registerd>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

void CKuvStateInitializing::Unregisterd(KUV_UnregisterMsg* msg) {
    PostBuiltFrom<KUVUI_Unregisterd>(msg);
}

// Registering: the call is answered busy and its making's reference released; the
// line does not change.
void CKuvStateInitializing::Received(KUV_CallMsg* msg) {
    RefuseOfferedCall(msg, true);
}
void CKuvStateInitializing::IMReceived(KUV_IMReceiveMsg* msg) {
    DropReceivedMessage(msg);
}
void CKuvStateInitializing::IMSended(KUV_IMSendMsg* msg) {
    DropSendResult(msg);
}

// ---- 2, waiting --------------------------------------------------------------

CKuvStateWaiting::CKuvStateWaiting(CKuvStateMgr* mgr) : CKuvStateBase(mgr) {
    m_nStateId = 2;
}

// The line can act once a log-on stored its credentials (the display name may well
// be empty).
bool CKuvStateWaiting::IsValid() {
    return CKuvStateBase::IsValid() && GetStateMgr()->HasStoredCredentials();
}

bool CKuvStateWaiting::Call(const char* toSipUri, const char* toName, int sendType) {
    CKuvLogI log("CKuvStateWaiting::Call");
    if (!IsValid()) {
        return false;
    }
    CKuvCall* call = GetSipControl()->CreateKuvCall(0);
    if (call == nullptr) {
        return false;
    }
    if (call->Call(GetUserSipURi(), GetUserNameA(), toSipUri, toName, sendType) == 0) {
        ReleaseCall(call);
        return false;
    }
    SetState(new CKuvStateCalling(GetStateMgr(), call));
    return true;
}

bool CKuvStateWaiting::DeleteUser() {
    if (!IsValid() || GetSipControl()->DeleteUser() == 0) {
        return false;
    }
    SetState(new CKuvStateInitializing(GetStateMgr()));
    return true;
}

bool CKuvStateWaiting::MoveCallAfterState(UINT command) {
    if (!IsValid()) {
        return false;
    }
    SetState(new CKuvStateOperating(GetStateMgr(), nullptr, command));
    return true;
}

bool CKuvStateWaiting::Exit() {
    CKuvStateMgr* mgr = GetStateMgr();
    GetSipControl()->EndSipControl();
    SetState(new CKuvStateNone(mgr));
    return true;
}

void CKuvStateWaiting::Received(KUV_CallMsg* msg) {
    SetState(new CKuvStateReceiving(GetStateMgr(), msg));
}

// ---- 3, calling --------------------------------------------------------------

CKuvStateCalling::CKuvStateCalling(CKuvStateMgr* mgr, CKuvCall* call) : CKuvStateBase(mgr) {
    m_nStateId = 3;
    m_pCall = call;
}

bool CKuvStateCalling::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

bool CKuvStateCalling::CallCancel() {
    return IsValid() && m_pCall->CallCancel() != 0;
}

bool CKuvStateCalling::MoveCallAfterState(UINT command) {
    if (!IsValid()) {
        return false;
    }
    SetState(new CKuvStateOperating(GetStateMgr(), MoveCallControl(), command));
    return true;
}

void CKuvStateCalling::CallAnswerd(KUV_AnserMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
}

void CKuvStateCalling::AnswerFailed(KUV_AnserMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    SetState(new CKuvStateOperating(GetStateMgr(), MoveCallControl(), 0));
}

void CKuvStateCalling::CallNG(KUV_AnserMsg* msg) {
    if (IsSameCall(m_pCall, msg->GetControl())) {
        PostBuiltFrom<KUVUI_Answerd>(msg);
    }
}

void CKuvStateCalling::Disconnected(KUV_CallEndMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Disconnected>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- 4, receiving ------------------------------------------------------------

// The state keeps the offered call with the making's reference; the posted record
// takes the notification's.
CKuvStateReceiving::CKuvStateReceiving(CKuvStateMgr* mgr, KUV_CallMsg* msg) : CKuvStateBase(mgr) {
    m_nStateId = 4;
    m_pCall = msg->GetControl();
    PostBuiltFrom<KUVUI_Received>(msg);
}

bool CKuvStateReceiving::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

bool CKuvStateReceiving::Answer() {
    return IsValid() && m_pCall->CallAnswer(kAnswerAccept, kSendType) != 0;
}

bool CKuvStateReceiving::Reject(int) {
    return IsValid() && m_pCall->CallAnswer(kAnswerDecline, kSendType) != 0;
}

void CKuvStateReceiving::CallAnswerd(KUV_AnserMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
}

void CKuvStateReceiving::CallNG(KUV_AnserMsg* msg) {
    if (IsSameCall(m_pCall, msg->GetControl())) {
        PostBuiltFrom<KUVUI_Answerd>(msg);
    }
}

void CKuvStateReceiving::Disconnected(KUV_CallEndMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Disconnected>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- 5, connected ------------------------------------------------------------

CKuvStateConnected::CKuvStateConnected(CKuvStateMgr* mgr, CKuvCall* call) : CKuvStateBase(mgr) {
    m_nStateId = 5;
    m_pCall = call;
}

bool CKuvStateConnected::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

// A hold the call refuses still leaves the line held, as when the peer holds it.
bool CKuvStateConnected::Hold() {
    if (!IsValid()) {
        return false;
    }
    CKuvStateMgr* mgr = GetStateMgr();
    if (m_pCall->Hold() != 0) {
        SetState(new CKuvStateWaitingWithHolding(mgr, MoveCallControl()));
    } else {
        SetState(new CKuvStateHolded(mgr, MoveCallControl()));
    }
    return true;
}

bool CKuvStateConnected::Disconnect() {
    return IsValid() && m_pCall->CallEnd() != 0;
}

bool CKuvStateConnected::SendDTMF(int keyno) {
    return IsValid() && m_pCall->SendDTMF(keyno) != 0;
}

void CKuvStateConnected::Holded(KUV_HoldMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Holded>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateHolded(GetStateMgr(), MoveCallControl()));
    }
}

void CKuvStateConnected::Disconnected(KUV_CallEndMsg* msg) {
    if (!IsSameCall(m_pCall, msg->GetControl())) {
        return;
    }
    const int result = ResultOf(msg);
    PostBuiltFrom<KUVUI_Disconnected>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- 9, operating ------------------------------------------------------------

CKuvStateOperating::CKuvStateOperating(CKuvStateMgr* mgr, CKuvCall* call, UINT afterCommand)
    : CKuvStateBase(mgr) {
    m_nStateId = 9;
    m_nAfterCommand = afterCommand;
    m_pCall = call;
}

bool CKuvStateOperating::UserActionCancel() {
    SetState(new CKuvStateWaiting(GetStateMgr()));
    return true;
}

bool CKuvStateOperating::MoveCallAfterState(UINT command) {
    SetState(new CKuvStateOperating(GetStateMgr(), MoveCallControl(), command));
    return true;
}

void CKuvStateOperating::Disconnected(KUV_CallEndMsg* msg) {
    if (IsSameCall(m_pCall, msg->GetControl())) {
        PostBuiltFrom<KUVUI_Disconnected>(msg);
    }
}
