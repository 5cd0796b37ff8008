// The current user's private configuration folder of the system, which holds
// the registry store and the data-protection key file.
#pragma once

#include <string>

#include "win/types.h"

namespace win::detail {

// "$XDG_CONFIG_HOME/kuv" (an absolute XDG_CONFIG_HOME only), else
// "$HOME/.config/kuv"; empty when neither can be had.
std::string UserConfigFolderPath();

// Makes the folder (mode 0700, and its parents when missing) and checks it:
// a real folder, not a link, owned by the user, writable by nobody else.
// ERROR_SUCCESS, or ERROR_ACCESS_DENIED / ERROR_PATH_NOT_FOUND.
DWORD PrepareUserConfigFolder(std::string* folder);

// Opens a file of that folder for reading without following a link and checks
// that it is a regular file of the user closed to others. Returns the
// descriptor, -1 with ERROR_FILE_NOT_FOUND when it does not exist, or -1 with
// ERROR_ACCESS_DENIED when it is refused.
int OpenPrivateFile(const std::string& path, DWORD* error);

// Reads a whole descriptor of at most `limit` bytes; false when it is larger
// or cannot be read.
bool ReadAll(int fd, std::size_t limit, std::string* content);

}  // namespace win::detail
