// The verbs of a command text. This file holds only Execute, so that the
// verb table can grow here on its own.
#include "command_executor.h"

void CKuvCommandExecutor::Execute(LPCSTR, LPCSTR) {
    // The verbs act on the document's session, calls and messages, which the
    // client does not have yet: no verb runs.
}
