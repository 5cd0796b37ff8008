/*
 * Starts a peer program for a test, ends it again, and looks up UDP sockets through /proc. The
 * constructor forks and the child becomes the program; from then on a positive pid_ means a child
 * that still has to be reaped. Wait polls for its end and Stop builds on Wait, each setting pid_
 * to -1 once the child is reaped, so repeated calls and the destructor do no harm. WaitForUdp lets
 * a test hold back until a peer listens.
 */
#include "testing/peer_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace kuv_test {

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& outputFile) {
    // Built before the fork so that the child need not allocate memory. The pointers refer to
    // argv's own strings, and execv needs the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Standard input is empty, so the peer cannot read the test's terminal. The close-on-exec
        // flag applies to the opened descriptors, not to their dup2 copies.
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, 0);
        setpgid(0, 0);
        // Survives execv. Linux sends it when the thread that forked ends, so construct the object
        // on a thread that outlives the peer.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(args[0], args.data());
        // Reached when execv fails; Wait then reports 127. _exit skips the exit handlers and
        // output buffers copied from the test.
        _exit(127);
    }
}

PeerProcess::~PeerProcess() {
    Stop();
}

int PeerProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return status_;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // Looks before checking the time, so a zero limit still polls once. A child ended by
        // SIGTERM (15) gives 143.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PeerProcess::Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    // On a time-out Wait leaves pid_ set, which is what tells it from a child already reaped.
    if (Wait(std::chrono::milliseconds(3000)) < 0 && pid_ > 0) {
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

void PeerProcess::Kill() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = 128 + SIGKILL;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool WaitForUdp(const std::string& ip, unsigned short port, std::chrono::milliseconds limit) {
    in_addr addr{};
    inet_pton(AF_INET, ip.c_str(), &addr);
    char wanted[32];
    // /proc/net/udp writes the address as the hex of its bytes in host order. Reading it, unlike
    // a trial bind, never takes the port from a peer that is about to bind it. The calling
    // thread's table: a thread may have entered another network namespace than the process's.
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", addr.s_addr, port);
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ReadFile("/proc/thread-self/net/udp").find(wanted) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::vector<int> OwnUdpSockets(const std::string& ip, unsigned short port) {
    std::vector<int> found;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return found;
    while (dirent* entry = readdir(fds)) {
        int fd = std::atoi(entry->d_name);
        // The entries "." and ".." become 0 through atoi and are skipped here with the standard
        // streams.
        if (fd <= 2 || fd == dirfd(fds)) continue;
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) {
            continue;
        }
        sockaddr_in address{};
        length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        if (ip == text) found.push_back(fd);
    }
    closedir(fds);
    return found;
}

}  // namespace kuv_test
