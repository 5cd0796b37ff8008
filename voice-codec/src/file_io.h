// Whole-file reading and an output file that appears under its name only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ymel2 {

// Reads a regular file into memory (read access only). False when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes);

// Writes into a temporary file beside the destination; Commit renames it onto the destination,
// so a failed conversion leaves no partial file and an existing destination untouched.
// Writes are buffered (a voice message fits the buffer, so its file is written at once); Rewind
// moves back to the start for overwriting the header, in the buffer while it still holds it.
class FileOutputStream {
public:
    FileOutputStream() = default;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    ~FileOutputStream() { Discard(); }

    bool Create(const char* destination);
    bool Write(const void* source, std::size_t length);
    bool Rewind();
    std::uint64_t Position() const { return position_ + cursor_; }
    // Completes the file and gives it its name; false (and no file) on any failure.
    bool Commit();
    // Removes the temporary file.
    void Discard();

private:
    bool Flush();

    int fd_ = -1;
    bool failed_ = false;
    std::string destination_;
    std::string temporary_;
    std::uint64_t position_ = 0;  // file offset of the first buffered byte
    std::vector<std::uint8_t> buffer_;
    std::size_t cursor_ = 0;  // where in the buffer the next byte goes (below its end after Rewind)
};

// Copies a file's bytes (already in memory) to a destination: true when written in full.
bool WriteWholeFile(const char* destination, const std::uint8_t* bytes, std::size_t length);

}  // namespace ymel2
