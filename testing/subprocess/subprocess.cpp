// Child processes for tests, and private temporary folders.

#include "testing/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kuv_test {
namespace {

using Clock = std::chrono::steady_clock;

// Drops each inherited entry whose name, the part before '=', also occurs in extra, then appends
// extra whole. With "LANG=C" in extra, an inherited "LANG=de" disappears and "LANGUAGE=de" stays.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) {
            if (x.substr(0, x.find('=')) == name) replaced = true;
        }
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Never negative, because poll takes a negative time-out as waiting without limit; a deadline that
// has passed gives 0, a check without waiting.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::unique_ptr<Subprocess> Subprocess::Start(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const std::vector<std::string>& env) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the pipe ends out of the started program; only the copies that dup2
    // makes on descriptors 0 and 1 survive there.
    if (pipe2(toChild, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    // argv and envp hold pointers into these strings, so each string vector is complete before its
    // pointers are taken and lives until posix_spawn returns.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = MergedEnvironment(env);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here in either case. If the parent kept the write end of
    // fromChild, ReadLine would never see the end of the output.
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return nullptr;
    }
    return std::unique_ptr<Subprocess>(new Subprocess(pid, toChild[1], fromChild[0]));
}

Subprocess::~Subprocess() {
    if (!reaped_) {
        // SIGKILL cannot be caught, so the blocking waitpid ends and leaves no zombie.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    close(in_);
    close(out_);
}

bool Subprocess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Lines already buffered are returned first, even with a time-out of 0. One read may bring several
// lines or part of one; the remainder stays in buffer_ for the next call. An unfinished last line
// is not returned.
std::optional<std::string> Subprocess::ReadLine(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        pollfd p{out_, POLLIN, 0};
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t got = read(out_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool Subprocess::WaitForLine(const std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // All reads share one deadline, so a stream of other lines cannot prolong the wait. Lines read
    // on the way are lost to later calls.
    while (auto got = ReadLine(MillisecondsLeft(deadline))) {
        if (*got == line) return true;
    }
    return false;
}

void Subprocess::Signal(int sig) {
    if (!reaped_) kill(pid_, sig);
}

std::optional<int> Subprocess::Wait(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            // From here the pid may belong to another process, so Signal and the destructor leave
            // it alone.
            reaped_ = true;
            return status;
        }
        // A second call after a successful one ends here too, as there is no child left to wait
        // for.
        if (got < 0 || Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

TempDir::TempDir() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/kuv-test-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace kuv_test
