#include "xvfb_session.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kuvgtk/gtk_backend.h"

namespace kuvgtk::testing {
namespace {

pid_t g_xvfb = -1;
bool g_started = false;
bool g_ok = false;
std::string g_runtimeDir;

void StopXvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(g_xvfb, &status, WNOHANG) == 0; ++i) usleep(10'000);
        if (waitpid(g_xvfb, &status, WNOHANG) == 0) {
            kill(g_xvfb, SIGKILL);
            waitpid(g_xvfb, &status, 0);
        }
        g_xvfb = -1;
    }
    if (!g_runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_runtimeDir, ignored);
    }
}

// Xvfb picks a free display number itself and writes it to the descriptor.
bool LaunchXvfb() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(fds[1], 3);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    g_xvfb = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 20'000;) {
        if (poll(&p, 1, 100) > 0) {
            char c = 0;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        } else {
            waited += 100;
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                g_xvfb = -1;
                break;
            }
        }
    }
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void PrepareEnvironment() {
    char dir[] = "/tmp/kuv-gtk-test-XXXXXX";
    if (mkdtemp(dir) != nullptr) {
        g_runtimeDir = dir;
        chmod(dir, 0700);
        setenv("XDG_RUNTIME_DIR", dir, 1);
        setenv("XDG_CACHE_HOME", (g_runtimeDir + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_runtimeDir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_runtimeDir + "/config").c_str(), 1);
    }
    // No accessibility bus, no compositing, and WebKit's sandbox off: the
    // tests run as root inside a container without user namespaces.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    setenv("WEBKIT_FORCE_SANDBOX", "0", 1);
    setenv("GDK_BACKEND", "x11", 1);
    // Core X events: synthesized presses (no XTest in this GDK) are delivered.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace

bool StartDisplay() {
    if (g_started) return g_ok;
    g_started = true;
    PrepareEnvironment();
    std::atexit(StopXvfb);
    g_ok = LaunchXvfb() && kuvgtk::Initialize();
    return g_ok;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
    // A tick keeps the blocking iteration from waiting past the time-out.
    const guint tick = g_timeout_add(
        10, [](gpointer) { return G_SOURCE_CONTINUE; }, nullptr);
    bool result = done();
    while (!result && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
        result = done();
    }
    g_source_remove(tick);
    return result;
}

void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

TempDir::TempDir() {
    char dir[] = "/tmp/kuv-gtk-page-XXXXXX";
    if (mkdtemp(dir) != nullptr) path_ = dir;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out << content;
    return file;
}

std::string ScreenshotDir() {
    return KUV_GTK_SCREENSHOT_DIR;
}

}  // namespace kuvgtk::testing
