// Bounds on the stack's TCP connections. The transport closes a connection that nobody used
// for the idle time; on top of that the guard keeps the number of open connections under a cap
// well below the process's file limit, closing the oldest ones that no transaction uses first,
// so that a crowd of idle connections can neither fill the file table (where accepting new
// connections fails and the listening socket stays readable for ever) nor starve UDP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "sofia.h"

namespace siplib {

class ConnectionGuard {
public:
    // The cap for a file limit with openFiles already in use: half of the files left, at
    // most kMaxConnections, at least 8.
    static std::size_t capFor(std::uint64_t fileLimit, std::uint64_t openFiles);
    // The cap for this process now.
    static std::size_t processCap();
    static constexpr std::size_t kMaxConnections = 256;
    // How long a connection may stay unused before the transport closes it, in ms.
    static unsigned idleMs();

    explicit ConnectionGuard(std::size_t cap) : cap_(cap) {}
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // A connection our own requests went out on (to the registrar or proxy): kept open, never
    // closed by the idle time or the cap, while the peer keeps it.
    void keep(tport_t* connection);
    // Looks at every TCP connection under master; closes the oldest ones not in busy while
    // more than the cap are open.
    void check(tport_t* master, const std::set<tport_t*>& busy);
    // Gives back the references of the kept connections (before the agent goes).
    void release();

    std::size_t cap() const { return cap_; }

private:
    static constexpr std::size_t kMaxKept = 16;
    std::size_t cap_;
    std::uint64_t counter_ = 0;
    std::map<tport_t*, std::uint64_t> seen_;  // connection -> order in which it was first seen
    std::map<tport_t*, std::uint64_t> kept_;  // referenced connections, by order of keeping
};

}  // namespace siplib
