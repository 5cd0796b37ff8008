/*
 * Builds a sipp command line for one scenario, runs it as a child process and gives its exit code
 * and logs to the test. The process writes into dir_, which is declared before process_ and so is
 * removed only after sipp has been stopped.
 */
#include "sipp_peer.h"

#include <chrono>
#include <vector>

namespace siplib_test {

SippPeer::SippPeer(const std::string& scenario, const std::string& ip, unsigned short port,
                   const std::string& remote)
    : ip_(ip), port_(port) {
    std::vector<std::string> argv = {"/usr/bin/sipp"};
    if (!remote.empty()) argv.push_back(remote);
    for (const char* a : {"-sf"}) argv.push_back(a);
    argv.push_back(std::string(SIPLIB_SCENARIOS) + "/" + scenario);
    // sipp ends after one call, or with an error after 12 s, which is before the 15 s that
    // finish() waits by default.
    for (const std::string& a : std::vector<std::string>{
             "-i", ip, "-p", std::to_string(port), "-m", "1", "-timeout", "12s", "-timeout_error",
             "-nostdin", "-trace_err", "-error_file", dir_.path() + "/errors.log", "-trace_msg",
             "-message_file", dir_.path() + "/messages.log", "-s", "service", "-nd"})
        argv.push_back(a);
    process_ = std::make_unique<kuv_test::PeerProcess>(argv, dir_.path() + "/screen.log");
}

bool SippPeer::ready() {
    return process_->started() && kuv_test::WaitForUdp(ip_, port_, std::chrono::seconds(5));
}

int SippPeer::finish(int seconds) {
    return process_->Wait(std::chrono::seconds(seconds));
}

std::string SippPeer::logs() {
    return kuv_test::ReadFile(dir_.path() + "/errors.log") + "\n--- messages ---\n" +
           kuv_test::ReadFile(dir_.path() + "/messages.log");
}

}  // namespace siplib_test
