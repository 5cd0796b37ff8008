/*
 * Gives a test program one virtual display, started on first demand and shared by its tests, and
 * helpers for waiting and for temporary files. StartDisplay prepares the environment, launches
 * Xvfb and then initializes the backend; that order matters because the toolkit reads the
 * variables when it starts. The file's globals remember the outcome for later calls and hold what
 * the exit handler has to release. RunUntil drives the GLib main context, and RunFor is built on
 * it.
 */
#include "xvfb_session.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "kuvgtk/gtk_backend.h"
#include "testing/xvfb_server.h"

namespace kuvgtk::testing {
namespace {

std::unique_ptr<kuv_test::XvfbServer> g_xvfb;
bool g_started = false;
bool g_ok = false;
std::string g_runtimeDir;

void StopXvfb() {
    g_xvfb.reset();
    if (!g_runtimeDir.empty()) {
        std::error_code ignored;
        // The error_code overload reports failure without throwing; an exception leaving an exit
        // handler would terminate the program.
        std::filesystem::remove_all(g_runtimeDir, ignored);
    }
}

bool LaunchXvfb() {
    g_xvfb = std::make_unique<kuv_test::XvfbServer>();
    if (!g_xvfb->ok()) return false;
    setenv("DISPLAY", g_xvfb->display().c_str(), 1);
    return true;
}

void PrepareEnvironment() {
    // A writable array, since mkdtemp replaces the X characters in place.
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
    // Set before the attempt, so a failed start is not repeated: later calls return the same false
    // at once.
    g_started = true;
    PrepareEnvironment();
    std::atexit(StopXvfb);
    // The backend is initialized only when the server runs and DISPLAY points at it.
    g_ok = LaunchXvfb() && kuvgtk::Initialize();
    return g_ok;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    // GLib's clock counts microseconds: 500 ms become 500000. The cast comes before the
    // multiplication so that long time-outs do not overflow an int.
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
    // A tick keeps the blocking iteration from waiting past the time-out.
    const guint tick = g_timeout_add(
        10, [](gpointer) { return G_SOURCE_CONTINUE; }, nullptr);
    // Asked once before waiting, so a condition that already holds succeeds even with a time-out
    // of 0.
    bool result = done();
    while (!result && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
        // Asked again after the iteration, so a condition met in the last one counts although the
        // time is up.
        result = done();
    }
    g_source_remove(tick);
    return result;
}

void RunFor(int ms) {
    // The condition never holds, so the whole time-out is spent dispatching events.
    RunUntil([] { return false; }, ms);
}

TempDir::TempDir() {
    char dir[] = "/tmp/kuv-gtk-page-XXXXXX";
    // On failure path_ stays empty, which tells the destructor that there is nothing to remove.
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
