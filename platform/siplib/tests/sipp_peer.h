// sipp running one scenario of tests/scenarios against the stack, with its logs in a temp dir.
#pragma once

#include <memory>
#include <string>

#include "testing/peer_process.h"

namespace siplib_test {

class SippPeer {
public:
    // remote empty: sipp waits as a server; else it calls remote ("ip:port").
    SippPeer(const std::string& scenario, const std::string& ip, unsigned short port,
             const std::string& remote = "");
    bool ready();
    // sipp's exit code (0: the scenario matched), -1 when it did not end in time.
    int finish(int seconds = 15);
    std::string logs();

private:
    kuv_test::TempDir dir_;
    std::string ip_;
    unsigned short port_;
    std::unique_ptr<kuv_test::PeerProcess> process_;
};

}  // namespace siplib_test
