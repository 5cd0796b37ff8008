/*
 * Starts a client with the program path put before its arguments as argv[0], and offers the
 * polling wait that tests use for conditions without a notification.
 */
#include <thread>

#include "testing/client_fixture.h"

namespace kuv_test {
namespace {

std::vector<std::string> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

ClientProcess::ClientProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& outputFile)
    : process_(Argv(program, args), outputFile) {}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the clock, so even a zero limit tests once. With 120 ms and an instant
        // check, it runs at about 0, 50, 100 and 150 ms.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace kuv_test
