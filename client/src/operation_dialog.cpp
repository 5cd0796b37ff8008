// The dialogs of a user operation.
#include "operation_dialog.h"

#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_ui_notify.h"

namespace {

constexpr int kWaiting = 2;

}  // namespace

// Goes through the virtual OnCancel, so a derived dialog's override, such as the one in
// CKuvSendImDialog, also runs when a soft key cancels.
void CKuvOperationDialog::OnSoftCancel() {
    OnCancel();
}

BOOL CKuvOperationDialog::OnStateChanged(UINT, NMHDR* pHeader, LRESULT*) {
    const auto* record = KuvNotifyFromHeader<KUVUI_StateChanged>(pHeader);
    if (record != nullptr && record->m_nStateId == kWaiting) EndDialog(IDCANCEL);
    return FALSE;
}
