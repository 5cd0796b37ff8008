// sofia-sip's own log. It is not the product's log: it goes nowhere unless the environment
// variable KUV_SIP_DEBUG gives a level from 1 to 9; then the lines up to that level go to
// standard error through a LogGate, so that no message repeats there without bound.
#pragma once

namespace siplib {

// Sets the destination once per process, before the library first runs.
void RouteLibraryLog();

}  // namespace siplib
