// The trace facility records nothing.
#include "sip-control/kuv_log.h"

// Discards level, label and text and keeps no state, so a trace scope has no effect beyond its own
// construction and destruction.
CKuvLog::CKuvLog(const char*, const char*) {}
CKuvLog::~CKuvLog() = default;
// Callers still evaluate the arguments, so their side effects happen.
void CKuvLog::Trace(const char*, ...) {}
void CKuvLog::Trace() {}

CKuvLogI::CKuvLogI(const char* label) : CKuvLog("I", label) {}
CKuvLogI::~CKuvLogI() = default;

CKuvLogII::CKuvLogII(const char* label) : CKuvLog("II", label) {}
CKuvLogII::~CKuvLogII() = default;

CKuvLogIII::CKuvLogIII(const char* label) : CKuvLog("III", label) {}
CKuvLogIII::~CKuvLogIII() = default;
