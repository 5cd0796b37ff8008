// The private per-user directory and the paths of session objects in it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ipc_internal.h"
#include "win/ipc.h"

namespace win {
namespace {

// Each path is built afresh: the name is checked, the directory is chosen, created if missing and
// verified, and then the parts are joined. An empty string means failure at every stage after the
// choice, so callers test for it before they open or bind anything.
std::string ChooseDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is passed over, since it would change meaning with the working directory.
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/kuv";
    return "/tmp/kuv-" + std::to_string(geteuid());
}

}  // namespace

std::string SessionDirectory() {
    const std::string dir = ChooseDirectory();
    // EEXIST also covers a file, a link or another user's directory, so the checks below decide.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Checked through a descriptor of the directory itself, never through a link.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // The mask keeps the group and other bits: 0700 gives 0 and passes, 0750 leaves 050 and fails.
    const bool safe = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                      (st.st_mode & 077) == 0;
    close(fd);
    return safe ? dir : std::string();
}

namespace ipc_detail {

bool IsValidObjectName(std::string_view name) {
    // Barring a leading dot rules out "." and ".."; the suffix is not counted in the 64.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

namespace {

std::string ObjectPath(std::string_view name, std::string_view suffix) {
    // Tested first, so a bad name creates no directory.
    if (!IsValidObjectName(name)) return {};
    std::string dir = SessionDirectory();
    if (dir.empty()) return {};
    dir.push_back('/');
    dir.append(name);
    dir.append(suffix);
    return dir;
}

}  // namespace

std::string LockFilePath(std::string_view name) {
    return ObjectPath(name, ".lock");
}
std::string SocketPath(std::string_view name) {
    return ObjectPath(name, kSocketSuffix);
}

}  // namespace ipc_detail
}  // namespace win
