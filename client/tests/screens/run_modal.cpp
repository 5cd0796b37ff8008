/*
 * Drives a modal dialog from inside its own loop: a helper window runs one step per message and
 * then posts itself the message for the next.
 */
#include "run_modal.h"

#include "modal_step.h"
#include "ui-base/messages.h"

namespace screens_test {

INT_PTR RunModal(CDialog& dialog, std::vector<Step> steps) {
    CStepper stepper;
    if (!stepper.Make()) return -100;
    std::size_t next = 0;
    stepper.step = [&](HWND) {
        if (dialog.m_hWnd == nullptr) return;
        if (next < steps.size()) {
            steps[next++](dialog.m_hWnd);
            stepper.PostMessage(WM_APP + 1);
        } else if (dialog.ContinueModal()) {
            dialog.SendMessage(WM_KUV_DLGCLOSE);
        }
    };
    // Posted before DoModal, so it waits in the queue until the dialog's loop runs.
    stepper.PostMessage(WM_APP + 1);
    return dialog.DoModal();
}

}  // namespace screens_test
