// The states of the line while a call is held or being put on hold, and those in
// which the user has a second call while the first one is held.
#pragma once

#include "kuv_state_base.h"

// 6: the user asked to hold the call and waits for the result. Its end: as
// CKuvStateWithCall.
class CKuvStateWaitingWithHolding : public CKuvStateWithCall {
public:
    CKuvStateWaitingWithHolding(CKuvStateMgr* mgr, CKuvCall* call);

    bool Disconnect() override { return EndOwnCall(); }

    void Holded(KUV_HoldMsg* msg) override;
};

// 7: the user holds the call. Its end: as CKuvStateWithCall.
class CKuvStateHolding : public CKuvStateWithCall {
public:
    CKuvStateHolding(CKuvStateMgr* mgr, CKuvCall* call);

    bool Call(const char* toSipUri, const char* toName, int sendType) override;
    bool Unhold() override;
    bool Disconnect() override { return EndOwnCall(); }
    bool MoveCallAfterState(UINT command) override;

    void Unholded(KUV_UnholdMsg* msg) override;
};

// 8: the peer holds the call (or the call refused the user's hold). Its end: as
// CKuvStateWithCall.
class CKuvStateHolded : public CKuvStateWithCall {
public:
    CKuvStateHolded(CKuvStateMgr* mgr, CKuvCall* call);

    bool Disconnect() override { return EndOwnCall(); }

    void Unholded(KUV_UnholdMsg* msg) override;
};

// The held call in the base's call field and a second call; both are released when
// the state is deleted, the second first. The state shows the second call.
class CKuvStateWithSecondCall : public CKuvStateBase {
public:
    CKuvStateWithSecondCall(CKuvStateMgr* mgr, int stateId, CKuvCall* heldCall,
                            CKuvCall* secondCall, UINT afterCommand = 0);
    ~CKuvStateWithSecondCall() override;

    CKuvCall* GetCallStateInfo() override { return m_pSecondCall; }
    CKuvCall* MoveSecondCall();

protected:
    bool IsHeldCall(const KUV_CallNotify* msg) const { return IsOwnCall(msg); }
    bool IsSecondCall(const KUV_CallNotify* msg) const {
        return IsSameCall(m_pSecondCall, msg->GetControl());
    }

    // Operating (12) with both calls and the command.
    void ToOperatingWithHolding(UINT command);
    // Holding (7) with the held call, which is then resumed; the second call goes with
    // this state.
    void ToHoldingAndResume();

    CKuvCall* m_pSecondCall;
};

// 10: the user placed a second call from the holding state.
class CKuvStateCallingWithHolding : public CKuvStateWithSecondCall {
public:
    CKuvStateCallingWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall, CKuvCall* secondCall);

    bool CallCancel() override;
    bool MoveCallAfterState(UINT command) override;

    void Unholded(KUV_UnholdMsg* msg) override;
    void CallAnswerd(KUV_AnserMsg* msg) override;
    void CallRejected(KUV_AnserMsg* msg) override { AnswerFailed(msg); }
    void CallBusy(KUV_AnserMsg* msg) override { AnswerFailed(msg); }
    void CallNotFound(KUV_AnserMsg* msg) override { AnswerFailed(msg); }
    void CallNG(KUV_AnserMsg* msg) override;
    void Disconnected(KUV_CallEndMsg* msg) override;

private:
    void AnswerFailed(KUV_AnserMsg* msg);

    // The held call was resumed meanwhile: when the second call ends the line is
    // simply connected again.
    bool m_bResumed = false;
};

// 11: the second call is connected; the held call can be transferred to it.
class CKuvStateConnectedWithHolding : public CKuvStateWithSecondCall {
public:
    CKuvStateConnectedWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall, CKuvCall* secondCall);

    bool SendDTMF(int keyno) override;
    bool Transfer() override;

    void Transferd(KUV_TransferMsg* msg) override;
    void Disconnected(KUV_CallEndMsg* msg) override;
};

// 12: the client runs its after-command while a call is held (with a second call or
// none).
class CKuvStateOperatingWithHolding : public CKuvStateWithSecondCall {
public:
    CKuvStateOperatingWithHolding(CKuvStateMgr* mgr, CKuvCall* heldCall, CKuvCall* secondCall,
                                  UINT afterCommand);

    bool Unhold() override;
    bool UserActionCancel() override;
    bool MoveCallAfterState(UINT command) override;

    void Disconnected(KUV_CallEndMsg* msg) override;
};
