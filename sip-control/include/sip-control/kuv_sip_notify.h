// Notification records: one heap object per result a SIP control reports,
// posted as WM_NOTIFY to the poster's window.
//
// Every record starts with the notification header (`hdr`), then the owning
// CKuvSip and the control concerned. WM_NOTIFY carries the address of the
// header in lParam (what the framework routes as NMHDR*) and the control id in
// wParam; KUV_SipNotify::FromHeader recovers the record from the header. The
// receiving window routes the record, then calls DeleteControl (releasing the
// reference still in it) and deletes it through the virtual destructor.
#pragma once

#include "sip-control/kuv_sip.h"
#include "win/types.h"

// The codes of the records (the header's code, read as a signed number).
inline constexpr int KUV_REGISTERNOTIFY = -1001;
inline constexpr int KUV_CALLNOTIFY = -1002;
inline constexpr int KUV_ANSWERNOTIFY = -1003;
inline constexpr int KUV_TRANSFERNOTIFY = -1004;
inline constexpr int KUV_CALLENDNOTIFY = -1005;
inline constexpr int KUV_HOLDNOTIFY = -1006;
inline constexpr int KUV_UNHOLDNOTIFY = -1007;
inline constexpr int KUV_IMRECEIVENOTIFY = -1008;
inline constexpr int KUV_IMSENDNOTIFY = -1009;
inline constexpr int KUV_PRESENCEADDNOTIFY = -1010;
inline constexpr int KUV_PRESENCEDELETENOTIFY = -1011;
inline constexpr int KUV_PRESENCESETNOTIFY = -1012;
inline constexpr int KUV_PRESENCECHANGENOTIFY = -1013;
inline constexpr int KUV_UNREGISTERNOTIFY = -1014;

// Result numbers.
inline constexpr int KUV_RESULT_SUCCESS = 1;
inline constexpr int KUV_RESULT_REJECTED = 2;
inline constexpr int KUV_RESULT_BUSY = 3;
inline constexpr int KUV_RESULT_NOTFOUND = 4;
inline constexpr int KUV_RESULT_FAILED = 5;

// Kinds of KUV_UnholdMsg.
inline constexpr int KUV_UNHOLD_REPLACED = 1;  // the other call replaced the call
inline constexpr int KUV_UNHOLD_RESUMED = 2;   // the call itself was resumed

struct KUV_SipNotify {
    NMHDR hdr;        // hwndFrom: the window posted to; idFrom: the control id
    CKuvSip* pOwner;  // owner of the control; none without a control
    void* pControl;   // typed by the family

    KUV_SipNotify(HWND hWnd, UINT idCtrl, int code, CKuvSip* owner, void* control);
    KUV_SipNotify(const KUV_SipNotify&) = delete;
    KUV_SipNotify& operator=(const KUV_SipNotify&) = delete;
    // Never releases the control.
    virtual ~KUV_SipNotify();
    // Releases the carried control through its owner and clears it; the base
    // carries nothing to release.
    virtual void DeleteControl();

    // Returns the control and clears it: the reference passes to the caller.
    void* MoveControl();
    int Code() const { return static_cast<int>(hdr.code); }

    // What WM_NOTIFY carries for this record, and the way back.
    LPARAM NotifyParam() { return reinterpret_cast<LPARAM>(&hdr); }
    static KUV_SipNotify* FromHeader(NMHDR* header);
    static KUV_SipNotify* FromNotifyParam(LPARAM lParam) {
        return FromHeader(reinterpret_cast<NMHDR*>(lParam));
    }
};

// The record of a given type whose header this is (the caller knows the type
// from the header's code).
template <class Record>
Record* KuvNotifyFromHeader(NMHDR* header) {
    return static_cast<Record*>(KUV_SipNotify::FromHeader(header));
}

struct KUV_RegisterMsg : KUV_SipNotify {
    int result;
    KUV_RegisterMsg(HWND hWnd, UINT idCtrl, int result);
};

