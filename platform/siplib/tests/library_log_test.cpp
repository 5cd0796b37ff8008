// What the stack lets out of the library's own log, and the receive buffer of its SIP socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "log_gate.h"
#include "stack_driver.h"
#include "testing/peer_process.h"

namespace {

using siplib::LogGate;
using siplib_test::StackDriver;

std::size_t Lines(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    return count;
}

// The count a repeat report names, summed over the text.
std::size_t ReportedRepeats(const std::string& text) {
    std::size_t sum = 0;
    const std::string mark = "(repeated ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        sum += std::stoul(text.substr(at + mark.size()));
    }
    return sum;
}

TEST(LogGate, LinesBelowTheBudgetPassWholeAndInOrder) {
    LogGate gate(10);
    std::string out = gate.Feed("tport: ", 0);
    EXPECT_EQ(out, "");
    out += gate.Feed("bound\nnta: ready\n", 1);
    out += gate.Feed("a", 2);
    out += gate.Feed("b\n", 3);
    EXPECT_EQ(out, "tport: bound\nnta: ready\nab\n");
}

TEST(LogGate, OneErrorInATightLoopComesOutOnceASecond) {
    // Half a million repeats a second for four seconds.
    LogGate gate(200);
    std::string out;
    const std::size_t perSecond = 500000;
    for (int64_t second = 0; second < 4; ++second) {
        for (std::size_t i = 0; i < perSecond; ++i) {
            out += gate.Feed("tport_accept: Too many open files\n",
                             second * 1000 + static_cast<int64_t>(i * 1000 / perSecond));
        }
    }
    EXPECT_LE(Lines(out), 6u) << out;
    EXPECT_EQ(out.rfind("tport_accept: Too many open files\n", 0), 0u);
    std::size_t reported = ReportedRepeats(out);
    // Every repeat is counted; only those of the last second wait for their report.
    EXPECT_LE(reported, 4 * perSecond - 1);
    EXPECT_GE(reported, 3 * perSecond - 1);
}

TEST(LogGate, ErrorsThatTakeTurnsAreFoldedToo) {
    LogGate gate(200);
    std::string out;
    for (int i = 0; i < 300000; ++i) {
        const char* line = i % 3 == 0 ? "events IN\n" : i % 3 == 1 ? "accept failed\n" : "retry\n";
        out += gate.Feed(line, i / 100);
    }
    EXPECT_EQ(out.substr(0, 30), "events IN\naccept failed\nretry\n");
    EXPECT_LE(Lines(out), 3u + 3u * 3u) << out;
    EXPECT_GE(ReportedRepeats(out), 300000u - 3u - 3u * 100000u / 3u);
}

TEST(LogGate, ManyDifferentLinesAreHeldToTheBudgetAndTheRestCounted) {
    LogGate gate(50);
    std::string first;
    for (int i = 0; i < 1000; ++i) {
        first += gate.Feed("line " + std::to_string(i) + "\n", i / 2);
    }
    EXPECT_EQ(Lines(first), 50u);
    EXPECT_EQ(first.substr(0, 14), "line 0\nline 1\n");
    std::string next = gate.Feed("later\n", 1000);
    EXPECT_EQ(next, "(950 log lines left out)\nlater\n");
}

TEST(LogGate, AnOverlongLineIsCut) {
    LogGate gate(10);
    std::string out = gate.Feed(std::string(100000, 'x') + "\n", 0);
    EXPECT_EQ(out, std::string(LogGate::kMaxLine, 'x') + " [...]\n");
}

long RmemMax() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    long value = 0;
    in >> value;
    return value;
}

TEST(StackSocket, siplib_UdpReceiveBufferHoldsABurst) {
    StackDriver driver("127.0.0.46", 5060);
    ASSERT_TRUE(driver.ok());
    std::vector<int> sockets = kuv_test::OwnUdpSockets("127.0.0.46", 5060);
    ASSERT_EQ(sockets.size(), 1u);
    int granted = 0;
    socklen_t length = sizeof granted;
    ASSERT_EQ(getsockopt(sockets[0], SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
    // The kernel doubles what it grants for its own book-keeping and caps it at rmem_max.
    long asked = 1024 * 1024;
    long expected = 2 * std::min(asked, RmemMax());
    EXPECT_EQ(granted, expected) << "rmem_max " << RmemMax();
    std::printf("SIP UDP receive buffer: %d bytes (asked for %ld, rmem_max %ld)\n", granted, asked,
                RmemMax());
}

// Runs the stack in a child process whose file table holds only a few descriptors, opens TCP
// connections to it until it can accept no more, and returns what the child wrote to its
// standard error meanwhile.
std::string ErrorsWhileTheFileTableIsFull(const char* ip, const char* debugLevel) {
    kuv_test::TempDir folder;
    std::string errors = folder.path() + "/stderr";
    int ready[2];
    if (pipe(ready) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        rlimit files{40, 40};
        setrlimit(RLIMIT_NOFILE, &files);
        if (debugLevel != nullptr) setenv("KUV_SIP_DEBUG", debugLevel, 1);
        FILE* sink = std::freopen(errors.c_str(), "w", stderr);
        if (sink == nullptr) _exit(2);
        setvbuf(stderr, nullptr, _IONBF, 0);
        StackDriver driver(ip, 5060);
        char mark = driver.ok() ? 'y' : 'n';
        if (write(ready[1], &mark, 1) != 1) _exit(3);
        sleep(30);
        _exit(0);
    }
    close(ready[1]);
    char mark = 0;
    bool started = read(ready[0], &mark, 1) == 1 && mark == 'y';
    close(ready[0]);
    std::vector<int> connections;
    if (started) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(5060);
        inet_pton(AF_INET, ip, &target.sin_addr);
        for (int i = 0; i < 60; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
                close(fd);
                break;
            }
            connections.push_back(fd);
        }
        // The stack meets the full table on every turn of its loop for two seconds.
        sleep(2);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (int fd : connections) close(fd);
    if (!started) return "the stack did not start";
    return kuv_test::ReadFile(errors);
}

TEST(StackLog, siplib_LibraryLogGoesNowhereByDefault) {
    unsetenv("KUV_SIP_DEBUG");
    std::string errors = ErrorsWhileTheFileTableIsFull("127.0.0.44", nullptr);
    EXPECT_TRUE(errors.empty()) << errors.size() << " bytes, from\n" << errors.substr(0, 2000);
}

TEST(StackLog, siplib_DebugLogRepeatsNoErrorWithoutBound) {
    std::string errors = ErrorsWhileTheFileTableIsFull("127.0.0.45", "9");
    std::printf("debug log while the file table is full: %zu bytes, %zu lines in 2 s\n",
                errors.size(), Lines(errors));
    EXPECT_NE(errors.find("Too many open files"), std::string::npos) << errors.substr(0, 2000);
    // At most 200 lines a second get through, whatever the library writes.
    EXPECT_LE(Lines(errors), 4 * 200u) << errors.substr(0, 2000);
}

}  // namespace
