// The text-message dialogs. CKuvSendImDialog (dialog 140) composes a message
// to the call target, with the configured phrases to insert, and sends it
// through the document; CKuvReceiveImDialog (dialog 141) shows a received
// message with its sender, alerts and offers Reply. Both end with IDCANCEL
// when the line returns to waiting; SENDIM and RECEIVEIM run them:
//
//     CKuvSendImDialog dialog(this);
//     SetOpenDialog(&dialog);
//     dialog.SetTarget(uri, name);  // runs it modally
//     SetOpenDialog(nullptr);
#pragma once

#include "dtmf_dialog.h"  // CKuvDtmfEdit, the dialogs' edit class
#include "icon_button.h"
#include "operation_dialog.h"

class CKuvSendImDialog : public CKuvOperationDialog {
public:
    explicit CKuvSendImDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);

    // Runs the dialog for the target; nothing for an empty URI.
    void SetTarget(LPCTSTR uri, LPCTSTR name);
    void LayoutControls(const CRect& area) override;

    CString m_strTargetName;
    CString m_strTargetUri;
    CString m_strHeader;
    CKuvIconButton m_btnCancel;
    CKuvIconButton m_btnSend;
    CKuvIconButton m_btnInsert;
    CKuvDtmfEdit m_editText;
    CComboBox m_comboPhrases;

    afx_msg void OnSend();
    afx_msg void OnInsert();
    afx_msg void OnPrevPhrase();
    afx_msg void OnNextPhrase();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Ends the operation; the dialog stays until the line is waiting again.
    void OnCancel() override;
    afx_msg BOOL OnImSent(UINT id, NMHDR* pHeader, LRESULT* pResult);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    bool HasPhrases() const;

    DECLARE_MESSAGE_MAP()
};

class CKuvReceiveImDialog : public CKuvClientDialog {
public:
    explicit CKuvReceiveImDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);

    // Runs the dialog for the message and its sender.
    void SetMessage(LPCTSTR uri, LPCTSTR name, LPCTSTR text);
    void LayoutControls(const CRect& area) override;

    CString m_strSenderName;
    CString m_strSenderUri;
    CString m_strHeader;
    CString m_strMessage;
    CKuvDtmfEdit m_editText;
    CKuvIconButton m_btnClose;
    CKuvIconButton m_btnReply;

    // The auto-close timer's id and period.
    static constexpr UINT_PTR kAutoCloseTimer = 1000;
    static constexpr UINT kAutoCloseMs = 500;

    afx_msg void OnReply();
    afx_msg void OnClose();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
