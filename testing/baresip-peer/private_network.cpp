/*
 * Gives the calling thread a new network namespace, then runs the ip program once per step to
 * bring up loopback and a veth pair with an address on each end. The first step that fails ends
 * the set-up, and its command line becomes the error text.
 */
#include "private_network.h"

#include <sched.h>

#include <chrono>
#include <vector>

#include "testing/peer_process.h"

namespace kuv_e2e {
namespace {

bool RunIp(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    kuv_test::PeerProcess ip(argv, "/dev/null");
    return ip.started() && ip.Wait(std::chrono::seconds(5)) == 0;
}

}  // namespace

std::string EnterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) return "unshare(CLONE_NEWNET) failed";
    // Order matters: kuvsa and kuvsb exist only after the "link add" step, and the address and
    // "up" steps name them.
    const std::vector<std::vector<std::string>> steps = {
        {"link", "set", "lo", "up"},
        {"link", "add", "kuvsa", "type", "veth", "peer", "name", "kuvsb"},
        {"addr", "add", std::string(kOurHost) + "/24", "dev", "kuvsa"},
        {"addr", "add", std::string(kPeerHost) + "/24", "dev", "kuvsb"},
        {"link", "set", "kuvsa", "up"},
        {"link", "set", "kuvsb", "up"},
    };
    for (const auto& step : steps) {
        if (!RunIp(step)) {
            std::string text = "ip";
            for (const auto& word : step) text += " " + word;
            return text + " failed";
        }
    }
    return {};
}

}  // namespace kuv_e2e
