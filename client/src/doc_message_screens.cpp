// The text-message screens: SENDIM opens the compose dialog and RECEIVEIM the
// received message, each modally as the document's open dialog while the line
// is operating (states 9 and 12).
#include "client_doc.h"
#include "message_dialogs.h"
#include "resource.h"
#include "screen_runner.h"

namespace {

bool Operating(int state) {
    return state == 9 || state == 12;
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
    KuvRunScreen<CKuvSendImDialog>(
        *this, [](CKuvSendImDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetTarget(uri, name);
        });
}

void CKuvClientDoc::OnReceiveIm() {
    if (!Operating(GetCallState())) return;
    const CString message = m_strReceivedMessage;
    KuvRunScreen<CKuvReceiveImDialog>(
        *this, [&message](CKuvReceiveImDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetMessage(uri, name, message);
        });
}
