/*
 * Runs another program as a child process and gives tests helpers for its files and its readiness.
 * The constructor forks and executes, Wait polls for the end, and Stop, also called by the
 * destructor, ends the whole process group. A positive pid_ means a child not yet reaped; it
 * becomes -1 after reaping, so that a process id the system may reuse is not signalled.
 */
#include "peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace adaptor_testing {

Peer::Peer(const std::vector<std::string>& argv, const std::string& outputFile) {
    // The pointer array is built before fork, so the child need not allocate memory between fork
    // and execv. The first element must be a path, as execv does not search PATH.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The copies on 1 and 2 survive execv, while the original descriptor closes there
            // because of O_CLOEXEC.
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, 0);
        // A group of its own lets Stop reach the program's children through kill(-pid_) without
        // hitting the test. The next call has the kernel kill the program if the thread that
        // started it ends first.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process; Wait then reports 127.
        _exit(127);
    }
}

Peer::~Peer() {
    Stop();
}

// Checks at least once, even with a limit of 0. A program ended by a signal yields 128 plus its
// number, so SIGKILL (9) gives 137. Later calls return the stored status.
int Peer::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return status_;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Peer::Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    if (Wait(std::chrono::milliseconds(3000)) < 0 && pid_ > 0) {
        // The group had three seconds to end after SIGTERM. SIGKILL cannot be caught, so the wait
        // that follows may block.
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

TempDir::TempDir() {
    std::string pattern = "/tmp/adaptor-peer-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable string. On failure path_
    // stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Probes by binding the address itself: only EADDRINUSE counts as taken. Other errors, such as an
// address this host does not have, run on to the limit and give false. Each probe socket is closed
// before the pause, leaving the port free for the peer.
bool WaitForUdp(const std::string& ip, unsigned short port, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
        bool taken = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                     errno == EADDRINUSE;
        close(fd);
        if (taken) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace adaptor_testing
