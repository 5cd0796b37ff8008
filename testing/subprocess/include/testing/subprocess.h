// Test support: a child process whose standard input and output are pipes to
// the test (its standard error stays the test's), read line by line with a
// time-out; and private temporary folders.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kuv_test {

class Subprocess {
public:
    // Runs `program` with `args`; `env` entries ("NAME=VALUE") replace or add
    // to this process's environment. NULL when it could not be started.
    static std::unique_ptr<Subprocess> Start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::vector<std::string>& env = {});
    ~Subprocess();  // kills the process when it still runs
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool WriteLine(const std::string& line);
    // The next line of its output without the line feed; nothing at the end of
    // the output or when none came within the time.
    std::optional<std::string> ReadLine(int timeoutMs);
    // Reads lines until one equals `line`; false at the end or the time-out.
    bool WaitForLine(const std::string& line, int timeoutMs);
    void Signal(int sig);
    // The wait status, or nothing when it did not end in time.
    std::optional<int> Wait(int timeoutMs);
    pid_t pid() const { return pid_; }

private:
    Subprocess(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
    pid_t pid_;
    int in_;
    int out_;
    std::string buffer_;
    bool reaped_ = false;
};

// The folder of the running test program (where every test helper is built).
std::string ProgramFolder();

// A new folder of its own under /tmp, removed with everything in it by the
// destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace kuv_test
