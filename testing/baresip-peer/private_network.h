// A private network namespace for the calling thread (and the threads and
// programs it starts afterwards): loopback up and a veth pair whose two ends
// carry the two hosts of a call. Nothing sent there leaves the namespace.
#pragma once

#include <string>

namespace kuv_e2e {

constexpr const char* kOurHost = "10.99.0.1";
constexpr const char* kPeerHost = "10.99.0.2";

// Moves the calling thread into a new network namespace and sets it up.
// Empty on success, else what failed.
std::string EnterPrivateNetwork();

}  // namespace kuv_e2e
