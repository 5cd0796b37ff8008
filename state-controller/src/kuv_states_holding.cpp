/*
 * Drives the line while a call is on hold or going there, and while a second call runs beside the
 * held one. A user request mostly just asks the call to act and returns whether it accepted; the
 * line moves on when the matching notification arrives. Each handler checks which call the
 * notification is about, posts the client's record and then changes state. A change moves the
 * calls that live on into the next state before SetState, which ends this one, so a call left
 * behind is released with it.
 */
#include "kuv_states_holding.h"

#include "kuv_states_single.h"
#include "sip-control/kuv_sip.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_state_mgr.h"
#include "state-controller/kuv_ui_notify.h"

using kuv_state::KindOf;

// ---- 6, waiting with holding -------------------------------------------------

CKuvStateWaitingWithHolding::CKuvStateWaitingWithHolding(CKuvStateMgr* mgr, CKuvCall* call)
    : CKuvStateWithCall(mgr, 6, call) {}

// A failed hold returns the line to connected; any other result leaves it waiting.
void CKuvStateWaitingWithHolding::Holded(KUV_HoldMsg* msg) {
    // A notification about a different call is dropped without reaching the client.
    if (!IsOwnCall(msg)) {
        return;
    }
    // The client is told whatever the result is, and this comes before SetState because the state
    // is gone afterwards.
    const int result = PostAndGetResult<KUVUI_Holded>(msg);
    if (result == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateHolding(GetStateMgr(), MoveCallControl()));
    } else if (result == KUV_RESULT_FAILED) {
        SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
    }
}

// ---- 7, holding ----------------------------------------------------------------

CKuvStateHolding::CKuvStateHolding(CKuvStateMgr* mgr, CKuvCall* call)
    : CKuvStateWithCall(mgr, 7, call) {}

// The held call is moved out only after the second one has been placed, so a failed attempt leaves
// the line in 7 with its call untouched.
bool CKuvStateHolding::Call(const char* toSipUri, const char* toName, int sendType) {
    if (!IsValid()) {
        return false;
    }
    CKuvCall* second = PlaceCall(toSipUri, toName, sendType);
    if (second == nullptr) {
        return false;
    }
    SetState(new CKuvStateCallingWithHolding(GetStateMgr(), MoveCallControl(), second));
    return true;
}

// This only starts the resume: the line stays in 7 until Unholded reports success.
bool CKuvStateHolding::Unhold() {
    return IsValid() && m_pCall->Unhold() != 0;
}

// With no second call yet, command 5 gives state 12 with the held call, a null second call and
// after-command 5.
bool CKuvStateHolding::MoveCallAfterState(UINT command) {
    if (!IsValid()) {
        return false;
    }
    SetState(new CKuvStateOperatingWithHolding(GetStateMgr(), MoveCallControl(), nullptr, command));
    return true;
}

// Only a resumed call connects the line. A replaced one is posted but changes nothing here, and
// since its other call is not taken, the manager's OnUnholded releases it after this handler
// returns.
void CKuvStateHolding::Unholded(KUV_UnholdMsg* msg) {
    if (!IsOwnCall(msg)) {
        return;
    }
    const int kind = KindOf(msg);
    if (PostAndGetResult<KUVUI_Unholded>(msg) == KUV_RESULT_SUCCESS && kind == KUV_UNHOLD_RESUMED) {
        SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
    }
}

// ---- 8, held -------------------------------------------------------------------

CKuvStateHolded::CKuvStateHolded(CKuvStateMgr* mgr, CKuvCall* call)
    : CKuvStateWithCall(mgr, 8, call) {}

// Kind 1: the call was replaced by the other call (the end of a transfer), which
// comes with its making's reference; this state's own call goes with the state.
void CKuvStateHolded::Unholded(KUV_UnholdMsg* msg) {
    if (!IsOwnCall(msg)) {
        return;
    }
    // Read before posting, so the choice below does not depend on what the posting leaves in the
    // record.
    const int kind = KindOf(msg);
    if (PostAndGetResult<KUVUI_Unholded>(msg) != KUV_RESULT_SUCCESS) {
        return;
    }
    if (kind == KUV_UNHOLD_RESUMED) {
        SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
    } else if (kind == KUV_UNHOLD_REPLACED) {
        // Taking the other call makes this state responsible for its reference. Left with the
        // manager, it would be released as soon as this handler returns, while the connected state
        // still used it.
        CKuvCall* other = GetStateMgr()->TakeUnholdOtherCall();
        if (other != nullptr) {
            SetState(new CKuvStateConnected(GetStateMgr(), other));
        }
    }
}

