// The sending side of the session figures, run as a program of its own and
// built without sanitizers, so that the cooperation library and the platform
// layer it loads are the product's code and nothing else is in the process:
//
//   coop_round_trip <path of libKuvCoop.so> <count>
//
// Delivers <count> command URLs whose verb does nothing to the running client
// and prints the spread of their round trips, then of the two looks at the
// instance lock that every delivery makes first.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void PrintSpread(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    const double p90 = values[std::min(values.size() - 1, values.size() * 9 / 10)];
    std::printf("%-44s n=%zu median=%.3f ms p90=%.3f ms min=%.3f ms max=%.3f ms\n", what,
                values.size(), median, p90, values.front(), values.back());
}

template <typename Call>
double TimeMs(Call&& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s <libKuvCoop.so> <count>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto send = reinterpret_cast<void (*)(const char*)>(dlsym(library, "KuvCoopSendKuvCommand"));
    auto detect = reinterpret_cast<int (*)()>(dlsym(library, "KuvCoopDetectExecute"));
    auto waitReady = reinterpret_cast<void* (*)()>(dlsym(library, "KuvCoopWaitReady"));
    if (send == nullptr || detect == nullptr || waitReady == nullptr) return 1;

    std::vector<double> trips, detects, waits;
    for (int i = 0; i < count; ++i) {
        trips.push_back(TimeMs([&] { send("kuv://kuv.cmd/?cmd=Display?target=elsewhere"); }));
    }
    for (int i = 0; i < count; ++i) {
        detects.push_back(TimeMs([&] { detect(); }));
        waits.push_back(TimeMs([&] { waitReady(); }));
    }
    PrintSpread("command URL round trip through libKuvCoop.so", trips);
    PrintSpread("  of which: is a client running", detects);
    PrintSpread("  of which: is it ready (and its window)", waits);
    return 0;
}
