// The base of every state of the user's line: the default answer to each user action
// and each SIP notification, and what every state has (its id, the client command to
// run after it, the controller and the call it holds with one reference).
//
// SetState deletes the state that calls it: a state does all its own work before it
// calls SetState and afterwards touches nothing of itself.
#pragma once

#include "kuv_event.h"
#include "state-controller/kuv_state_mgr.h"

class CKuvStateMgr;
class CKuvSip;
class CKuvSipEvent;
class CKuvCall;
class CKuvIM;

class CKuvStateBase : public IKuvMethod, public IKuvEvent {
public:
    explicit CKuvStateBase(CKuvStateMgr* mgr);
    virtual ~CKuvStateBase();

    int GetStateId() const { return m_nStateId; }
    UINT GetAfterCommand() const { return m_nAfterCommand; }
    // The call the state shows in KUVUI_StateChanged.
    virtual CKuvCall* GetCallStateInfo();
    // Takes the state's call out, with its reference, for the next state.
    CKuvCall* MoveCallControl();

    // IKuvMethod defaults.
    bool DeleteUser() override { return false; }
    bool Call(const char*, const char*, int) override { return true; }
    bool CallCancel() override { return false; }
    bool Answer() override { return false; }
    bool Reject(int) override { return false; }
    bool Hold() override { return false; }
    bool Unhold() override { return true; }
    bool Transfer() override { return false; }
    bool Disconnect() override { return false; }
    bool SendDTMF(int) override { return false; }
    bool SendIM(const char* toSipUri, const char* toName, const char* messageText) override;
    bool UserActionCancel() override { return false; }
    bool MoveCallAfterState(UINT) override { return false; }
    bool WaitForce() override { return true; }
    bool SetPresence(int) override { return false; }
    bool AddPresence(const char*) override { return false; }
    bool DelPresence(const char*) override { return false; }
    bool GetPresence(int*) override { return false; }
    bool Init(const char*, const char*, const char*, const char*) override { return false; }
    bool Exit() override { return false; }
    bool Isloggedin() override { return true; }
    bool ToWait() override;

    // IKuvEvent defaults: nothing, but for an offered call and the text messages.
    void Registerd(KUV_RegisterMsg*) override {}
    void Unregisterd(KUV_UnregisterMsg*) override {}
    void Holded(KUV_HoldMsg*) override {}
    void Unholded(KUV_UnholdMsg*) override {}
    void Disconnected(KUV_CallEndMsg*) override {}
    void Transferd(KUV_TransferMsg*) override {}
    void Received(KUV_CallMsg* msg) override;
    void CallAnswerd(KUV_AnserMsg*) override {}
    void CallRejected(KUV_AnserMsg*) override {}
    void CallBusy(KUV_AnserMsg*) override {}
    void CallNotFound(KUV_AnserMsg*) override {}
    void CallNG(KUV_AnserMsg*) override {}
    void IMReceived(KUV_IMReceiveMsg* msg) override;
    void IMSended(KUV_IMSendMsg* msg) override;
    void PresenceSet(KUV_SetPresenceMsg*) override {}
    void PresenceChenged(KUV_ChangePresenceMsg*) override {}

    CKuvStateBase(const CKuvStateBase&) = delete;
    CKuvStateBase& operator=(const CKuvStateBase&) = delete;

protected:
    virtual bool IsValid();

    CKuvStateMgr* GetStateMgr() const { return m_pStateMgr; }
    CKuvSip* GetSipControl() const;
    CKuvSipEvent* GetEventControl() const;
    const char* GetUserSipURi() const;
    const char* GetUserNameA() const;
    void SetState(CKuvStateBase* state);
    void PostNotifyMessage(LPARAM record);
    void AddIMControl(CKuvIM* im);
    void ReleaseCall(CKuvCall* call);

    // Builds the UI record from the SIP record (taking its control over) and posts it.
    template <typename UiRecord, typename SipRecord>
    void PostBuiltFrom(SipRecord* msg) {
        PostNotifyMessage(reinterpret_cast<LPARAM>(new UiRecord(msg)));
    }

    // Whether the record names the given call of this state.
    static bool IsSameCall(CKuvCall* own, CKuvCall* named);

    // What states 1 and 13, which do not take calls or messages, do with them: an
    // offered call loses its making's reference (answered busy when answerBusy), a
    // received message its making's reference, a send result its pending message;
    // nothing is posted.
    void RefuseOfferedCall(KUV_CallMsg* msg, bool answerBusy);
    void DropReceivedMessage(KUV_IMReceiveMsg* msg);
    void DropSendResult(KUV_IMSendMsg* msg);

    int m_nStateId = 0;
    UINT m_nAfterCommand = 0;
    CKuvStateMgr* m_pStateMgr;
    CKuvCall* m_pCall = nullptr;
};
