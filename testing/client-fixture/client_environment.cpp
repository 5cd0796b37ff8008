#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "testing/client_fixture.h"

namespace kuv_test {
namespace {

const char* const kNames[] = {
    "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR", "DISPLAY",
    "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE", "GTK_A11Y",
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "LSAN_OPTIONS",
    // Sound devices a test may choose for its clients.
    "KUV_SOUND_DEVICE", "KUV_SOUND_CAPTURE_FILE", "KUV_SOUND_PLAY_FILE"};

}  // namespace

ClientEnvironment::ClientEnvironment(const std::string& display) {
    for (const char* name : kNames) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name,
                            value != nullptr ? std::make_unique<std::string>(value) : nullptr);
    }
    char pattern[] = "/tmp/kuv-client-env-XXXXXX";
    if (mkdtemp(pattern) != nullptr) root_ = pattern;
    runtime_ = root_ + "/runtime";
    config_ = root_ + "/config";
    for (const std::string& dir :
         {runtime_, config_, root_ + "/tmp", root_ + "/cache", root_ + "/data"}) {
        std::filesystem::create_directories(dir);
        chmod(dir.c_str(), 0700);
    }
    Apply();
    // No session bus: the saved password's key is kept in the key file.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("WAYLAND_DISPLAY");
    if (display.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", display.c_str(), 1);
    }
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    // The web view under Xvfb as root inside a container (set for tests only).
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    // Leaks of the desktop's libraries are not the client's.
    setenv("LSAN_OPTIONS", "suppressions=" KUV_CLIENT_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
}

void ClientEnvironment::Apply() const {
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("TMPDIR", tempDir().c_str(), 1);
}

ClientEnvironment::~ClientEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value != nullptr) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::error_code error;
    if (!root_.empty()) std::filesystem::remove_all(root_, error);
}

}  // namespace kuv_test
