/*
 * Brings up a bus daemon and then a keyring daemon on it, and takes both down again in the
 * destructor. The order matters: the socket must exist before clients are pointed at it, and the
 * environment must be set before the keyring daemon and dbus-send look for the bus. A wait that
 * times out does not throw but leaves ready_ false, so callers have to ask ready() first. The
 * environment belongs to the whole process, so two overlapping sessions would disturb each other.
 */
#include "keyring_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace win_test {
namespace {

using namespace std::chrono_literals;

bool WaitForSocket(const std::string& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    struct stat info {};
    // Another kind of file under this name does not count; the wait goes on until a socket is
    // there or the limit has passed.
    while (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

KeyringSession::KeyringSession(const std::string& folder) {
    const std::string socket = folder + "/bus";
    address_ = "unix:path=" + socket;
    bus_ = std::make_unique<kuv_test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                 "--address=" + address_},
        folder + "/bus.log");
    // At this point keyring_ is still null and the environment untouched, so the destructor has
    // just the bus to stop.
    if (!WaitForSocket(socket, 5000ms)) return;

    // The keyring daemon keeps its files under this folder and takes its
    // unlock password on standard input.
    const std::string runtime = folder + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(folder + "/data");
    ::chmod(runtime.c_str(), 0700);
    SetEnvironment("DBUS_SESSION_BUS_ADDRESS", address_);
    SetEnvironment("XDG_DATA_HOME", folder + "/data");
    SetEnvironment("XDG_RUNTIME_DIR", runtime);
    // The shell receives the password as $0, the argument after the script, so it needs no quoting
    // inside the script. printf %s adds no newline to it.
    keyring_ = std::make_unique<kuv_test::PeerProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "printf %s \"$0\" | exec /usr/bin/gnome-keyring-daemon "
                                 "--foreground --unlock --components=secrets",
                                 "test password"},
        folder + "/keyring.log");
    ready_ = WaitForService(folder);
}

KeyringSession::~KeyringSession() {
    // The keyring daemon is a client of the bus, so it is stopped first.
    if (keyring_) keyring_->Stop();
    if (bus_) bus_->Stop();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void KeyringSession::SetEnvironment(const std::string& name, const std::string& value) {
    // Saves a variable on the first change alone, so a second change cannot overwrite the
    // original. The value is copied because setenv may invalidate the pointer from getenv. An
    // empty optional records that the variable was unset, and the destructor then removes it.
    if (savedEnvironment_.count(name) == 0) {
        const char* old = std::getenv(name.c_str());
        savedEnvironment_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

bool KeyringSession::WaitForService(const std::string& folder) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    const std::string answer = folder + "/owner.txt";
    while (std::chrono::steady_clock::now() < end) {
        kuv_test::PeerProcess ask(
            {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
            answer);
        // Exit code 0 means just that the bus replied; the text of the reply says whether the name
        // has an owner. The deadline is checked between rounds, so the last one may run past it.
        if (ask.Wait(3000ms) == 0 &&
            kuv_test::ReadFile(answer).find("boolean true") != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

}  // namespace win_test
