/*
 * Forks a program with its output sent to a file, and follows it through pid_ until it has been
 * reaped. A pid_ of -1 means that there is no child to signal, so wait() and stop() may be called
 * repeatedly and the destructor may call stop() after either. The rest gives tests a scratch
 * folder, a file reader and a poll for a bound UDP port.
 */
#include "peer_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace siplib_test {

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // Its own process group lets stop(), which signals -pid_, reach helpers forked by the peer
        // too.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(args[0], args.data());
        // Reached only when execv fails; started() is true even then, and wait() reports 127.
        _exit(127);
    }
}

PeerProcess::~PeerProcess() {
    stop();
}

int PeerProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return status_;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // A death by signal maps above 128: SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void PeerProcess::stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    if (wait(std::chrono::milliseconds(3000)) < 0 && pid_ > 0) {
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "siplib-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    // File errors go into ec, since a destructor must not throw.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitForUdp(const std::string& ip, unsigned short port, std::chrono::milliseconds limit) {
    in_addr addr{};
    inet_pton(AF_INET, ip.c_str(), &addr);
    char wanted[32];
    // /proc/net/udp writes the address as the hex of its bytes in host order.
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", addr.s_addr, port);
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (readFile("/proc/net/udp").find(wanted) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace siplib_test
