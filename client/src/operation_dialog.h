// CKuvOperationDialog: a client dialog that stands for a user operation of the
// line (composing or recording a message). Its cancel soft keys end the
// operation as Cancel does, and it ends itself when the line is waiting again,
// which is how the operation's end (sent, failed or cancelled) closes it.
// Derived dialogs map the soft keys and the state notification:
//
//     ON_COMMAND(32924, OnSoftCancel)
//     ON_NOTIFY_EX(KUVUI_CODE_STATE_CHANGED, IDC_SIP_CONTROL, OnStateChanged)
#pragma once

#include "client_dialog.h"

class CKuvOperationDialog : public CKuvClientDialog {
public:
    using CKuvClientDialog::CKuvClientDialog;

    // The dialog's OnCancel.
    afx_msg void OnSoftCancel();

protected:
    // State 2 (waiting) ends the dialog with IDCANCEL; the notification is
    // never claimed, so it still reaches the document.
    afx_msg BOOL OnStateChanged(UINT id, NMHDR* pHeader, LRESULT* pResult);
};
