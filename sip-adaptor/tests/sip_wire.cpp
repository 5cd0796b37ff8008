/*
 * Sends SIP texts over plain UDP and TCP sockets and waits for their final answers, and holds a
 * crowd of TCP connections open from a child process. Fill completes a text template with an
 * address, a unique token and the body's length before it is sent. Waits that accept a pump run it
 * between short polls, so the caller's own event handling goes on while it waits for an answer.
 * Failures show as an empty string, a false result or a descriptor of -1, never as an exception of
 * this code's own, so callers have to check for them.
 */
#include "sip_wire.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace sip_wire {

namespace {

// The address has to be numeric, as inet_pton looks up no names.
sockaddr_in Address(const char* ip, unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// The status code of a response text, 0 for anything else.
int StatusOf(const std::string& text) {
    // Eleven characters are the eight of "SIP/2.0 " and a three-digit code; atoi starts behind the
    // prefix and stops at the space, so "SIP/2.0 200 OK" gives 200. A request gives 0 and so is
    // never taken for a final answer.
    if (text.rfind("SIP/2.0 ", 0) != 0 || text.size() < 11) return 0;
    return std::atoi(text.c_str() + 8);
}

// Waits for fd to become readable within the time left, pumping meanwhile.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline,
                  const std::function<void()>& pump) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (pump) pump();
        pollfd p{fd, POLLIN, 0};
        // Slices of 20 ms keep the pump running while nothing arrives. An error or a hang-up also
        // ends the wait, and the recv that follows reports it.
        if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
}

}  // namespace

// Replaces $a by the address and each $b by one token shared by the whole text; any other $ stays
// as it is. The process id in the token keeps processes apart, and the counter keeps calls apart.
std::string Fill(const std::string& text, const std::string& address) {
    static std::atomic<int> counter{0};
    std::string token = "w" + std::to_string(getpid()) + "x" + std::to_string(++counter);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size()) {
            char what = text[i + 1];
            if (what == 'a') {
                out += address;
                ++i;
                continue;
            }
            if (what == 'b') {
                out += token;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    std::size_t body = out.find("\r\n\r\n");
    // The length is filled in last because the body may itself have grown by $a or $b. With
    // "hello" after the empty line, the first $l becomes 5; without an empty line it is left
    // standing.
    std::size_t length = out.find("$l");
    if (length != std::string::npos && body != std::string::npos) {
        std::size_t size = out.size() - (body + 4);
        out.replace(length, 2, std::to_string(size));
    }
    return out;
}

std::size_t OpenFiles() {
    std::size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return static_cast<std::size_t>(-1);  // no file left to look
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    // With only descriptors 0, 1 and 2 open, six entries are read and the result is 3.
    return count > 2 ? count - 3 : 0;  // ".", ".." and the directory itself
}

UdpSocket::UdpSocket(const char* ip, unsigned short port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address(ip, port);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) close(fd_);
}

// A timeout, an error and an empty datagram all give an empty string. The buffer is larger than
// any UDP payload over IPv4, so no datagram is cut.
std::string UdpSocket::Receive(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    char buffer[65536];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string UdpSocket::Request(const std::string& text, const char* ip, unsigned short port,
                               int timeoutMs, const std::function<void()>& pump) {
    sockaddr_in to = Address(ip, port);
    if (sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return {};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (WaitReadable(fd_, deadline, pump)) {
        std::string answer = Receive(0);
        // Provisional responses and requests are dropped and the wait goes on, within the one
        // deadline set after sending.
        if (StatusOf(answer) >= 200) return answer;
    }
    return {};
}

TcpClient::TcpClient(const char* localIp, const char* ip, unsigned short port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose; LocalAddress asks it afterwards which port it was.
    sockaddr_in local = Address(localIp, 0);
    sockaddr_in remote = Address(ip, port);
    if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                     connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)) {
        close(fd_);
        fd_ = -1;
    }
}

TcpClient::~TcpClient() {
    if (fd_ >= 0) close(fd_);
}

std::string TcpClient::LocalAddress() const {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) return {};
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

std::string TcpClient::Request(const std::string& text, int timeoutMs,
                               const std::function<void()>& pump) {
    // Without MSG_NOSIGNAL, writing to a connection the other side has closed would end the
    // process with SIGPIPE.
    if (fd_ < 0 || send(fd_, text.data(), text.size(), MSG_NOSIGNAL) < 0) return {};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string stream;
    while (WaitReadable(fd_, deadline, pump)) {
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        stream.append(buffer, static_cast<std::size_t>(n));
        // Responses without bodies: each ends with an empty line.
        std::size_t end;
        // TCP keeps no message bounds: one read may bring a 100 and a 200 together, or half a
        // response. Whole ones are cut off the front and the rest waits for more bytes.
        while ((end = stream.find("\r\n\r\n")) != std::string::npos) {
            std::string answer = stream.substr(0, end + 4);
            stream.erase(0, end + 4);
            if (StatusOf(answer) >= 200) return answer;
        }
    }
    return {};
}

bool TcpClient::WaitClosed(int timeoutMs, const std::function<void()>& pump) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && WaitReadable(fd_, deadline, pump)) {
        char buffer[512];
        // Data still arriving is read and thrown away; an orderly close gives 0 and a reset gives
        // -1, and both count as closed.
        if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
}

ConnectionCrowd::ConnectionCrowd(const char* localIp, const char* ip, unsigned short port,
                                 int count) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // Everything the child needs is made before the fork: it only makes system calls.
    std::vector<int> sockets(static_cast<std::size_t>(count), -1);
    sockaddr_in local = Address(localIp, 0);
    sockaddr_in remote = Address(ip, port);
    // The sockets live in the child, so they take up none of the test process's own descriptors.
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, however it ends
        close(fds[0]);
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        // Raises the soft limit to the hard one, which needs no privilege. Sockets beyond that
        // limit fail to open and are skipped, so the crowd can be smaller than count.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        for (int& s : sockets) {
            s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (s < 0) continue;
            bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local);
            // On a non-blocking socket connect returns at once, so one slow handshake does not
            // hold up the others.
            connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
        }
        // The connections finish in the background; tell the test they were all started.
        const char line[] = "opened\n";
        ssize_t written = write(fds[1], line, sizeof line - 1);
        (void)written;
        // The child must not return from here, or it would run the rest of the test a second time.
        for (;;) pause();
    }
    // With the parent's writing end closed, a child that dies early ends the pipe, and WaitOpened
    // returns false without waiting out its time.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    pipe_ = fds[0];
}

ConnectionCrowd::~ConnectionCrowd() {
    // The check matters, as kill with -1 would signal every process it may reach. Waiting for the
    // child then leaves no zombie behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (pipe_ >= 0) close(pipe_);
}

// True means the connections were started, not that they are established. The line is consumed, so
// this succeeds once.
bool ConnectionCrowd::WaitOpened(int timeoutMs) {
    pollfd p{pipe_, POLLIN, 0};
    if (pipe_ < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[16];
    return read(pipe_, buffer, sizeof buffer) > 0;
}

}  // namespace sip_wire
