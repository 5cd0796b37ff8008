// The document's handlers of the state controller's notifications. The frame
// releases and deletes each record after routing; handlers only read it.
#include <vector>

#include "client_doc.h"
#include "command_executor.h"
#include "resource.h"
#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_state_mgr.h"
#include "state-controller/kuv_ui_notify.h"

namespace {

// The single m_nResult value the handlers below treat as failure; any other value counts as
// success.
constexpr int kResultFailed = 5;

// The cast is unchecked, so each handler must name the record type that belongs to its own
// notification.
template <typename Record>
Record* RecordOf(NMHDR* header) {
    return static_cast<Record*>(KUV_SipNotify::FromHeader(header));
}

template <typename Record>
bool Failed(NMHDR* header) {
    return RecordOf<Record>(header)->m_nResult == kResultFailed;
}

// Only queues the message, so it runs after the current handler has returned; without a main
// window it is dropped.
void PostToMain(UINT message, WPARAM wParam) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(message, wParam, 0);
}

}  // namespace

// Takes over the other party's name and address first, then the new state, and last opens or
// closes the screen that fits the state.
void CKuvClientDoc::OnCallStateNotify(NMHDR* pHeader, LRESULT*) {
    auto* record = RecordOf<KUVUI_StateChanged>(pHeader);
    if (CKuvCall* call = record->MoveControl(); call != nullptr) {
        std::vector<char> name(1024, '\0'), uri(1024, '\0');
        call->GetName(name.data());
        call->GetSipUri(uri.data());
        // Forces an end to both texts even if a call filled its buffer to the last byte.
        name.back() = uri.back() = '\0';
        SetCallTarget(uri.data(), name.data());
    }
    // Read before SetCallState overwrites it; state 5 below depends on where the line came from.
    const int previous = m_nCallState;
    SetCallState(record->m_nStateId);
    switch (record->m_nStateId) {
        case 2:
            // Sent rather than posted, so the dialog has handled the close request before this
            // handler returns.
            if (HasDialogWindow()) m_pOpenDialog->SendMessage(WM_KUV_DLGCLOSE, 0, 0);
            break;
        case 3:
        case 10:
            PostToMain(WM_COMMAND, ID_SENDCALL);
            break;
        case 4:
            PostToMain(WM_COMMAND, ID_RECEIVE);
            break;
        // The in-call screen replaces the open calling or incoming-call
        // dialog: TALK runs after that dialog is closed.
        case 5:
            // Going from 4 to 5 issues TALK, while going from 7 back to 5 issues nothing.
            if (previous != 7) PostCommand(ID_TALK);
            break;
        case 7:
        case 8:
        case 11:
            PostCommand(ID_TALK);
            break;
        case 9:
        case 12:
            // The record itself names the command to run. By then m_nCallState is already 9 or 12,
            // which OnSendIm and OnReceiveIm require.
            PostToMain(WM_COMMAND, record->m_nAfterCommand);
            break;
        default:
            break;
    }
}

void CKuvClientDoc::OnNotifyIgnored(NMHDR*, LRESULT*) {}

void CKuvClientDoc::OnAnswerNotify(NMHDR* pHeader, LRESULT*) {
    if (Failed<KUVUI_Answerd>(pHeader)) ReportError(IDS_ERR_SEND, MB_ICONASTERISK);
}

void CKuvClientDoc::OnDisconnectNotify(NMHDR* pHeader, LRESULT*) {
    // Runs before the result is looked at, so a failed disconnect silences the alerts too.
    StopAlerts();
    if (Failed<KUVUI_Disconnected>(pHeader)) ReportError(IDS_ERR_DISCONNECT, MB_ICONASTERISK);
}

void CKuvClientDoc::OnUnholdNotify(NMHDR* pHeader, LRESULT*) {
    if (Failed<KUVUI_Unholded>(pHeader)) ReportError(IDS_ERR_HOLD, MB_ICONASTERISK);
}

void CKuvClientDoc::OnTransferNotify(NMHDR* pHeader, LRESULT*) {
    if (Failed<KUVUI_Transferd>(pHeader)) ReportError(IDS_ERR_FORWARD, MB_ICONASTERISK);
}

void CKuvClientDoc::OnImSendNotify(NMHDR* pHeader, LRESULT*) {
    if (Failed<KUVUI_IMSended>(pHeader)) ReportError(IDS_ERR_SEND_MESSAGE, MB_ICONASTERISK);
}

// A missing text is passed on as an empty one, and without a control the name and address stay
// empty; the message is executed in either case.
void CKuvClientDoc::OnReceiveImNotify(NMHDR* pHeader, LRESULT*) {
    auto* record = RecordOf<KUVUI_IMReceived>(pHeader);
    const CString text = record->m_pszText != nullptr ? record->m_pszText : "";
    std::vector<char> name(1024, '\0'), uri(1024, '\0');
    if (CKuvIM* im = record->GetControl(); im != nullptr) {
        im->GetSipUri(uri.data());
        im->GetName(name.data());
        name.back() = uri.back() = '\0';
    }
    CKuvCommandExecutor executor(AfxGetMainWnd());
    executor.ExecuteMessageText(text, uri.data(), name.data());
}

void CKuvClientDoc::OnRegistNotify(NMHDR* pHeader, LRESULT*) {
    if (Failed<KUVUI_Registerd>(pHeader)) {
        // A registrar that refuses the credentials leaves no error number; the
        // user is told all the same before the logon page comes back.
        ReportError(IDS_ERR_REGISTER, MB_ICONASTERISK, true);
        PostCommand(ID_SWITCH_LOGON);
        // The logon command above is only queued, so this call runs before the page is switched.
        ExitSipControl();
        return;
    }
    PostCommand(ID_SWITCH_VIEW);
}

void CKuvClientDoc::OnUnregistNotify(NMHDR* pHeader, LRESULT*) {
    // When the program is exiting, a failure takes the normal path below, so it cannot keep the
    // window from closing. Otherwise the early return leaves the password in place.
    if (Failed<KUVUI_Unregisterd>(pHeader) && m_nExitAfterLogoff == 0) {
        ExitSipControl();
        ReportError(IDS_ERR_UNREGISTER, MB_ICONASTERISK);
        PostCommand(ID_SWITCH_LOGON);
        return;
    }
    // The logon page's query is built from this member, so after a logoff it carries the user id
    // but an empty password.
    m_strPasswd.Empty();
    m_nAutoReject = 0;
    m_nManner = 0;
    ExitSipControl();
    if (m_nExitAfterLogoff != 0) {
        PostToMain(WM_CLOSE, 0);
    } else {
        PostCommand(ID_SWITCH_LOGON);
    }
}
