// Runs steps inside the modal loops that a session opens by itself: the first
// step runs once a dialog of the document is open, each other one once the
// queue has settled after the step before (the notifications of the scripted control take a few
// hops). A dialog still open after the last step is ended, and that is
// written down as forced.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client_doc.h"
#include "session_fixture.h"

namespace calls_test {

using Step = std::function<void(CKuvClientDoc& doc)>;

struct StepsResult {
    int ran = 0;          // steps that ran
    bool forced = false;  // a dialog was still open after the last step
};

// The session of the call tests (its local history lies in a folder of its own).
using CallSession = client_test::Session;

// Pumps the session with the steps; returns when every step ran and no
// dialog is open any more (or the bound of turns ran out).
StepsResult RunSteps(client_test::Session& session, std::vector<Step> steps);
// The same for a dialog the test runs itself as the document's open dialog:
// `run` runs it modally (SetPeer, DoModal, ...).
StepsResult RunDialog(client_test::Session& session, CDialog& dialog,
                      const std::function<void()>& run, std::vector<Step> steps);

// Settles the queue without a dialog.
void Settle(client_test::Session& session);

// A click of a dialog's button as the button sends it.
void Click(CWnd* dialog, int id);
// The same click posted: for a button that runs a nested dialog, whose loop
// then runs the steps that follow.
void PostClick(CWnd* dialog, int id);
// A command to the dialog (soft keys, CLICK, DBLCLICK) as the document routes it.
void Command(CKuvClientDoc& doc, UINT id);

}  // namespace calls_test
