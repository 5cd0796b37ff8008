/*
 * Forks an X server and learns its display number through a pipe that the child holds as
 * descriptor 3. The constructor sets a display only when characters have arrived, and the
 * destructor ends a child that is not yet reaped.
 */
#include "testing/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kuv_test {

XvfbServer::XvfbServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy open, read would not report the end of the pipe when Xvfb dies.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Only polls that bring nothing count: 200 of 100 ms make 20 s.
    for (int waited = 0; waited < 20'000;) {
        if (poll(&p, 1, 100) > 0) {
            char c = 0;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        } else {
            waited += 100;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
        }
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10'000);
    // A child reaped in the loop makes this call return -1, so no SIGKILL goes to a pid that may
    // be in use again.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

}  // namespace kuv_test
