/*
 * Drives dialogs from inside their modal loops through a helper window that keeps posting itself a
 * message. Each arrival counts a settling turn, runs the next step or, after the last one, ends a
 * dialog that is still open, and then posts the next message. A modal loop dispatches these
 * messages too, so the steps advance although the call that opened the dialog has not returned.
 */
#include "dialog_steps.h"

#include <stdlib.h>

#include <filesystem>

#include "modal_step.h"

namespace calls_test {

namespace {

constexpr int kSettleHops = 24;
constexpr int kMaxWaits = 4000;

}  // namespace


namespace {

StepsResult Run(client_test::Session& session, const std::function<void()>& run,
                std::vector<Step> steps) {
    StepsResult result;
    CStepper stepper;
    if (!stepper.Make()) return result;
    CKuvClientDoc& doc = session.Doc();
    std::size_t next = 0;
    int settle = 0;
    int waits = 0;
    bool done = false;
    stepper.step = [&](HWND) {
        if (++waits > kMaxWaits) {
            done = true;
            return;
        }
        if (settle < kSettleHops) {
            ++settle;
            stepper.PostMessage(WM_APP + 1);
            return;
        }
        if (next < steps.size()) {
            // The first step waits for the first dialog; the others run
            // whatever is open by then.
            if (next == 0 && !doc.HasDialogWindow()) {
                stepper.PostMessage(WM_APP + 1);
                return;
            }
            settle = 0;
            // The next message is posted only after the step returns. A step that runs a modal
            // loop itself would sit in it with no further step coming, which is why such buttons
            // are clicked with PostClick.
            steps[next++](doc);
            ++result.ran;
            stepper.PostMessage(WM_APP + 1);
            return;
        }
        if (doc.HasDialogWindow()) {
            result.forced = true;
            doc.GetOpenDialog()->EndDialog(IDCANCEL);
            settle = 0;
            stepper.PostMessage(WM_APP + 1);
            return;
        }
        done = true;
    };
    stepper.PostMessage(WM_APP + 1);
    if (run) run();
    // By now run has returned, if there was one; the pumping handles the remaining turns and opens
    // the dialogs that the session runs by itself.
    for (int round = 0; round < 100 && !done; ++round) session.Pump();
    session.Pump();
    return result;
}

}  // namespace

StepsResult RunSteps(client_test::Session& session, std::vector<Step> steps) {
    return Run(session, nullptr, std::move(steps));
}

StepsResult RunDialog(client_test::Session& session, CDialog& dialog,
                      const std::function<void()>& run, std::vector<Step> steps) {
    // The steps find the dialog through the document. The pointer is taken back afterwards because
    // the dialog belongs to the caller.
    session.Doc().SetOpenDialog(&dialog);
    StepsResult result = Run(session, run, std::move(steps));
    session.Doc().SetOpenDialog(nullptr);
    return result;
}

void Settle(client_test::Session& session) {
    for (int i = 0; i < 4; ++i) session.Pump();
}

void Click(CWnd* dialog, int id) {
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(::GetDlgItem(dialog->GetSafeHwnd(), id)));
}

void PostClick(CWnd* dialog, int id) {
    dialog->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(::GetDlgItem(dialog->GetSafeHwnd(), id)));
}

void Command(CKuvClientDoc& doc, UINT id) {
    doc.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

}  // namespace calls_test
