// The adaptor writes its trace lines at level II through the system's trace facility, which
// records nothing; no trace line ever carries a password.
#pragma once

#include "sip-control/kuv_log.h"

using CKuvSipTraceII = CKuvLogII;
