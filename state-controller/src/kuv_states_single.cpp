#include "kuv_states_single.h"

#include "kuv_states_holding.h"
#include "sip-control/kuv_log.h"
#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_state_mgr.h"
#include "state-controller/kuv_ui_notify.h"

namespace {
constexpr int kAnswerAccept = 1;
constexpr int kAnswerDecline = 2;
constexpr int kSendType = 3;
}  // namespace

// ---- 13, not initialised ---------------------------------------------------

CKuvStateNone::CKuvStateNone(CKuvStateMgr* mgr) : CKuvStateBase(mgr, 13) {}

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

// ---- 1, initialising --------------------------------------------------------

CKuvStateInitializing::CKuvStateInitializing(CKuvStateMgr* mgr) : CKuvStateBase(mgr, 1) {}

bool CKuvStateInitializing::ToWait() {
    Exit();
    return false;
}

void CKuvStateInitializing::Registerd(KUV_RegisterMsg* msg) {
    if (PostAndGetResult<KUVUI_Registerd>(msg) == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// ---- 2, waiting --------------------------------------------------------------

CKuvStateWaiting::CKuvStateWaiting(CKuvStateMgr* mgr) : CKuvStateBase(mgr, 2) {}

// The line can act once a log-on stored its credentials (the display name may well
// be empty).
bool CKuvStateWaiting::IsValid() {
    return CKuvStateBase::IsValid() && GetStateMgr()->HasStoredCredentials();
}

// The registration was lost (the SIP control reports it once and registers again by
// itself): the line shows that it is registering until that succeeds, which the
// initialising state reports and which brings the line back here. No record goes to
// the client: its answer to a failed log-on would end the SIP control.
void CKuvStateWaiting::Registerd(KUV_RegisterMsg* msg) {
    if (kuv_state::ResultOf(msg) == KUV_RESULT_FAILED) {
        SetState(new CKuvStateInitializing(GetStateMgr()));
    }
}

bool CKuvStateWaiting::Call(const char* toSipUri, const char* toName, int sendType) {
    CKuvLogI log("CKuvStateWaiting::Call");
    if (!IsValid()) {
        return false;
    }
    CKuvCall* call = PlaceCall(toSipUri, toName, sendType);
    if (call == nullptr) {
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

void CKuvStateWaiting::Received(KUV_CallMsg* msg) {
    SetState(new CKuvStateReceiving(GetStateMgr(), msg));
}

// ---- 3, calling --------------------------------------------------------------

CKuvStateCalling::CKuvStateCalling(CKuvStateMgr* mgr, CKuvCall* call)
    : CKuvStateWithCall(mgr, 3, call) {}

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

// Rejected, busy or not found: the client takes over with the call.
void CKuvStateCalling::AnswerFailed(KUV_AnserMsg* msg) {
    if (!IsOwnCall(msg)) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    SetState(new CKuvStateOperating(GetStateMgr(), MoveCallControl(), 0));
}

// ---- 4, receiving ------------------------------------------------------------

// The state keeps the offered call with the making's reference; the posted record
// takes the notification's.
CKuvStateReceiving::CKuvStateReceiving(CKuvStateMgr* mgr, KUV_CallMsg* msg)
    : CKuvStateWithCall(mgr, 4, msg->GetControl()) {
    PostBuiltFrom<KUVUI_Received>(msg);
}

bool CKuvStateReceiving::Answer() {
    return IsValid() && m_pCall->CallAnswer(kAnswerAccept, kSendType) != 0;
}

bool CKuvStateReceiving::Reject(int) {
    return IsValid() && m_pCall->CallAnswer(kAnswerDecline, kSendType) != 0;
}

// ---- 5, connected ------------------------------------------------------------

CKuvStateConnected::CKuvStateConnected(CKuvStateMgr* mgr, CKuvCall* call)
    : CKuvStateWithCall(mgr, 5, call) {}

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

bool CKuvStateConnected::SendDTMF(int keyno) {
    return IsValid() && m_pCall->SendDTMF(keyno) != 0;
}

// The peer holds the call.
void CKuvStateConnected::Holded(KUV_HoldMsg* msg) {
    if (IsOwnCall(msg) && PostAndGetResult<KUVUI_Holded>(msg) == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateHolded(GetStateMgr(), MoveCallControl()));
    }
}

// ---- 9, operating ------------------------------------------------------------

CKuvStateOperating::CKuvStateOperating(CKuvStateMgr* mgr, CKuvCall* call, UINT afterCommand)
    : CKuvStateBase(mgr, 9, call, afterCommand) {}

bool CKuvStateOperating::UserActionCancel() {
    SetState(new CKuvStateWaiting(GetStateMgr()));
    return true;
}

bool CKuvStateOperating::MoveCallAfterState(UINT command) {
    SetState(new CKuvStateOperating(GetStateMgr(), MoveCallControl(), command));
    return true;
}
