// The base of every state of the user's line: the default answer to each user action
// and each SIP notification, and what every state has (its id, the client command to
// run after it, the controller and the call it holds with one reference). Also the
// base of the states that own exactly one call.
//
// SetState deletes the state that calls it: a state does all its own work before it
// calls SetState and afterwards touches nothing of itself.
#pragma once

#include "kuv_event.h"
#include "sip_record_fields.h"
#include "state-controller/kuv_state_mgr.h"
#include "state-controller/kuv_ui_notify.h"

class CKuvStateMgr;
class CKuvSip;
class CKuvSipEvent;
class CKuvCall;
class CKuvIM;

class CKuvStateBase : public IKuvMethod, public IKuvEvent {
public:
    // The state takes the call over with its reference (none: the state has no call).
    CKuvStateBase(CKuvStateMgr* mgr, int stateId, CKuvCall* call = nullptr, UINT afterCommand = 0);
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
    // The same, and returns the result that the SIP record reports.
    template <typename UiRecord, typename SipRecord>
    int PostAndGetResult(SipRecord* msg) {
        const int result = kuv_state::ResultOf(msg);
        PostBuiltFrom<UiRecord>(msg);
        return result;
    }

    // Whether the record names the given call of this state.
    static bool IsSameCall(CKuvCall* own, CKuvCall* named);
    // Whether the record names the state's call (the held one in the states that also
    // have a second call).
    bool IsOwnCall(const KUV_CallNotify* msg) const {
        return IsSameCall(m_pCall, msg->GetControl());
    }
    // Posts the UI record built from a record of the state's call; other calls' records
    // are ignored.
    template <typename UiRecord, typename SipRecord>
    void PostIfOwnCall(SipRecord* msg) {
        if (IsOwnCall(msg)) {
            PostBuiltFrom<UiRecord>(msg);
        }
    }

    // A new outgoing call from the user to the peer, with the reference the state then
    // holds; none when it cannot be made or its Call fails (it is released then).
    CKuvCall* PlaceCall(const char* toSipUri, const char* toName, int sendType);
    // Ends the SIP control and makes the not-initialised state current; true.
    bool EndSipControlToNone();

    // What states 1 and 13, which do not take calls or messages, do with them: an
    // offered call loses its making's reference (answered busy when answerBusy), a
    // received message its making's reference, a send result its pending message;
    // nothing is posted.
    void RefuseOfferedCall(KUV_CallMsg* msg, bool answerBusy);
    void DropReceivedMessage(KUV_IMReceiveMsg* msg);
    void DropSendResult(KUV_IMSendMsg* msg);

    const int m_nStateId;
    const UINT m_nAfterCommand;
    CKuvStateMgr* m_pStateMgr;
    CKuvCall* m_pCall;
};

// The base of the states that own one call (3 to 8): they may act only with a call,
// and the end of that call is reported and, when it succeeded, returns the line to
// waiting.
class CKuvStateWithCall : public CKuvStateBase {
public:
    CKuvStateWithCall(CKuvStateMgr* mgr, int stateId, CKuvCall* call);

    void Disconnected(KUV_CallEndMsg* msg) override;

protected:
    bool IsValid() override;

    // Ends the call (the state changes when the result arrives).
    bool EndOwnCall();
    // An answer to the state's call is reported and the call is connected.
    void ConnectOnAnswer(KUV_AnserMsg* msg);
};
