// A peer program (Kamailio, sipp) started by a test, with its output in a file, stopped and
// reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace siplib_test {

class PeerProcess {
public:
    PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit code, or -1 when the program did not end within the time.
    int wait(std::chrono::milliseconds limit);
    void stop();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A private folder that is removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
// Waits until something listens on the UDP address and port.
bool waitForUdp(const std::string& ip, unsigned short port, std::chrono::milliseconds limit);

}  // namespace siplib_test
