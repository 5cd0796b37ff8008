// A small fake control library for tests (plug-in libKuvFakeSip.so, loaded as
// "KuvFakeSip.dll"): its NewCKuvSip gives a CKuvFakeSip, which makes calls,
// text messages and presence controls that count their references and keep a
// ledger of what happened to each. It never deletes a control twice: a release
// of a control that is unknown or already deleted is counted instead.
//
// Tests reach the ledger through the virtual operations below, so they need the
// plug-in only at run time.
#pragma once

#include "sip-control/kuv_sip.h"

// What happened to one control.
struct KuvFakeLedgerLine {
    bool known = false;  // the fake made this control
    int made = 0;        // references given: the making's and each added one
    int released = 0;    // references released through the Destroy operations
    bool deleted = false;

    int Live() const { return made - released; }
};

class CKuvFakeSip : public CKuvSip {
public:
    // What the control library does before it reports a notification that
    // names the control: one more reference.
    virtual void AddReference(const void* control) = 0;
    virtual KuvFakeLedgerLine Ledger(const void* control) const = 0;
    // Releases of controls that were unknown, already deleted or of another family.
    virtual int BadReleases() const = 0;
    virtual int LiveControls() const = 0;
};

// The name the plug-ins are loaded by.
inline constexpr const char* kKuvFakeSipLibrary = "KuvFakeSip.dll";
inline constexpr const char* kKuvFakeSipNoExportLibrary = "KuvFakeSipNoExport.dll";
