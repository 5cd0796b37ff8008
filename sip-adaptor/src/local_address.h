// The local IPv4 address that the adaptor listens on and writes into its Contact and SDP.
#pragma once

#include <string>

// The address the kernel chooses as source toward the first of the given servers that is
// set (dotted IPv4 texts, port for the route lookup); else the first non-loopback address
// of an interface that is up; else 127.0.0.1. The host's own name is not used: on many
// systems it stands for 127.0.1.1, which no peer can reach.
std::string ChooseLocalAddress(const char* registrar, const char* proxy, unsigned short port);
