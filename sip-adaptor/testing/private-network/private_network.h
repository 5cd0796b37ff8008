// Moves the test process into a network namespace of its own with only the loopback
// interface up, so that servers, the stack and name lookups stay inside it: 127.0.0.1 and
// every port are free there, and nothing can reach another host.
#pragma once

namespace adaptor_testing {

// Must run before any thread is started (the namespace is per thread). True when the process
// now runs in its own namespace.
bool EnterPrivateNetwork();

// True after a successful EnterPrivateNetwork().
bool InPrivateNetwork();

}  // namespace adaptor_testing
