// CKuvTalkDialog (dialog 139): the screen of a connected call and of the hold
// and transfer states around it. It counts the connected time, offers Hold,
// Forward, DTMF, Volume and Disconnect as the call state allows, follows the
// state changes of the line, and gives the call its own wave-out volume: the
// volume of the last call comes back when it opens ("volume"), the one from
// before the call when it ends ("oldvolume").
//
// The document's TALK (and ALKBACK) runs it as the open dialog:
//
//     CKuvTalkDialog dialog(this);
//     SetOpenDialog(&dialog);
//     dialog.SetPeer(uri, name, GetCallState());
//     SetOpenDialog(nullptr);
#pragma once

#include "afx/datetime.h"
#include "client_dialog.h"
#include "icon_button.h"

class CKuvCall;

class CKuvTalkDialog : public CKuvClientDialog {
public:
    static constexpr UINT kTimerId = 1000;

    explicit CKuvTalkDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);

    // Stores the peer and the state and runs the dialog; nothing for an empty URI.
    INT_PTR SetPeer(LPCTSTR uri, LPCTSTR name, int state);
    void LayoutControls(const CRect& area) override;

    // The stored wave-out volume ("volume" when bCallVolume, else
    // "oldvolume") becomes the wave-out volume; nothing when it is missing.
    static void RestoreVolume(BOOL bCallVolume);
    // Stores the wave-out volume under "volume" or "oldvolume".
    static void SaveVolume(BOOL bCallVolume);
    // One step of each channel up or down (6553), kept within 6553 to 65535.
    static void StepVolume(BOOL bUp);

    // The buttons, the state and the status line for the state, stopping the
    // alerts first; with both name and URI the peer changes too.
    void UpdateState(LPCTSTR uri, LPCTSTR name, int state);
    void UpdateFromCall(CKuvCall* call, int state);

    int m_nState = 0;
    CString m_strName;
    CString m_strUri;
    CString m_strStatus;
    COleDateTime m_startTime;
    CDialog* m_pNested = nullptr;
    CWnd* m_pFocusButton = nullptr;
    CKuvIconButton m_btnDtmf;
    CKuvClickButton m_btnHold;
    CKuvIconButton m_btnForward;
    CKuvClickButton m_btnVolume;
    CKuvIconButton m_btnDisconnect;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnDisconnect();
    afx_msg void OnHold();
    afx_msg void OnForward();
    afx_msg void OnVolume();
    afx_msg void OnDtmf();
    afx_msg void OnVolumeUp();
    afx_msg void OnVolumeDown();
    afx_msg void OnClick();
    afx_msg void OnDblClick();
    // Claims the states 2, 5, 7 and 8.
    afx_msg BOOL OnStateChanged(UINT nID, NMHDR* pHeader, LRESULT* pResult);
    afx_msg LRESULT OnDlgClose(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    // Keeps the call's volume, brings back the one from before, ends the dialog.
    void EndTalk();

    DECLARE_MESSAGE_MAP()
};
