// The dialogs the session actions run: the two confirmations and the settings.
// Each runs modally as the document's open dialog, with the main window as
// parent.
#include "client_doc.h"
#include "confirm_dialog.h"
#include "resource.h"
#include "settings_dialog.h"

namespace {

template <class Dialog>
INT_PTR RunAsOpenDialog(CKuvClientDoc& doc) {
    Dialog dialog(&doc, AfxGetMainWnd());
    doc.SetOpenDialog(&dialog);
    const INT_PTR result = dialog.DoModal();
    doc.SetOpenDialog(nullptr);
    return result;
}

}  // namespace

INT_PTR CKuvClientDoc::RunConfirmation(UINT nIDTemplate) {
    return nIDTemplate == IDD_CONFIRM_EXIT ? RunAsOpenDialog<CKuvExitDialog>(*this)
                                           : RunAsOpenDialog<CKuvLogoffDialog>(*this);
}

void CKuvClientDoc::OnSettings() {
    RunAsOpenDialog<CKuvSettingsDialog>(*this);
}
