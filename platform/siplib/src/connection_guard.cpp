#include "connection_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace siplib {

namespace {

constexpr unsigned kDefaultIdleMs = 60000;

// The TCP connections (secondary transports) that the transport lets us walk: from the root
// of each primary's tree onwards. Connections before the root come into view as others are
// closed and the tree is rebalanced.
std::vector<tport_t*> visibleConnections(tport_t* master) {
    std::vector<tport_t*> found;
    if (!master) return found;
    for (tport_t* primary = tport_primaries(master); primary; primary = tport_next(primary)) {
        if (!tport_is_tcp(primary)) continue;
        for (tport_t* c = tport_secondary(primary); c; c = tport_next(c)) {
            if (!tport_is_closed(c)) found.push_back(c);
        }
    }
    return found;
}

}  // namespace

OpenFileCounter::OpenFileCounter() {
    dir_ = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OpenFileCounter::~OpenFileCounter() {
    if (dir_ >= 0) close(dir_);
}

std::size_t OpenFileCounter::count() const {
    if (dir_ < 0 || lseek(dir_, 0, SEEK_SET) != 0) return 0;
    std::size_t count = 0;
    alignas(8) char buffer[8192];
    for (;;) {
        ssize_t n = getdents64(dir_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (entry->d_name[0] != '.') ++count;
            at += entry->d_reclen;
        }
    }
    return count;
}

std::size_t ConnectionGuard::capFor(std::uint64_t fileLimit, std::uint64_t openFiles) {
    std::uint64_t left = fileLimit > openFiles ? fileLimit - openFiles : 0;
    std::uint64_t cap = left / 2;
    if (cap > kMaxConnections) cap = kMaxConnections;
    if (cap < 8) cap = 8;
    return static_cast<std::size_t>(cap);
}

unsigned ConnectionGuard::idleMs() {
    // Tests shorten the idle time; the value is milliseconds.
    const char* text = std::getenv("KUV_SIP_TCP_IDLE_MS");
    if (text && *text) {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        if (end && !*end && value >= 100 && value <= kDefaultIdleMs)
            return static_cast<unsigned>(value);
    }
    return kDefaultIdleMs;
}

ConnectionGuard::ConnectionGuard() {
    rlimit files{};
    std::uint64_t limit = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    baseline_ = files_.count();
    cap_ = capFor(limit, baseline_);
}

ConnectionGuard::~ConnectionGuard() {
    release();
}

void ConnectionGuard::keep(tport_t* connection) {
    if (!connection || !tport_is_secondary(connection) || !tport_is_tcp(connection)) return;
    if (kept_.count(connection)) return;
    if (kept_.size() >= kMaxKept) {
        auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
        tport_unref(oldest->first);
        kept_.erase(oldest);
    }
    kept_[tport_ref(connection)] = ++counter_;
}

void ConnectionGuard::release() {
    for (auto& [connection, order] : kept_) tport_unref(connection);
    kept_.clear();
    seen_.clear();
}

void ConnectionGuard::setAccepting(tport_t* master, bool on) {
    if (on == accepting_ || !master) return;
    for (tport_t* primary = tport_primaries(master); primary; primary = tport_next(primary)) {
        if (!tport_is_tcp(primary)) continue;
        if (on)
            tport_continue(primary);
        else
            tport_stall(primary);
    }
    accepting_ = on;
}

void ConnectionGuard::check(tport_t* master, const std::set<tport_t*>& busy, std::int64_t nowMs) {
    // A kept connection the peer closed is let go.
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (tport_is_closed(it->first) || tport_is_shutdown(it->first)) {
            tport_unref(it->first);
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<tport_t*> open = visibleConnections(master);
    std::map<tport_t*, Seen> seen;
    std::vector<std::pair<std::uint64_t, tport_t*>> candidates;  // closable, oldest first
    for (tport_t* c : open) {
        auto it = seen_.find(c);
        Seen& s = seen[c] = it != seen_.end() ? it->second : Seen{++counter_, nowMs};
        if (!busy.count(c) && !kept_.count(c)) candidates.emplace_back(s.order, c);
    }
    seen_.swap(seen);
    std::sort(candidates.begin(), candidates.end());
    std::size_t closed = 0;
    for (auto& [order, c] : candidates) {
        if (nowMs - seen_[c].sinceMs < static_cast<std::int64_t>(idleMs_)) continue;
        tport_shutdown(c, 2);
        seen_.erase(c);
        order = 0;  // done with
        ++closed;
    }

    // Every file opened since the stack started counts as a connection: the estimate errs on
    // the side of the file limit.
    std::size_t files = files_.count();
    std::size_t used = files > baseline_ ? files - baseline_ : 0;
    used = std::max(used, open.size());
    used = used > closed ? used - closed : 0;
    // Below half the cap new connections are taken; above the cap accepting stops and the
    // oldest connections go until there is that room again (a queue of connections waiting
    // to be accepted is worked through quickly that way).
    std::size_t room = cap_ / 2;
    if (used <= room) {
        setAccepting(master, true);
        return;
    }
    if (used <= cap_ && accepting_) return;
    setAccepting(master, false);
    std::size_t excess = used - room;
    for (auto& [order, c] : candidates) {
        if (excess == 0) break;
        if (order == 0) continue;  // closed for its age above
        tport_shutdown(c, 2);
        seen_.erase(c);
        --excess;
    }
}

}  // namespace siplib
