// The states of the line while at most one call exists.
#pragma once

#include "kuv_state_base.h"

// 13: the SIP control is not initialised (the first state, and where the line
// returns when the control is ended).
class CKuvStateNone : public CKuvStateBase {
public:
    explicit CKuvStateNone(CKuvStateMgr* mgr);

    bool Init(const char* sipUri, const char* name, const char* password, const char* id) override;
    bool Exit() override;
    bool SendIM(const char*, const char*, const char*) override { return true; }
    bool Isloggedin() override { return false; }
    bool ToWait() override { return false; }

    // The control is not running: nobody answers an offered call.
    void Received(KUV_CallMsg* msg) override { RefuseOfferedCall(msg, false); }
    void IMReceived(KUV_IMReceiveMsg* msg) override { DropReceivedMessage(msg); }
    void IMSended(KUV_IMSendMsg* msg) override { DropSendResult(msg); }
};

// 1: registering or unregistering. An offered call is answered busy, as by default,
// and the line does not change.
class CKuvStateInitializing : public CKuvStateBase {
public:
    explicit CKuvStateInitializing(CKuvStateMgr* mgr);

    bool Exit() override { return EndSipControlToNone(); }
    bool ToWait() override;
    bool SendIM(const char*, const char*, const char*) override { return true; }
    bool MoveCallAfterState(UINT) override { return true; }
    bool Isloggedin() override { return false; }

    void Registerd(KUV_RegisterMsg* msg) override;
    void Unregisterd(KUV_UnregisterMsg* msg) override { PostBuiltFrom<KUVUI_Unregisterd>(msg); }
    void IMReceived(KUV_IMReceiveMsg* msg) override { DropReceivedMessage(msg); }
    void IMSended(KUV_IMSendMsg* msg) override { DropSendResult(msg); }
};

// 2: registered and idle.
class CKuvStateWaiting : public CKuvStateBase {
public:
    explicit CKuvStateWaiting(CKuvStateMgr* mgr);

    bool Call(const char* toSipUri, const char* toName, int sendType) override;
    bool DeleteUser() override;
    bool MoveCallAfterState(UINT command) override;
    bool Exit() override { return EndSipControlToNone(); }
    bool UserActionCancel() override { return true; }
    bool ToWait() override { return true; }

    void Registerd(KUV_RegisterMsg* msg) override;
    void Received(KUV_CallMsg* msg) override;

protected:
    bool IsValid() override;
};

// 3: the user's outgoing call has been started. Its end: as CKuvStateWithCall.
class CKuvStateCalling : public CKuvStateWithCall {
public:
    CKuvStateCalling(CKuvStateMgr* mgr, CKuvCall* call);

    bool CallCancel() override;
    bool MoveCallAfterState(UINT command) override;

    void CallAnswerd(KUV_AnserMsg* msg) override { ConnectOnAnswer(msg); }
    void CallRejected(KUV_AnserMsg* msg) override { AnswerFailed(msg); }
    void CallBusy(KUV_AnserMsg* msg) override { AnswerFailed(msg); }
    void CallNotFound(KUV_AnserMsg* msg) override { AnswerFailed(msg); }
    void CallNG(KUV_AnserMsg* msg) override { PostIfOwnCall<KUVUI_Answerd>(msg); }

private:
    void AnswerFailed(KUV_AnserMsg* msg);
};

// 4: a peer offers a call. Its construction posts KUVUI_Received. Its end: as
// CKuvStateWithCall.
class CKuvStateReceiving : public CKuvStateWithCall {
public:
    CKuvStateReceiving(CKuvStateMgr* mgr, KUV_CallMsg* msg);

    bool Answer() override;
    bool Reject(int answerType) override;

    void CallAnswerd(KUV_AnserMsg* msg) override { ConnectOnAnswer(msg); }
    void CallNG(KUV_AnserMsg* msg) override { PostIfOwnCall<KUVUI_Answerd>(msg); }
};

// 5: the call is connected. Its end: as CKuvStateWithCall.
class CKuvStateConnected : public CKuvStateWithCall {
public:
    CKuvStateConnected(CKuvStateMgr* mgr, CKuvCall* call);

    bool Hold() override;
    bool Disconnect() override { return EndOwnCall(); }
    bool SendDTMF(int keyno) override;

    void Holded(KUV_HoldMsg* msg) override;
};

// 9: the client runs its after-command, with a call or none. The end of that call is
// reported; the line stays.
class CKuvStateOperating : public CKuvStateBase {
public:
    CKuvStateOperating(CKuvStateMgr* mgr, CKuvCall* call, UINT afterCommand);

    bool UserActionCancel() override;
    bool MoveCallAfterState(UINT command) override;

    void Disconnected(KUV_CallEndMsg* msg) override { PostIfOwnCall<KUVUI_Disconnected>(msg); }
};
