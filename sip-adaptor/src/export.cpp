// The plug-in's one plain export, looked up by name by the plug-in factory.
#include <new>

#include "control_object.h"

extern "C" __attribute__((visibility("default"))) CKuvSip* NewCKuvSip() {
    // One control per process: its callbacks and timers find it through one pointer.
    if (CKuvSip_Der::s_pKuvSip_Der.load() != nullptr) return nullptr;
    return new (std::nothrow) CKuvSip_Der();
}
