// The two screens of a call that is not yet connected.
//
// CKuvCallingDialog (dialog 136): the outgoing call while it is placed. It
// shows the callee and a status line and plays the calling tone; Disconnect
// cancels the call; when the peer cannot take it (tied up, busy, not found)
// Close replaces Disconnect and Message or Voice leave a message instead. It
// ends when the line goes back to waiting.
//
// CKuvReceiveDialog (dialog 137): the incoming call. It rings and counts the
// ringing time; Answer or Reject; when the caller gives up it turns into a
// missed-call notice with Call back and Close, which "KUV_DLGCLOSE" does not
// close.
//
// The document's SENDCALL and RECEIVE run them as its open dialog:
//
//     CKuvCallingDialog dialog(this);
//     SetOpenDialog(&dialog);
//     dialog.SetTarget(uri, name, GetCallState());
//     SetOpenDialog(nullptr);
#pragma once

#include "afx/datetime.h"
#include "client_dialog.h"
#include "icon_button.h"

// The peer's name as the call screens show it: without its outer double
// quotes when permitdquote is exactly 1.
CString KuvShownPeerName(const CKuvClientDoc* pDoc, const CString& name);

class CKuvCallingDialog : public CKuvClientDialog {
public:
    explicit CKuvCallingDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);
    // Stops every alert of the document.
    ~CKuvCallingDialog() override;

    // Stores the callee and the state (3 or 10) and runs the dialog; nothing
    // for an empty URI.
    INT_PTR SetTarget(LPCTSTR uri, LPCTSTR name, int state);
    void LayoutControls(const CRect& area) override;

    int m_nState = 3;
    CString m_strName;
    CString m_strUri;
    CString m_strStatus;
    CKuvIconButton m_btnClose;
    CKuvIconButton m_btnDisconnect;
    CKuvIconButton m_btnVoice;
    CKuvIconButton m_btnMessage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnClose();
    afx_msg void OnDisconnect();
    afx_msg void OnMessage();
    afx_msg void OnVoice();
    // Cancels a call still being placed, then has the controller run the
    // command after its state change, and ends the dialog.
    void CancelAndRun(UINT nCommand);
    afx_msg void OnAnswered(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnDisconnected(NMHDR* pHeader, LRESULT* pResult);
    // Claims only the operating states 9 and 12.
    afx_msg BOOL OnStateChanged(UINT nID, NMHDR* pHeader, LRESULT* pResult);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};

class CKuvReceiveDialog : public CKuvClientDialog {
public:
    static constexpr UINT kTimerId = 1000;

    explicit CKuvReceiveDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);
    // Stops every alert of the document.
    ~CKuvReceiveDialog() override;

    // Stores the caller and runs the dialog; nothing for an empty URI.
    INT_PTR SetCaller(LPCTSTR uri, LPCTSTR name);
    void LayoutControls(const CRect& area) override;

    COleDateTime m_startTime;  // when the object was made
    CString m_strName;
    CString m_strUri;
    CString m_strStatus;
    COLORREF m_background = 0;
    BYTE m_bMissed = 0;
    CKuvIconButton m_btnAnswer;
    CKuvIconButton m_btnReject;
    CKuvIconButton m_btnCallBack;
    CKuvIconButton m_btnClose;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnAnswer();
    afx_msg void OnReject();
    afx_msg void OnCallBack();
    afx_msg void OnCloseButton();
    afx_msg void OnClick();
    afx_msg void OnDblClick();
    // The call ended before it was answered: the missed-call notice.
    afx_msg void OnStateNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg LRESULT OnDlgClose(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
