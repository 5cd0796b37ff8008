// The registry's store file: loading it with its checks, finding groups and
// entries without ASCII case, and writing it back atomically under the lock of
// the user's processes.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

#include "win/registry.h"

namespace win::detail {

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// One use of the store: opened for reading (no lock: the store is only ever
// replaced whole) or for changing (the lock held until the session ends).
class RegistrySession {
public:
    RegistrySession() = default;
    RegistrySession(const RegistrySession&) = delete;
    RegistrySession& operator=(const RegistrySession&) = delete;
    ~RegistrySession();

    // ERROR_SUCCESS (a missing file is an empty store), ERROR_ACCESS_DENIED,
    // ERROR_BADDB or ERROR_PATH_NOT_FOUND (no configuration folder).
    LONG Open(bool forChanging);
    GKeyFile* file() const { return file_.get(); }
    // Writes the store (only after Open for changing); ERROR_CANTWRITE on failure.
    LONG Save();

private:
    std::string path_;
    int lockFd_ = -1;
    KeyFilePtr file_;
};

// The spelling in the file of a group or an entry that matches `name` without
// ASCII case; empty when there is none.
std::string FindGroup(GKeyFile* file, const std::string& name);
std::string FindEntry(GKeyFile* file, const std::string& group, const std::string& name);

}  // namespace win::detail
