// The text-message screens: SENDIM opens the compose dialog and RECEIVEIM the
// received message, each modally as the document's open dialog while the line
// is operating (states 9 and 12).
#include "client_doc.h"
#include "message_dialogs.h"
#include "resource.h"

namespace {

void SendHide() {
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_HIDEWINDOW, 0);
}

bool Operating(int state) {
    return state == 9 || state == 12;
}

// Runs the dialog built for the document as the open dialog; `run` hands it
// the call target and runs it modally.
template <class Dialog, typename Run>
void RunMessageScreen(CKuvClientDoc& doc, Run run) {
    if (doc.m_nAutoHideOpen != 0) SendHide();
    Dialog dialog(&doc);
    doc.SetOpenDialog(&dialog);
    CString uri;
    CString name;
    doc.GetCallTarget(uri, name);
    run(dialog, uri, name);
    doc.SetOpenDialog(nullptr);
    if (doc.m_nAutoHideClose != 0) SendHide();
}

}  // namespace

void CKuvClientDoc::OnSendIm() {
    if (!Operating(GetCallState())) return;
    // Reply from a received message: that dialog closes first, then SENDIM
    // runs again with no dialog open.
    if (IsDialogOpen()) {
        CloseDialogAndRun(ID_SENDIM, 0);
        return;
    }
    RunMessageScreen<CKuvSendImDialog>(
        *this, [](CKuvSendImDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetTarget(uri, name);
        });
}

void CKuvClientDoc::OnReceiveIm() {
    if (!Operating(GetCallState())) return;
    const CString message = m_strReceivedMessage;
    RunMessageScreen<CKuvReceiveImDialog>(
        *this, [&message](CKuvReceiveImDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetMessage(uri, name, message);
        });
}
