// The call screens: SENDCALL opens the outgoing-call dialog, RECEIVE the
// incoming-call dialog (or rejects or answers at once), TALK and ALKBACK the
// in-call dialog. Each screen runs modally as the document's open dialog, in
// the call states that allow it.
#include <initializer_list>

#include "call_dialogs.h"
#include "client_doc.h"
#include "resource.h"
#include "talk_dialog.h"
#include "win/sync.h"

namespace {

void SendHide() {
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_HIDEWINDOW, 0);
}

// Runs the dialog built for the document as the open dialog; `run` hands it
// the call target and runs it modally.
template <class Dialog, typename Run>
void RunScreen(CKuvClientDoc& doc, Run run) {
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

bool OneOf(int state, std::initializer_list<int> states) {
    for (int s : states) {
        if (s == state) return true;
    }
    return false;
}

}  // namespace

void CKuvClientDoc::OnSendCall() {
    const int state = GetCallState();
    if (!OneOf(state, {3, 10})) return;
    RunScreen<CKuvCallingDialog>(
        *this, [state](CKuvCallingDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetTarget(uri, name, state);
        });
}

void CKuvClientDoc::OnReceive() {
    if (GetCallState() != 4) return;
    if (m_nAutoReject != 0) {
        SetKuvHistoryData(kKuvHistoryReceived);
        Reject(2);
        return;
    }
    if (m_nUseAutoRecieve != 0) {
        m_alert.Ring();
        Sleep(1000);
        m_alert.StopAll();
        SetKuvHistoryData(kKuvHistoryReceived);
        Answer();
        return;
    }
    RunScreen<CKuvReceiveDialog>(*this, [](CKuvReceiveDialog& dialog, const CString& uri,
                                           const CString& name) { dialog.SetCaller(uri, name); });
}

void CKuvClientDoc::OnTalk() {
    const int state = GetCallState();
    if (!OneOf(state, {5, 6, 7, 8, 11})) return;
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_CMDUPDATE, 0);
    RunScreen<CKuvTalkDialog>(
        *this, [state](CKuvTalkDialog& dialog, const CString& uri, const CString& name) {
            dialog.SetPeer(uri, name, state);
        });
}
