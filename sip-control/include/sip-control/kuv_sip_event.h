// CKuvSipEvent: the poster bound to one window and control id. Each poster
// makes its notification record on the heap and posts it as WM_NOTIFY; the
// record and the reference it holds then belong to the receiving window.
//
// Every poster returns 1 when the record was posted and 0 otherwise: when the
// window is gone (nothing is made) and when posting fails (the record is freed
// again without releasing its control, so that the reference stays with the
// control library, as for a window that is gone). Safe from any thread; never
// sends.
#pragma once

#include "sip-control/kuv_sip.h"
#include "win/types.h"

class CKuvSipEvent {
public:
    CKuvSipEvent(HWND hWnd, UINT idCtrl);
    CKuvSipEvent(const CKuvSipEvent&) = delete;
    CKuvSipEvent& operator=(const CKuvSipEvent&) = delete;
    virtual ~CKuvSipEvent();

    virtual int IMSendNotify(CKuvIM* im, int result);

    HWND GetHWND() const { return m_hWnd; }

    int RegisterNotify(int result);
    int UnregisterNotify(int result);
    int CallNotify(CKuvCall* call);
    int AnswerNotify(CKuvCall* call, int result);
    int TransferNotify(CKuvCall* call, int result);
    int CallEndNotify(CKuvCall* call, int result);
    int HoldNotify(CKuvCall* call, int result);
    int UnholdNotify(CKuvCall* call, CKuvCall* otherCall, int kind, int result);
    // The record keeps its own copy of the text; the caller's buffer may go.
    int IMReceiveNotify(CKuvIM* im, const char* receiveText);
    int PresenceAddNotify(CKuvPresence* presence, int result);
    int PresenceDeleteNotify(CKuvPresence* presence, int result);
    int PresenceSetNotify(CKuvPresence* presence, int result);
    int PresenceChangeNotify(CKuvPresence* presence, int result);

private:
    const HWND m_hWnd;
    const UINT m_idCtrl;
};
