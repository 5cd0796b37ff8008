// Test support for the pieces that cross processes: a private session
// directory per test and the helper program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "testing/subprocess.h"

namespace win_ipc_test {

inline constexpr int kLineTimeoutMs = 10000;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(runtime_.path().empty());
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    static std::string Peer() { return kuv_test::ProgramFolder() + "/win_ipc_peer"; }
    std::string SessionDir() const { return runtime_.path() + "/kuv"; }

    kuv_test::TempDir runtime_;
};

}  // namespace win_ipc_test