struct KUV_UnregisterMsg : KUV_SipNotify {
    int result;
    KUV_UnregisterMsg(HWND hWnd, UINT idCtrl, int result);
};

struct KUV_CallNotify : KUV_SipNotify {
    KUV_CallNotify(HWND hWnd, UINT idCtrl, int code, CKuvCall* call);
    // DestroyKuvCall of the owner.
    void DeleteControl() override;
    CKuvCall* MoveControl() { return static_cast<CKuvCall*>(KUV_SipNotify::MoveControl()); }
    CKuvCall* GetControl() const { return static_cast<CKuvCall*>(pControl); }
};

// A peer offers a call.
struct KUV_CallMsg : KUV_CallNotify {
    KUV_CallMsg(HWND hWnd, UINT idCtrl, CKuvCall* call);
};

// result 1 to 5: success, rejected, busy, not found, failed.
struct KUV_AnserMsg : KUV_CallNotify {
    int result;
    KUV_AnserMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result);
};

struct KUV_TransferMsg : KUV_CallNotify {
    int result;
    KUV_TransferMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result);
};

struct KUV_CallEndMsg : KUV_CallNotify {
    int result;
    KUV_CallEndMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result);
};

struct KUV_HoldMsg : KUV_CallNotify {
    int result;
    KUV_HoldMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, int result);
};

// The other call carries no reference of the record and is never released by it.
struct KUV_UnholdMsg : KUV_CallNotify {
    int result;
    int kind;
    CKuvCall* pOtherCall;
    KUV_UnholdMsg(HWND hWnd, UINT idCtrl, CKuvCall* call, CKuvCall* otherCall, int kind,
                  int result);
};

// Holds its own copy of the received text, freed with the record.
struct KUV_IMReceiveMsg : KUV_SipNotify {
    char* pText;
    KUV_IMReceiveMsg(HWND hWnd, UINT idCtrl, CKuvIM* im, const char* text);
    ~KUV_IMReceiveMsg() override;
    // DestroyKuvIM of the owner.
    void DeleteControl() override;
    CKuvIM* MoveControl() { return static_cast<CKuvIM*>(KUV_SipNotify::MoveControl()); }
    CKuvIM* GetControl() const { return static_cast<CKuvIM*>(pControl); }
};

// result 1 sent, 4 not found, 5 failed.
struct KUV_IMSendMsg : KUV_SipNotify {
    int result;
    KUV_IMSendMsg(HWND hWnd, UINT idCtrl, CKuvIM* im, int result);
    void DeleteControl() override;
    CKuvIM* MoveControl() { return static_cast<CKuvIM*>(KUV_SipNotify::MoveControl()); }
    CKuvIM* GetControl() const { return static_cast<CKuvIM*>(pControl); }
};

struct KUV_PresenceNotify : KUV_SipNotify {
    KUV_PresenceNotify(HWND hWnd, UINT idCtrl, int code, CKuvPresence* presence);
    // DestroyKuvPresence of the owner.
    void DeleteControl() override;
    CKuvPresence* MoveControl() { return static_cast<CKuvPresence*>(KUV_SipNotify::MoveControl()); }
    CKuvPresence* GetControl() const { return static_cast<CKuvPresence*>(pControl); }
};

struct KUV_AddPresenceMsg : KUV_PresenceNotify {
    int result;
    KUV_AddPresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence, int result);
};

struct KUV_DeletePresenceMsg : KUV_PresenceNotify {
    int result;
    KUV_DeletePresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence, int result);
};

struct KUV_SetPresenceMsg : KUV_PresenceNotify {
    int result;
    KUV_SetPresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence, int result);
};

struct KUV_ChangePresenceMsg : KUV_PresenceNotify {
    int result;
    KUV_ChangePresenceMsg(HWND hWnd, UINT idCtrl, CKuvPresence* presence, int result);
};
