// Running one of the document's screens: a modal dialog built for the
// document, registered as its open dialog while it runs, with the main window
// hidden before and after it when the settings ask for that.
#pragma once

#include "client_doc.h"
#include "resource.h"

// Sends HIDEWINDOW to the main window.
inline void KuvHideMainWindow() {
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_HIDEWINDOW, 0);
}

// Runs the dialog built for the document as the open dialog; `run` hands it
// the call target (URI, name) and runs it modally.
template <class Dialog, typename Run>
void KuvRunScreen(CKuvClientDoc& doc, Run run) {
    if (doc.m_nAutoHideOpen != 0) KuvHideMainWindow();
    Dialog dialog(&doc);
    doc.SetOpenDialog(&dialog);
    CString uri;
    CString name;
    doc.GetCallTarget(uri, name);
    run(dialog, uri, name);
    doc.SetOpenDialog(nullptr);
    if (doc.m_nAutoHideClose != 0) KuvHideMainWindow();
}
