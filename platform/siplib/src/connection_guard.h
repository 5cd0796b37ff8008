// Bounds on the stack's TCP connections. The transport closes a connection that nobody used
// for the idle time; on top of that the guard keeps the files the stack's connections take
// under a cap well below the process's file limit. Above the cap it stops accepting on the
// listening sockets (a full file table would leave them readable for ever, and the stack
// thread spinning on them) and closes the oldest connections that no transaction uses,
// making room for new ones; UDP is never affected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "sofia.h"

namespace siplib {

// Counts this process's open files through a directory handle kept open, so that counting
// needs no free file itself.
class OpenFileCounter {
public:
    OpenFileCounter();
    ~OpenFileCounter();
    OpenFileCounter(const OpenFileCounter&) = delete;
    OpenFileCounter& operator=(const OpenFileCounter&) = delete;
    // The open files, its own directory handle included; 0 when they cannot be counted.
    std::size_t count() const;

private:
    int dir_ = -1;
};

class ConnectionGuard {
public:
    static constexpr std::size_t kMaxConnections = 256;
    // The cap for a file limit with openFiles already in use: half of the files left, at
    // most kMaxConnections, at least 8.
    static std::size_t capFor(std::uint64_t fileLimit, std::uint64_t openFiles);
    // How long a connection may stay unused before the transport closes it, in ms.
    static unsigned idleMs();

    // The cap follows the file limit and the files open now.
    ConnectionGuard();
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // A connection our own requests went out on (to the registrar or proxy): kept open, never
    // closed by the idle time or the cap, while the peer keeps it.
    void keep(tport_t* connection);
    // Looks at the files and the TCP connections under master at nowMs: a connection open for
    // the idle time that no transaction uses (busy) and that we did not keep is closed (the
    // transport's own idle timer starts only with a first message); above the cap, accepting
    // stops and the oldest such connections are closed until half the cap is left; there,
    // accepting resumes.
    void check(tport_t* master, const std::set<tport_t*>& busy, std::int64_t nowMs);
    // Gives back the references of the kept connections (before the agent goes).
    void release();

private:
    static constexpr std::size_t kMaxKept = 16;
    void setAccepting(tport_t* master, bool on);

    unsigned idleMs_ = idleMs();
    OpenFileCounter files_;
    std::size_t baseline_ = 0;  // files open before any connection
    std::size_t cap_ = kMaxConnections;
    bool accepting_ = true;
    std::uint64_t counter_ = 0;
    struct Seen {
        std::uint64_t order = 0;  // in which it was first seen
        std::int64_t sinceMs = 0;
    };
    std::map<tport_t*, Seen> seen_;
    std::map<tport_t*, std::uint64_t> kept_;  // referenced connections, by order of keeping
};

}  // namespace siplib
