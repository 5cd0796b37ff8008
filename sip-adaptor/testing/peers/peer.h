// A peer program (Kamailio, sipp) started by a test with its output in a file; stopped and
// reaped, with everything it started, when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace adaptor_testing {

class Peer {
public:
    Peer(const std::vector<std::string>& argv, const std::string& outputFile);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Started() const { return pid_ > 0 || status_ >= 0; }
    // The exit code, or -1 when the program did not end within the limit.
    int Wait(std::chrono::milliseconds limit);
    void Stop();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A private folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// Waits until something is bound to the UDP address and port.
bool WaitForUdp(const std::string& ip, unsigned short port, std::chrono::milliseconds limit);

}  // namespace adaptor_testing
