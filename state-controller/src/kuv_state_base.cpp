/*
 * Gives the line's states their shared behaviour on top of the manager, which supplies the SIP
 * control, the posting and the change of state. A call's reference travels from state to state
 * through MoveCallControl, or is released when the state holding it is deleted. The handlers for
 * an answer, a call end or a send result first match the record against what is held, then post,
 * and change state last.
 */
#include "kuv_state_base.h"

#include "kuv_states_single.h"
#include "sip-control/kuv_log.h"
#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_state_mgr.h"

CKuvStateBase::CKuvStateBase(CKuvStateMgr* mgr, int stateId, CKuvCall* call, UINT afterCommand)
    : m_nStateId(stateId), m_nAfterCommand(afterCommand), m_pStateMgr(mgr), m_pCall(call) {}

CKuvStateBase::~CKuvStateBase() {
    if (m_pCall != nullptr) {
        ReleaseCall(m_pCall);
        m_pCall = nullptr;
    }
}

CKuvCall* CKuvStateBase::GetCallStateInfo() {
    return m_pCall;
}

CKuvCall* CKuvStateBase::MoveCallControl() {
    CKuvCall* call = m_pCall;
    // Cleared so that the destructor, which SetState runs on this state, does not release the
    // reference the next state now holds.
    m_pCall = nullptr;
    return call;
}

bool CKuvStateBase::IsValid() {
    return m_pStateMgr != nullptr;
}

CKuvSip* CKuvStateBase::GetSipControl() const {
    return m_pStateMgr->GetSipControl();
}
CKuvSipEvent* CKuvStateBase::GetEventControl() const {
    return m_pStateMgr->GetEventControl();
}
const char* CKuvStateBase::GetUserSipURi() const {
    return m_pStateMgr->GetUserSipURi();
}
const char* CKuvStateBase::GetUserNameA() const {
    return m_pStateMgr->GetUserNameA();
}
void CKuvStateBase::SetState(CKuvStateBase* state) {
    m_pStateMgr->SetState(state);
}
void CKuvStateBase::PostNotifyMessage(LPARAM record) {
    m_pStateMgr->PostNotifyMessage(record);
}
void CKuvStateBase::AddIMControl(CKuvIM* im) {
    m_pStateMgr->AddIMControl(im);
}
void CKuvStateBase::ReleaseCall(CKuvCall* call) {
    m_pStateMgr->ReleaseCall(call);
}

bool CKuvStateBase::IsSameCall(CKuvCall* own, CKuvCall* named) {
    // Null on either side is no match, so a state without a call takes no record as its own.
    return own != nullptr && named != nullptr && *own == named;
}

CKuvCall* CKuvStateBase::PlaceCall(const char* toSipUri, const char* toName, int sendType) {
    CKuvCall* call = GetSipControl()->CreateKuvCall(0);
    if (call == nullptr) {
        return nullptr;
    }
    if (call->Call(GetUserSipURi(), GetUserNameA(), toSipUri, toName, sendType) == 0) {
        // No state will hold the failed call, so its new reference is given back here.
        ReleaseCall(call);
        return nullptr;
    }
    return call;
}

bool CKuvStateBase::EndSipControlToNone() {
    CKuvStateMgr* mgr = GetStateMgr();
    // Has to come before SetState, which deletes this object and with it the way to the control.
    GetSipControl()->EndSipControl();
    SetState(new CKuvStateNone(mgr));
    return true;
}

bool CKuvStateBase::ToWait() {
    // The waiting state is given no call, so one still held here is released when SetState deletes
    // this state.
    SetState(new CKuvStateWaiting(m_pStateMgr));
    return true;
}

bool CKuvStateBase::SendIM(const char* toSipUri, const char* toName, const char* messageText) {
    CKuvLogI log("CKuvStateBase::SendIM");
    CKuvSip* sip = GetSipControl();
    CKuvIM* im = sip->CreateKuvIM();
    if (im == nullptr) {
        return false;
    }
    // Only a return of 1 hands the message to the pending list; after any other value it is
    // destroyed here.
    if (im->SendIM(GetUserSipURi(), GetUserNameA(), toSipUri, toName, messageText) == 1) {
        AddIMControl(im);
        return true;
    }
    sip->DestroyKuvIM(im);
    return false;
}

// An offered call that this state cannot take is refused as busy. The busy answer
// failing (the peer may have cancelled already) is not a fault of the line: the user's
// own calls stay as they are.
void CKuvStateBase::Received(KUV_CallMsg* msg) {
    RefuseOfferedCall(msg, true);
}

void CKuvStateBase::RefuseOfferedCall(KUV_CallMsg* msg, bool answerBusy) {
    CKuvCall* call = msg->GetControl();
    if (call == nullptr) {
        return;
    }
    if (answerBusy) {
        call->CallAnswer(3, 3);
    }
    // The making's reference; the record keeps the notification's.
    ReleaseCall(call);
}

void CKuvStateBase::IMReceived(KUV_IMReceiveMsg* msg) {
    PostNotifyMessage(reinterpret_cast<LPARAM>(new KUVUI_IMReceived(msg)));
}

// No KUVUI_IMReceived is built here to release the making's reference, so this does it.
void CKuvStateBase::DropReceivedMessage(KUV_IMReceiveMsg* msg) {
    CKuvIM* im = msg->GetControl();
    if (im != nullptr && msg->pOwner != nullptr) {
        msg->pOwner->DestroyKuvIM(im);
    }
}

void CKuvStateBase::IMSended(KUV_IMSendMsg* msg) {
    CKuvIM* im = msg->GetControl();
    // The match leaves the list here, so a repeated result for the same message is ignored unless
    // an equal one is still pending.
    if (im == nullptr || !m_pStateMgr->GetIMList().ReleaseMatching(im)) {
        return;
    }
    PostNotifyMessage(reinterpret_cast<LPARAM>(new KUVUI_IMSended(msg)));
}

void CKuvStateBase::DropSendResult(KUV_IMSendMsg* msg) {
    CKuvIM* im = msg->GetControl();
    if (im != nullptr) {
        m_pStateMgr->GetIMList().ReleaseMatching(im);
    }
}

// ---- the states that own one call ----------------------------------------------

CKuvStateWithCall::CKuvStateWithCall(CKuvStateMgr* mgr, int stateId, CKuvCall* call)
    : CKuvStateBase(mgr, stateId, call) {}

bool CKuvStateWithCall::IsValid() {
    return CKuvStateBase::IsValid() && m_pCall != nullptr;
}

bool CKuvStateWithCall::EndOwnCall() {
    return IsValid() && m_pCall->CallEnd() != 0;
}

void CKuvStateWithCall::ConnectOnAnswer(KUV_AnserMsg* msg) {
    if (!IsOwnCall(msg)) {
        return;
    }
    // Posted first, so that the window gets the answer ahead of the state change that SetState
    // posts.
    PostBuiltFrom<KUVUI_Answerd>(msg);
    SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
}

void CKuvStateWithCall::Disconnected(KUV_CallEndMsg* msg) {
    // IsOwnCall has to come first, since building the UI record takes the control out of msg. The
    // end is posted whatever its result, but a failed one keeps this state and its call.
    if (IsOwnCall(msg) && PostAndGetResult<KUVUI_Disconnected>(msg) == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}
