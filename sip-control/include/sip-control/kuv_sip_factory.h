// CKuvSipFactory: loads a SIP control library (a plug-in named like
// "KuvSipRoviv.dll", found in the program folder) and asks its export
// NewCKuvSip for the control object. The library stays loaded until the
// factory is destroyed, also when it lacks the export; the caller deletes the
// control object before it destroys the factory.
#pragma once

#include "sip-control/kuv_sip.h"
#include "win/types.h"

// The one export of a control library: a new control object, constructed but
// not initialised (InitSipControl not called).
extern "C" __attribute__((visibility("default"))) CKuvSip* NewCKuvSip();
using PFN_NewCKuvSip = CKuvSip* (*)();

class CKuvSipFactory {
public:
    CKuvSipFactory();
    CKuvSipFactory(const CKuvSipFactory&) = delete;
    CKuvSipFactory& operator=(const CKuvSipFactory&) = delete;
    // Unloads the library, when one was loaded.
    virtual ~CKuvSipFactory();

    // None when the library cannot be loaded or has no NewCKuvSip. One library
    // per factory: once one is loaded, further calls return none.
    CKuvSip* CreateSipControl(const char* name);

    // The loaded library, or none.
    HMODULE GetModule() const { return m_hModule; }

private:
    HMODULE m_hModule = nullptr;
};
