// Notification records of the call state controller, posted to the client's window
// as WM_NOTIFY with the same control id as the SIP notifications and freed the same
// way by the receiving window: after routing it calls DeleteControl and deletes the
// record.
//
// A record built from a SIP record takes that record's control over, with its
// reference; DeleteControl releases it through the owning CKuvSip. The call named by
// KUVUI_StateChanged is not the receiver's to release: the controller keeps that call
// alive until the record is deleted.
#pragma once

#include "sip-control/kuv_sip_notify.h"

class CKuvCallKeeper;

// Codes of the controller's records; -1103 belongs to no record and is never posted.
enum : int {
    KUVUI_CODE_STATE_CHANGED = -1101,
    KUVUI_CODE_RECEIVED = -1102,
    KUVUI_CODE_ANSWERD = -1104,
    KUVUI_CODE_DISCONNECTED = -1105,
    KUVUI_CODE_HOLDED = -1106,
    KUVUI_CODE_UNHOLDED = -1107,
    KUVUI_CODE_TRANSFERD = -1108,
    KUVUI_CODE_IM_RECEIVED = -1109,
    KUVUI_CODE_WATCH_PRESENCE_CHANGED = -1110,
    KUVUI_CODE_IM_SENDED = -1111,
    KUVUI_CODE_LOCAL_PRESENCE_SET = -1112,
    KUVUI_CODE_REGISTERD = -1113,
    KUVUI_CODE_UNREGISTERD = -1114,
};

// A change of the line's state: the new state id, the call the new state shows
// (named only) and the client command the state carries.
struct KUVUI_StateChanged : public KUV_SipNotify {
    int m_nStateId;
    UINT m_nAfterCommand;

    KUVUI_StateChanged(HWND hWnd, UINT idCtrl, int stateId);
    ~KUVUI_StateChanged() override;

    // Sets the call the record names; the keeper keeps it alive until the record is
    // deleted (none: no call is named).
    void SetNamedCall(CKuvCall* call, CKuvCallKeeper* keeper);
    CKuvCall* MoveControl();

    // For the keeper: the call pinned by this record and the end of that pin.
    CKuvCall* GetPinnedCall() const { return m_pPinnedCall; }
    void DetachKeeper();

    KUVUI_StateChanged(const KUVUI_StateChanged&) = delete;
    KUVUI_StateChanged& operator=(const KUVUI_StateChanged&) = delete;

private:
    CKuvCallKeeper* m_pKeeper = nullptr;
    CKuvCall* m_pPinnedCall = nullptr;
};

// Base of the call records; it releases its call through the owner's DestroyKuvCall.
struct KUVUI_CallNotify : public KUV_SipNotify {
    KUVUI_CallNotify(int code, KUV_CallNotify* source);
    void DeleteControl() override;
    CKuvCall* MoveControl();
    CKuvCall* GetControl();

    KUVUI_CallNotify(const KUVUI_CallNotify&) = delete;
    KUVUI_CallNotify& operator=(const KUVUI_CallNotify&) = delete;
};

struct KUVUI_Received : public KUVUI_CallNotify {
    explicit KUVUI_Received(KUV_CallMsg* source);
};

struct KUVUI_Answerd : public KUVUI_CallNotify {
    int m_nResult;
    explicit KUVUI_Answerd(KUV_AnserMsg* source);
};

struct KUVUI_Disconnected : public KUVUI_CallNotify {
    int m_nResult;
    explicit KUVUI_Disconnected(KUV_CallEndMsg* source);
};

struct KUVUI_Holded : public KUVUI_CallNotify {
    int m_nResult;
    explicit KUVUI_Holded(KUV_HoldMsg* source);
};

// Carries the result only, not the kind or the other call of its source.
struct KUVUI_Unholded : public KUVUI_CallNotify {
    int m_nResult;
    explicit KUVUI_Unholded(KUV_UnholdMsg* source);
};

struct KUVUI_Transferd : public KUVUI_CallNotify {
    int m_nResult;
    explicit KUVUI_Transferd(KUV_TransferMsg* source);
};

// A received text message. The record keeps the message with the notification's
// reference; its constructor releases the making's reference at once.
struct KUVUI_IMReceived : public KUV_SipNotify {
    char* m_pszText;

    explicit KUVUI_IMReceived(KUV_IMReceiveMsg* source);
    ~KUVUI_IMReceived() override;
    void DeleteControl() override;
    CKuvIM* MoveControl();
    CKuvIM* GetControl();

    KUVUI_IMReceived(const KUVUI_IMReceived&) = delete;
    KUVUI_IMReceived& operator=(const KUVUI_IMReceived&) = delete;
};

struct KUVUI_IMSended : public KUV_SipNotify {
    int m_nResult;

    explicit KUVUI_IMSended(KUV_IMSendMsg* source);
    void DeleteControl() override;
    CKuvIM* MoveControl();
    CKuvIM* GetControl();

    KUVUI_IMSended(const KUVUI_IMSended&) = delete;
    KUVUI_IMSended& operator=(const KUVUI_IMSended&) = delete;
};

// Defined for the presence notifications; no state posts them.
struct KUVUI_WatchPresenceChanged : public KUV_SipNotify {
    explicit KUVUI_WatchPresenceChanged(KUV_ChangePresenceMsg* source);
    void DeleteControl() override;
    CKuvPresence* MoveControl();
    CKuvPresence* GetControl();

    KUVUI_WatchPresenceChanged(const KUVUI_WatchPresenceChanged&) = delete;
    KUVUI_WatchPresenceChanged& operator=(const KUVUI_WatchPresenceChanged&) = delete;
};

struct KUVUI_LocalPresenceSet : public KUV_SipNotify {
    int m_nResult;

    explicit KUVUI_LocalPresenceSet(KUV_SetPresenceMsg* source);
    void DeleteControl() override;
    CKuvPresence* MoveControl();
    CKuvPresence* GetControl();

    KUVUI_LocalPresenceSet(const KUVUI_LocalPresenceSet&) = delete;
    KUVUI_LocalPresenceSet& operator=(const KUVUI_LocalPresenceSet&) = delete;
};

struct KUVUI_Registerd : public KUV_SipNotify {
    int m_nResult;
    explicit KUVUI_Registerd(KUV_RegisterMsg* source);
};

struct KUVUI_Unregisterd : public KUV_SipNotify {
    int m_nResult;
    explicit KUVUI_Unregisterd(KUV_UnregisterMsg* source);
};
