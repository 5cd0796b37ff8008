// Ending a user operation of the line. The document holds no state controller
// yet, so there is no operation to end and the call reports success.
#include "client_doc.h"

BOOL CKuvClientDoc::EndOperation() {
    return TRUE;
}
