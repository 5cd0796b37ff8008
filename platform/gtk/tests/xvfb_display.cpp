#include "xvfb_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gtkdesktop/desktop.h"

extern char** environ;

namespace gtk_test {
namespace {

class XvfbDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // The write end must survive exec: duplicate it without close-on-exec.
        const int keep = dup(fds[1]);
        const std::string keepFd = std::to_string(keep);
        const char* argv[] = {"Xvfb",        "-displayfd", keepFd.c_str(), "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp",          "-noreset", nullptr};
        ASSERT_EQ(posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ),
                  0);
        close(keep);
        close(fds[1]);
        std::string display;
        pollfd p{fds[0], POLLIN, 0};
        for (int waited = 0; waited < 100; ++waited) {
            if (poll(&p, 1, 100) > 0) {
                char buffer[32];
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                display.append(buffer, static_cast<std::size_t>(n));
                if (display.find('\n') != std::string::npos) break;
            }
        }
        close(fds[0]);
        while (!display.empty() && (display.back() == '\n' || display.back() == '\r'))
            display.pop_back();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start within 10 s";
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GTK_A11Y", "none", 1);
        ASSERT_TRUE(gtkdesktop::InstallDesktop()) << "no display on :" << display;
    }

    void TearDown() override {
        gtkdesktop::RemoveDesktop();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(100000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }

private:
    pid_t pid_ = -1;
};

}  // namespace

bool UseXvfbDesktop() {
    ::testing::AddGlobalTestEnvironment(new XvfbDesktop);
    return true;
}

}  // namespace gtk_test
