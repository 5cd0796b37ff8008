/*
 * Loads the registry's key file into memory for one operation and writes it back whole. A session
 * that will change the store takes an exclusive lock first, then reads, so its changes build on
 * the latest content, and the lock lasts until the session is destroyed. Save refuses to run
 * without that lock. The lookup functions turn a caller's spelling into the one in the file, which
 * GLib's case-sensitive calls need.
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "user_config.h"
#include "win/window.h"

namespace win::detail {
namespace {

constexpr std::size_t kStoreLimit = 1 << 20;

struct StringsDeleter {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using Strings = std::unique_ptr<gchar*, StringsDeleter>;

// The first match in file order wins. Letters outside ASCII must match exactly. A null list, which
// GLib returns for the keys of a missing group, gives an empty string.
std::string Match(gchar** names, const std::string& name) {
    for (gchar** n = names; n != nullptr && *n != nullptr; ++n)
        if (g_ascii_strcasecmp(*n, name.c_str()) == 0) return *n;
    return {};
}

}  // namespace

RegistrySession::~RegistrySession() {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing releases the lock
}

LONG RegistrySession::Open(bool forChanging) {
    std::string folder;
    const DWORD folderError = PrepareUserConfigFolder(&folder);
    if (folderError != ERROR_SUCCESS) return static_cast<LONG>(folderError);
    path_ = folder + "/registry.ini";
    if (forChanging) {
        // The lock has a file of its own because Save replaces registry.ini: a lock on the old
        // file would not stop a process that opens the new one.
        const std::string lockPath = folder + "/registry.lock";
        lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) return ERROR_ACCESS_DENIED;
        // Waits without a time limit for the other holder; a signal only restarts the wait.
        while (::flock(lockFd_, LOCK_EX) != 0) {
            if (errno != EINTR) return ERROR_ACCESS_DENIED;
        }
    }
    // Made before the file is opened, so a missing file leaves an empty store that can be filled
    // and saved.
    file_.reset(g_key_file_new());
    DWORD error = ERROR_SUCCESS;
    const int fd = OpenPrivateFile(path_, &error);
    if (fd < 0) return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<LONG>(error);
    std::string content;
    const bool read = ReadAll(fd, kStoreLimit, &content);
    ::close(fd);
    if (!read) return ERROR_BADDB;
    GError* parseError = nullptr;
    // Without a flag to keep them, comments in the file are lost at the next Save.
    if (!g_key_file_load_from_data(file_.get(), content.data(), content.size(), G_KEY_FILE_NONE,
                                   &parseError)) {
        g_clear_error(&parseError);
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

LONG RegistrySession::Save() {
    if (lockFd_ < 0 || !file_) return ERROR_CANTWRITE;
    gsize length = 0;
    gchar* data = g_key_file_to_data(file_.get(), &length, nullptr);
    GError* error = nullptr;
    // The new content replaces the file in one step, so a reader without the lock sees either the
    // old store or the new one.
    const gboolean written =
        g_file_set_contents_full(path_.c_str(), data, static_cast<gssize>(length),
                                 G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
    g_free(data);
    g_clear_error(&error);
    return written ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

std::string FindGroup(GKeyFile* file, const std::string& name) {
    Strings groups(g_key_file_get_groups(file, nullptr));
    return Match(groups.get(), name);
}

std::string FindEntry(GKeyFile* file, const std::string& group, const std::string& name) {
    Strings keys(g_key_file_get_keys(file, group.c_str(), nullptr, nullptr));
    return Match(keys.get(), name);
}

}  // namespace win::detail
