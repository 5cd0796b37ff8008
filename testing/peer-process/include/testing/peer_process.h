// Test support: a peer program (Kamailio, sipp, baresip) started by a test with its output in a
// file; stopped and reaped, with everything it started, when the object goes. Private folders
// and file reading come from testing/subprocess.h.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/subprocess.h"

namespace kuv_test {

class PeerProcess {
public:
    // Runs argv[0] (a full path) with its standard output and error in outputFile, in a
    // process group of its own that is killed when the test dies.
    PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Whether the program was started (it may have ended since).
    bool started() const { return pid_ > 0 || status_ >= 0; }
    // The process id while it runs and has not been reaped, else -1.
    pid_t pid() const { return pid_; }
    // The exit code (128 + signal when killed), or -1 when it did not end within the limit.
    int Wait(std::chrono::milliseconds limit);
    // SIGTERM to its group, SIGKILL after 3 s, then reaped.
    void Stop();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

void WriteFile(const std::string& path, const std::string& text);
// Waits until a UDP socket of the calling thread's network namespace is bound to the address and port.
bool WaitForUdp(const std::string& ip, unsigned short port, std::chrono::milliseconds limit);
// The descriptors of this process's own UDP sockets bound to the address and port.
std::vector<int> OwnUdpSockets(const std::string& ip, unsigned short port);

}  // namespace kuv_test
