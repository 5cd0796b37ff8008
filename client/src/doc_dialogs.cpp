// The dialogs the session actions run: the two confirmations and the settings.
// Each runs modally as the document's open dialog, with the main window as
// parent.
#include "client_doc.h"
#include "resource.h"
#include "ui-base/dialog_base.h"

INT_PTR CKuvClientDoc::RunConfirmation(UINT nIDTemplate) {
    CKuvDialogBase dialog(nIDTemplate, AfxGetMainWnd());
    SetOpenDialog(&dialog);
    const INT_PTR result = dialog.DoModal();
    SetOpenDialog(nullptr);
    return result;
}

void CKuvClientDoc::OnSettings() {
    CKuvDialogBase dialog(IDD_SETTINGS, AfxGetMainWnd());
    SetOpenDialog(&dialog);
    dialog.DoModal();
    SetOpenDialog(nullptr);
}