// ---- states with a second call -------------------------------------------------

CKuvStateWithSecondCall::CKuvStateWithSecondCall(CKuvStateMgr* mgr, int stateId, CKuvCall* heldCall,
                                                 CKuvCall* secondCall, UINT afterCommand)
    : CKuvStateBase(mgr, stateId, heldCall, afterCommand), m_pSecondCall(secondCall) {}

// A call already moved out has left null here, so its reference is not released a second time
// under the state that now holds it.
CKuvStateWithSecondCall::~CKuvStateWithSecondCall() {
    if (m_pSecondCall != nullptr) {
        ReleaseCall(m_pSecondCall);
        m_pSecondCall = nullptr;
    }
}

// Hands the reference to the caller, who must pass it to a new state or release it. A repeated
// call returns null.
CKuvCall* CKuvStateWithSecondCall::MoveSecondCall() {
    CKuvCall* call = m_pSecondCall;
    m_pSecondCall = nullptr;
    return call;
}

// Both calls are moved out before SetState, or the destructor would release them while the new
// state holds them. A null second call is passed on as null.
void CKuvStateWithSecondCall::ToOperatingWithHolding(UINT command) {
    CKuvStateMgr* mgr = GetStateMgr();
    CKuvCall* held = MoveCallControl();
    CKuvCall* second = MoveSecondCall();
    SetState(new CKuvStateOperatingWithHolding(mgr, held, second, command));
}

// The new state resumes the call: this state is gone by then.
void CKuvStateWithSecondCall::ToHoldingAndResume() {
    // The pointer is kept because the resume must start after the new state is in place, so that
    // its Unholded handler gets the result. A refused resume leaves the line in 7.
    auto* holding = new CKuvStateHolding(GetStateMgr(), MoveCallControl());
    SetState(holding);
    holding->Unhold();
}

// ---- 10, calling with holding ------------------------------------------------------

CKuvStateCallingWithHolding::CKuvStateCallingWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                         CKuvCall* secondCall)
    : CKuvStateWithSecondCall(mgr, 10, heldCall, secondCall) {}

// Only asks for the cancel: the line stays in 10 until a notification about either call moves it.
bool CKuvStateCallingWithHolding::CallCancel() {
    return m_pSecondCall != nullptr && m_pSecondCall->CallCancel() != 0;
}

bool CKuvStateCallingWithHolding::MoveCallAfterState(UINT command) {
    ToOperatingWithHolding(command);
    return true;
}

// The line stays in 10 because the second call is still being placed; the flag matters only when
// that call ends.
void CKuvStateCallingWithHolding::Unholded(KUV_UnholdMsg* msg) {
    if (IsHeldCall(msg) && PostAndGetResult<KUVUI_Unholded>(msg) == KUV_RESULT_SUCCESS) {
        m_bResumed = true;
    }
}

// The result needs no check, as the manager routes only successful answers here.
void CKuvStateCallingWithHolding::CallAnswerd(KUV_AnserMsg* msg) {
    if (!IsSecondCall(msg)) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    CKuvStateMgr* mgr = GetStateMgr();
    CKuvCall* held = MoveCallControl();
    CKuvCall* second = MoveSecondCall();
    SetState(new CKuvStateConnectedWithHolding(mgr, held, second));
}

// Rejected, busy or not found: the client takes over with both calls.
void CKuvStateCallingWithHolding::AnswerFailed(KUV_AnserMsg* msg) {
    if (!IsSecondCall(msg)) {
        return;
    }
    PostBuiltFrom<KUVUI_Answerd>(msg);
    // Command 0 as no command was requested. The held call stays on hold, and cancelling in state
    // 12 resumes it.
    ToOperatingWithHolding(0);
}

// The failure is only reported; both calls stay with this state.
void CKuvStateCallingWithHolding::CallNG(KUV_AnserMsg* msg) {
    if (IsSecondCall(msg)) {
        PostBuiltFrom<KUVUI_Answerd>(msg);
    }
}

