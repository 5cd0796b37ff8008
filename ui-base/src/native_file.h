// Plain file access for the wave classes.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kuv::uibase {

// Opens an existing regular file for reading and gives its size; -1 on failure.
[[nodiscard]] int OpenRegularFile(const char* path, std::size_t* size);
// Creates the file anew for reading and writing (mode 0600): an entry of that
// name (a link included, which is removed, not followed) is replaced, and the
// new file is created exclusively. -1 on failure.
[[nodiscard]] int CreateNewFile(const char* path);
// Reads exactly `bytes` bytes from the start of the file.
[[nodiscard]] bool ReadWhole(int fd, void* data, std::size_t bytes);
// Writes at `offset`; *written gets the bytes written, true when all were.
[[nodiscard]] bool WriteAt(int fd, off_t offset, const void* data, std::size_t bytes,
                           std::size_t* written);
void CloseFile(int* fd);

}  // namespace kuv::uibase
