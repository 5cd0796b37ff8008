// Test support for the cooperation tests: a private session directory per test
// and client processes made from the helper program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/subprocess.h"

namespace coop_test {

inline constexpr int kLineTimeoutMs = 10000;

class CoopProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(runtime_.path().empty());
        // Children inherit it, so that each test has a lock of its own.
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }

    static std::string Peer() { return kuv_test::ProgramFolder() + "/coop_test_peer"; }

    // A client process that has taken the lock (and, by default, is ready).
    std::unique_ptr<kuv_test::Subprocess> StartClient(std::vector<std::string> env = {}) {
        auto client = kuv_test::Subprocess::Start(Peer(), {"client"}, env);
        EXPECT_NE(client, nullptr);
        if (client == nullptr) return nullptr;
        EXPECT_TRUE(client->WaitForLine("locked", kLineTimeoutMs));
        return client;
    }

    kuv_test::TempDir runtime_;
};

// Puts a copy of the cooperation library into `folder`, readable by every
// user: the client it starts is the one beside the copy.
inline bool CopyLibraryInto(const std::string& folder) {
    const std::string copy = folder + "/libKuvCoop.so";
    std::error_code error;
    std::filesystem::copy_file(kuv_test::ProgramFolder() + "/libKuvCoop.so", copy,
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error && chmod(folder.c_str(), 0755) == 0 && chmod(copy.c_str(), 0755) == 0;
}

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

inline std::string Fnv(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The "data ..." report the helper gives for a delivery of `text` with its zero,
// handled on the client's UI thread, wParam the window itself.
inline std::string DataLineFor(const std::string& text, bool modal = false) {
    const std::string payload = text + std::string(1, '\0');
    return "data " + std::to_string(payload.size()) + " " + Fnv(payload) + " term=1 self=1 ui=1" +
           (modal ? " modal=1" : " modal=0");
}

}  // namespace coop_test
