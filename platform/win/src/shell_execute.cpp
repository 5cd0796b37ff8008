// Starting a program of the program folder, detached (double fork: the program
// is the grandchild, its parent ends at once and is reaped here).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "win/module.h"
#include "win/shell.h"
#include "win/window.h"

extern char** environ;

namespace {

// A missing or empty verb counts as open; case does not matter.
bool IsOpenVerb(LPCSTR verb) {
    if (verb == nullptr || verb[0] == '\0') return true;
    return strcasecmp(verb, "open") == 0;
}

// Blanks separate the parameters; double quotes group blanks into one.
std::vector<std::string> SplitParameters(LPCSTR text) {
    // For example, a "b c"d "" gives three parameters: a, then b cd, then an empty one. A
    // backslash is an ordinary character, and an unclosed quote runs to the end of the text.
    std::vector<std::string> out;
    if (text == nullptr) return out;
    std::string current;
    bool inQuotes = false;
    // Tells an empty quoted parameter, which is kept, from a run of blanks, which adds nothing.
    bool have = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"') {
            inQuotes = !inQuotes;
            have = true;
        } else if (!inQuotes && (*p == ' ' || *p == '\t')) {
            if (have) out.push_back(current);
            current.clear();
            have = false;
        } else {
            current.push_back(*p);
            have = true;
        }
    }
    if (have) out.push_back(current);
    return out;
}

// Reports a failure in both places callers look: hInstApp and the last error.
BOOL Fail(SHELLEXECUTEINFO* info, DWORD error, int shellError) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(shellError));
    SetLastError(error);
    return FALSE;
}

// In the grandchild: only async-signal-safe calls from here on.
[[noreturn]] void RunProgram(const char* path, char* const* argv, const char* directory, int nullFd,
                             int errorFd, int maxFd) {
    // The signal mask and ignored signals survive execve, so without this the program would start
    // with whatever this process had blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &dfl, nullptr);
    // The copy made by dup2 is not close-on-exec, so the program keeps it as its standard input.
    if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
    // Nothing of this process but the standard three reaches the program.
    const auto error = static_cast<unsigned>(errorFd);
    // Closes everything from 3 up around errorFd: with errorFd 7, first 3 to 6, then 8 and up.
    // With errorFd 3 there is nothing below it to close.
    const bool closed =
        (error <= 3 || close_range(3, error - 1, 0) == 0) && close_range(error + 1, ~0u, 0) == 0;
    // Where close_range fails, the descriptors are closed one by one up to maxFd.
    if (!closed) {
        for (int fd = 3; fd < maxFd; ++fd) {
            if (fd != errorFd) close(fd);
        }
    }
    int failure = 0;
    // A directory that cannot be entered counts as a failed start; the program is not run
    // elsewhere instead.
    if (directory != nullptr && chdir(directory) != 0) {
        failure = errno;
    } else {
        execve(path, argv, environ);
        // Reached only if execve failed, as it does not return on success. The error number then
        // goes to the waiting parent through the pipe.
        failure = errno;
    }
    (void)!write(errorFd, &failure, sizeof failure);
    // Skips the exit handlers and stream buffers copied from the original process.
    _exit(127);
}

}  // namespace

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    return win::ShellExecuteInFolder(info, win::ProgramFolder());
}

BOOL win::ShellExecuteInFolder(SHELLEXECUTEINFO* info, const std::string& folder) {
    // A null info has no hInstApp to fill, so that case sets the last error alone.
    if (info == nullptr || info->cbSize != sizeof *info || info->lpFile == nullptr) {
        if (info != nullptr) return Fail(info, ERROR_INVALID_PARAMETER, SE_ERR_FNF);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsOpenVerb(info->lpVerb)) return Fail(info, ERROR_NOT_SUPPORTED, SE_ERR_NOASSOC);
    // Only an absolute folder is used; otherwise the path stays empty and the call fails as file
    // not found.
    const std::string path = folder.empty() || folder[0] != '/'
                                 ? std::string()
                                 : ResolveModulePathIn(folder, info->lpFile);
    if (path.empty() || access(path.c_str(), X_OK) != 0) {
        return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    }

    // Everything the children need is made before the fork.
    std::vector<std::string> args{path};
    for (std::string& p : SplitParameters(info->lpParameters)) args.push_back(std::move(p));
    // Filled only once args is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string directory = info->lpDirectory != nullptr ? info->lpDirectory : "";
    const long openMax = sysconf(_SC_OPEN_MAX);
    // The upper bound for closing one by one; an unlimited or very large system value is cut to
    // 65536.
    const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    int errorPipe[2];
    // Close-on-exec is how success is told: execve closes the program's end, and the parent reads
    // end of file.
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return Fail(info, ERROR_NOT_ENOUGH_MEMORY, SE_ERR_FNF);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t child = fork();
    if (child == 0) {
        close(errorPipe[0]);
        // A new session detaches the program from this process's terminal. The grandchild does not
        // lead the session, so it does not pick up a terminal by opening one.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            RunProgram(path.c_str(), argv.data(), directory.empty() ? nullptr : directory.c_str(),
                       nullFd, errorPipe[1], maxFd);
        }
        // The exit status tells the parent whether the second fork worked.
        _exit(grandchild < 0 ? 1 : 0);
    }
    // The parent must close its own write end, or the read below would never see end of file.
    close(errorPipe[1]);
    if (nullFd >= 0) close(nullFd);
    if (child < 0) {
        close(errorPipe[0]);
        return Fail(info, ERROR_NOT_ENOUGH_MEMORY, SE_ERR_FNF);
    }
    int status = 0;
    // Takes little time, as the child exits right after its fork; reaping it leaves no zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes unread when the program is running (close-on-exec).
    int error = 0;
    ssize_t got;
    while ((got = read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(errorPipe[0]);
    // Started means that the second fork worked and the pipe ended without data; an error number
    // read from it gives got == 4.
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
    if (!started) return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    // Values above 32 in hInstApp mean success to callers of this interface.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(33));
    // The program is not a child of this process, so there is no handle to wait on.
    info->hProcess = nullptr;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
