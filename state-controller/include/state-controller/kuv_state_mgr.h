// The call state controller: the client's one way to drive the SIP control.
//
// It loads the SIP control library, owns the control, its event poster and the
// current state of the user's line, passes each user action (IKuvMethod) to that
// state and each SIP notification, routed to it as a command target, to the state's
// event handler. Every change of state is reported to the client's window with a
// KUVUI_StateChanged record. Everything runs on the thread that owns that window.
#pragma once

#include <string>

#include "afx/cmdtarget.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "state-controller/kuv_call_keeper.h"
#include "state-controller/kuv_im_list.h"
#include "win/types.h"

// The user's actions on the line, as the client calls them on the controller and
// the controller passes them to its current state. Each returns whether the action
// was accepted.
class IKuvMethod {
public:
    virtual bool DeleteUser() = 0;
    virtual bool Call(const char* toSipUri, const char* toName, int sendType) = 0;
    virtual bool CallCancel() = 0;
    virtual bool Answer() = 0;
    virtual bool Reject(int answerType) = 0;
    virtual bool Hold() = 0;
    virtual bool Unhold() = 0;
    virtual bool Transfer() = 0;
    virtual bool Disconnect() = 0;
    virtual bool SendDTMF(int keyno) = 0;
    virtual bool SendIM(const char* toSipUri, const char* toName, const char* messageText) = 0;
    virtual bool UserActionCancel() = 0;
    virtual bool MoveCallAfterState(UINT command) = 0;
    virtual bool WaitForce() = 0;
    virtual bool SetPresence(int status) = 0;
    virtual bool AddPresence(const char* sipUri) = 0;
    virtual bool DelPresence(const char* sipUri) = 0;
    virtual bool GetPresence(int* status) = 0;
    virtual bool Init(const char* sipUri, const char* name, const char* password,
                      const char* id) = 0;
    virtual bool Exit() = 0;
    virtual bool Isloggedin() = 0;
    virtual bool ToWait() = 0;

protected:
    // Implementations are never deleted through the interface.
    ~IKuvMethod() = default;
};

class CKuvSip;
class CKuvCall;
class CKuvIM;
class CKuvStateBase;

class CKuvStateMgr : public CCmdTarget, public IKuvMethod {
public:
    CKuvStateMgr();
    ~CKuvStateMgr() override;

    // Loads the named SIP control library, makes the control and enters the
    // not-initialised state; false when the library or its control is missing.
    bool CreateSipControl(HWND hWnd, int idCtrl, const char* name);

    // IKuvMethod: each action goes to the current state (false without one).
    bool DeleteUser() override;
    bool Call(const char* toSipUri, const char* toName, int sendType) override;
    bool CallCancel() override;
    bool Answer() override;
    bool Reject(int answerType) override;
    bool Hold() override;
    bool Unhold() override;
    bool Transfer() override;
    bool Disconnect() override;
    bool SendDTMF(int keyno) override;
    bool SendIM(const char* toSipUri, const char* toName, const char* messageText) override;
    bool UserActionCancel() override;
    bool MoveCallAfterState(UINT command) override;
    // Returns the line to the waiting state, ends the SIP control and logs on again
    // with the stored credentials.
    bool WaitForce() override;
    bool SetPresence(int status) override;
    bool AddPresence(const char* sipUri) override;
    bool DelPresence(const char* sipUri) override;
    bool GetPresence(int* status) override;
    bool Init(const char* sipUri, const char* name, const char* password, const char* id) override;
    bool Exit() override;
    bool Isloggedin() override;
    bool ToWait() override;

    // Makes the state current, deletes the previous one and reports the change.
    void SetState(CKuvStateBase* state);
    // Posts a KUVUI_* record (its address) to the target window; a record that cannot
    // be posted is released and deleted here.
    void PostNotifyMessage(LPARAM record);
    void SendNotifyMessageA(LPARAM record);

    CKuvSip* GetSipControl() const { return m_pSipControl; }
    CKuvSipEvent* GetEventControl() const { return m_pSipEvent; }
    const char* GetUserSipURi() const { return m_strSipUri.c_str(); }
    const char* GetUserNameA() const { return m_strName.c_str(); }
    HWND GetTargetHWND() const { return m_hTargetWnd; }
    unsigned int GetErrno() const;

    // For the states.
    bool HasStoredCredentials() const { return m_bCredentialsStored; }
    void AddIMControl(CKuvIM* im) { m_imList.AddTail(im); }
    CKuvIMList& GetIMList() { return m_imList; }
    // Releases one reference of a call the controller's states held.
    void ReleaseCall(CKuvCall* call) { m_callKeeper.Release(call); }
    // The other call of the kind-1 unhold record being handled, with its making's
    // reference, for the state that takes it over; none afterwards.
    CKuvCall* TakeUnholdOtherCall();

    CKuvStateMgr(const CKuvStateMgr&) = delete;
    CKuvStateMgr& operator=(const CKuvStateMgr&) = delete;

protected:
    void OnRegisterd(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnUnregisterd(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnReceived(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnAnswerd(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnTransferred(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnDisconnected(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnHolded(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnUnholded(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnIMReceived(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnIMSended(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnPresenceSet(NMHDR* pNotifyStruct, LRESULT* pResult);
    void OnPresenceChanged(NMHDR* pNotifyStruct, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

private:
    void ClearCredentials();

    CKuvSipFactory m_factory;
    HWND m_hTargetWnd = nullptr;
    UINT m_nNotifyId = 1000;
    CKuvSip* m_pSipControl = nullptr;
    CKuvSipEvent* m_pSipEvent = nullptr;
    CKuvStateBase* m_pState = nullptr;
    CKuvIMList m_imList;
    std::string m_strSipUri;
    std::string m_strName;
    std::string m_strPassword;
    std::string m_strUserId;
    // Set by a successful Init, cleared with the texts.
    bool m_bCredentialsStored = false;
    CKuvCallKeeper m_callKeeper;
    CKuvCall* m_pUnholdOtherCall = nullptr;
};
