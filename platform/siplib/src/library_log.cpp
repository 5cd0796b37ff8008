#include "library_log.h"

#include <sofia-sip/su_log.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "log_gate.h"

namespace siplib {

namespace {

// Far more than the library writes while it works normally.
constexpr std::size_t kLinesPerSecond = 200;

struct GatedStderr {
    std::mutex lock;
    LogGate gate{kLinesPerSecond};
};

void Discard(void* /*stream*/, char const* /*format*/, va_list /*ap*/) {}

void ToStderr(void* stream, char const* format, va_list ap) {
    auto* sink = static_cast<GatedStderr*>(stream);
    char piece[2048];
    int n = std::vsnprintf(piece, sizeof piece, format, ap);
    if (n < 0) return;
    std::size_t length = std::min(static_cast<std::size_t>(n), sizeof piece - 1);
    int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::string out;
    {
        std::lock_guard guard(sink->lock);
        out = sink->gate.Feed(std::string_view(piece, length), nowMs);
    }
    if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stderr);
}

// The level that KUV_SIP_DEBUG asks for; 0 when it is absent or not a number from 1 to 9.
unsigned DebugLevel() {
    const char* value = std::getenv("KUV_SIP_DEBUG");
    if (value == nullptr || *value == '\0') return 0;
    char* end = nullptr;
    long level = std::strtol(value, &end, 10);
    if (*end != '\0' || level < 1) return 0;
    return static_cast<unsigned>(std::min(level, 9L));
}

}  // namespace

void RouteLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Every log of the library without a destination of its own writes through the
        // default one.
        unsigned level = DebugLevel();
        if (level == 0) {
            su_log_redirect(su_log_default, Discard, nullptr);
            return;
        }
        // Kept for the whole process: the library may log until it is unloaded.
        static GatedStderr& sink = *new GatedStderr;
        su_log_set_level(su_log_default, level);
        su_log_redirect(su_log_default, ToStderr, &sink);
    });
}

}  // namespace siplib
