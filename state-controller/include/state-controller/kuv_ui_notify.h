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

// The base of the records that carry a control (a call, a text message or a presence
// control) with its reference and release it through the owner's DestroyKuvCall,
// DestroyKuvIM or DestroyKuvPresence. Like every record it is never copied.
template <typename Control>
struct KUVUI_ControlNotify : public KUV_SipNotify {
    void DeleteControl() override;
    Control* MoveControl() { return static_cast<Control*>(KUV_SipNotify::MoveControl()); }
    Control* GetControl() { return static_cast<Control*>(pControl); }

protected:
    // Copies the source's window, control id and owner and takes its control over.
    KUVUI_ControlNotify(int code, KUV_SipNotify* source);
};

extern template struct KUVUI_ControlNotify<CKuvCall>;
extern template struct KUVUI_ControlNotify<CKuvIM>;
extern template struct KUVUI_ControlNotify<CKuvPresence>;

// Base of the call records.
struct KUVUI_CallNotify : public KUVUI_ControlNotify<CKuvCall> {
    KUVUI_CallNotify(int code, KUV_CallNotify* source);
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
struct KUVUI_IMReceived : public KUVUI_ControlNotify<CKuvIM> {
    char* m_pszText;

    explicit KUVUI_IMReceived(KUV_IMReceiveMsg* source);
    ~KUVUI_IMReceived() override;
};

struct KUVUI_IMSended : public KUVUI_ControlNotify<CKuvIM> {
    int m_nResult;
    explicit KUVUI_IMSended(KUV_IMSendMsg* source);
};

// Defined for the presence notifications; no state posts them.
struct KUVUI_WatchPresenceChanged : public KUVUI_ControlNotify<CKuvPresence> {
    explicit KUVUI_WatchPresenceChanged(KUV_ChangePresenceMsg* source);
};

struct KUVUI_LocalPresenceSet : public KUVUI_ControlNotify<CKuvPresence> {
    int m_nResult;
    explicit KUVUI_LocalPresenceSet(KUV_SetPresenceMsg* source);
};

struct KUVUI_Registerd : public KUV_SipNotify {
    int m_nResult;
    explicit KUVUI_Registerd(KUV_RegisterMsg* source);
};

struct KUVUI_Unregisterd : public KUV_SipNotify {
    int m_nResult;
    explicit KUVUI_Unregisterd(KUV_UnregisterMsg* source);
};
