#include "connection_guard.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace siplib {

namespace {

constexpr unsigned kDefaultIdleMs = 60000;

// Every TCP connection (secondary transport) under the agent's transports.
std::vector<tport_t*> tcpConnections(tport_t* master) {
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

std::size_t ConnectionGuard::capFor(std::uint64_t fileLimit, std::uint64_t openFiles) {
    std::uint64_t left = fileLimit > openFiles ? fileLimit - openFiles : 0;
    std::uint64_t cap = left / 2;
    if (cap > kMaxConnections) cap = kMaxConnections;
    if (cap < 8) cap = 8;
    return static_cast<std::size_t>(cap);
}

std::size_t ConnectionGuard::processCap() {
    rlimit files{};
    std::uint64_t limit = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    std::uint64_t open = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++open;
        closedir(dir);
    }
    return capFor(limit, open);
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

void ConnectionGuard::check(tport_t* master, const std::set<tport_t*>& busy) {
    // A kept connection the peer closed is let go.
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (tport_is_closed(it->first) || tport_is_shutdown(it->first)) {
            tport_unref(it->first);
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<tport_t*> open = tcpConnections(master);
    std::map<tport_t*, std::uint64_t> seen;
    for (tport_t* c : open) {
        auto it = seen_.find(c);
        seen[c] = it != seen_.end() ? it->second : ++counter_;
    }
    seen_.swap(seen);
    if (open.size() <= cap_) return;
    std::vector<std::pair<std::uint64_t, tport_t*>> candidates;
    for (tport_t* c : open) {
        if (busy.count(c) || kept_.count(c)) continue;
        candidates.emplace_back(seen_[c], c);
    }
    std::sort(candidates.begin(), candidates.end());
    std::size_t excess = open.size() - cap_;
    for (std::size_t i = 0; i < candidates.size() && i < excess; ++i) {
        tport_shutdown(candidates[i].second, 2);
        seen_.erase(candidates[i].second);
    }
}

}  // namespace siplib
