// Test support: a private D-Bus session bus on a socket in a test folder, with
// a keyring daemon on it that serves the Secret Service from an unlocked
// keyring of its own. The session's address (and the daemon's folders) are put
// into this process's environment; both daemons are stopped and the
// environment restored when the object goes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "testing/peer_process.h"

namespace win_test {

class KeyringSession {
public:
    // `folder` receives the bus socket, the keyring's files and the logs.
    explicit KeyringSession(const std::string& folder);
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    // Whether the Secret Service answers on the bus.
    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }

private:
    bool WaitForService(const std::string& folder);
    void SetEnvironment(const std::string& name, const std::string& value);

    std::map<std::string, std::optional<std::string>> savedEnvironment_;

    std::string address_;
    std::unique_ptr<kuv_test::PeerProcess> bus_;
    std::unique_ptr<kuv_test::PeerProcess> keyring_;
    bool ready_ = false;
};

}  // namespace win_test
