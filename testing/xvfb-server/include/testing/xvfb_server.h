// Test support: a private X server. Xvfb picks a free display number itself
// (-displayfd) and listens on no TCP port; it is stopped (SIGTERM, then
// SIGKILL) and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace kuv_test {

class XvfbServer {
public:
    // Starts Xvfb with one 1024x768x24 screen and waits up to 20 s for it.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", the value for DISPLAY; empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kuv_test