// If the second call ends, the line goes from 10 to 7 and, once the resume succeeds, to 5; if the
// held call was already resumed, it goes straight to 5. If the held call ends first, the second
// becomes the only call, in state 3. An end reported without success is posted but changes
// nothing.
void CKuvStateCallingWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    if (IsSecondCall(msg)) {
        if (PostAndGetResult<KUVUI_Disconnected>(msg) != KUV_RESULT_SUCCESS) {
            return;
        }
        if (m_bResumed) {
            SetState(new CKuvStateConnected(GetStateMgr(), MoveCallControl()));
        } else {
            ToHoldingAndResume();
        }
    } else if (IsHeldCall(msg)) {
        if (PostAndGetResult<KUVUI_Disconnected>(msg) == KUV_RESULT_SUCCESS) {
            SetState(new CKuvStateCalling(GetStateMgr(), MoveSecondCall()));
        }
    }
}

// ---- 11, connected with holding ----------------------------------------------------

CKuvStateConnectedWithHolding::CKuvStateConnectedWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                             CKuvCall* secondCall)
    : CKuvStateWithSecondCall(mgr, 11, heldCall, secondCall) {}

bool CKuvStateConnectedWithHolding::SendDTMF(int keyno) {
    return m_pSecondCall != nullptr && m_pSecondCall->SendDTMF(keyno) != 0;
}

// Attended transfer: the held call's peer is handed to the second call's peer.
bool CKuvStateConnectedWithHolding::Transfer() {
    // Both calls stay here while the transfer runs, so a failed one leaves the line in 11 as it
    // was.
    return m_pCall != nullptr && m_pSecondCall != nullptr && m_pCall->Transfer(m_pSecondCall) != 0;
}

// Both calls go with this state.
void CKuvStateConnectedWithHolding::Transferd(KUV_TransferMsg* msg) {
    // The transfer is requested on the held call, but its result is matched against the second
    // call.
    if (IsSecondCall(msg) && PostAndGetResult<KUVUI_Transferd>(msg) == KUV_RESULT_SUCCESS) {
        SetState(new CKuvStateWaiting(GetStateMgr()));
    }
}

// The surviving call decides the next state: the held one goes through 7 and is resumed, while the
// second one is already talking and goes straight to 5.
void CKuvStateConnectedWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    if (IsSecondCall(msg)) {
        if (PostAndGetResult<KUVUI_Disconnected>(msg) == KUV_RESULT_SUCCESS) {
            ToHoldingAndResume();
        }
    } else if (IsHeldCall(msg)) {
        if (PostAndGetResult<KUVUI_Disconnected>(msg) == KUV_RESULT_SUCCESS) {
            SetState(new CKuvStateConnected(GetStateMgr(), MoveSecondCall()));
        }
    }
}

// ---- 12, operating with holding -----------------------------------------------------

CKuvStateOperatingWithHolding::CKuvStateOperatingWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall,
                                                             CKuvCall* secondCall,
                                                             UINT afterCommand)
    : CKuvStateWithSecondCall(mgr, 12, heldCall, secondCall, afterCommand) {}

// Asks for the resume without leaving 12, so the second call and the after-command are kept.
bool CKuvStateOperatingWithHolding::Unhold() {
    return m_pCall != nullptr && m_pCall->Unhold() != 0;
}

// Back to holding, and the held call is resumed at once; a second call goes with
// this state.
bool CKuvStateOperatingWithHolding::UserActionCancel() {
    ToHoldingAndResume();
    return true;
}

// Replaces this state with a new 12 holding the same calls: after-command 4 followed by a request
// with 9 leaves 9.
bool CKuvStateOperatingWithHolding::MoveCallAfterState(UINT command) {
    ToOperatingWithHolding(command);
    return true;
}

// The held call ends: the client goes on with the second call (or none) and the
// same command.
void CKuvStateOperatingWithHolding::Disconnected(KUV_CallEndMsg* msg) {
    if (IsHeldCall(msg)) {
        if (PostAndGetResult<KUVUI_Disconnected>(msg) == KUV_RESULT_SUCCESS) {
            // With after-command 7 and no second call, this gives state 9 with a null call and
            // command 7.
            SetState(new CKuvStateOperating(GetStateMgr(), MoveSecondCall(), GetAfterCommand()));
        }
    } else if (IsSecondCall(msg)) {
        // The ended call stays in its field, so its reference is released with the state that
        // holds it last.
        PostBuiltFrom<KUVUI_Disconnected>(msg);
    }
}
