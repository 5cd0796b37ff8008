/*
 * Reads whole files into memory and writes output through a buffer into a temporary file that is
 * renamed at the end. An output stream goes through Create, then Write and Rewind as needed, then
 * Commit; if it is dropped earlier, the destructor cleans up through Discard. Flush writes at
 * explicit offsets counted from position_, so going back to the start needs no seek. A write error
 * sets failed_, which blocks further writing until the next Create.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace ymel2 {

namespace {

constexpr std::size_t kBufferBytes = 1024 * 1024;
constexpr int kTemporaryNameTries = 16;

}  // namespace

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Non-blocking so that a FIFO given as the source cannot stall the open.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        // The size is a snapshot: bytes appended to the file after this point are not read.
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;  // the file shrank or failed; keep what was read
            }
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    close(fd);
    return ok;
}

bool FileOutputStream::Create(const char* destination) {
    Discard();
    destination_ = destination;
    std::random_device random;
    for (int attempt = 0; attempt < kTemporaryNameTries && fd_ < 0; ++attempt) {
        char suffix[32];
        // For out.wav this gives a name like out.wav.0012ab34.part in the same directory, which
        // keeps the rename in Commit within one file system.
        std::snprintf(suffix, sizeof suffix, ".%08x.part", random());
        temporary_ = destination_ + suffix;
        // Mode 0666 so that the finished file gets the permissions the umask gives.
        fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A name clash is worth another random name; an error such as a missing directory would
        // just repeat.
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    failed_ = false;
    position_ = 0;
    buffer_.clear();
    cursor_ = 0;
    return true;
}

bool FileOutputStream::Flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        const ssize_t put = pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                   static_cast<off_t>(position_ + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as a failure, since retrying it could loop without end.
        if (put <= 0) {
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    position_ += cursor_;
    buffer_.clear();
    cursor_ = 0;
    return !failed_;
}

bool FileOutputStream::Write(const void* source, std::size_t length) {
    if (fd_ < 0 || failed_) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // Overwrite what the buffer holds behind the cursor, then append.
    const std::size_t over = std::min(length, buffer_.size() - cursor_);
    // With 5000 bytes buffered and the cursor back at 0, a 44-byte header gives over = 44, and the
    // other 4956 bytes stay as they are.
    std::copy(bytes, bytes + over, buffer_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    cursor_ += over;
    bytes += over;
    length -= over;
    if (length == 0) {
        return true;
    }
    if (buffer_.size() + length > kBufferBytes && !Flush()) {
        return false;
    }
    if (length >= kBufferBytes) {
        // The buffer is empty here: anything in it would have pushed the sum past kBufferBytes and
        // been flushed above.
        buffer_.assign(bytes, bytes + length);
        cursor_ = length;
        return Flush();
    }
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    cursor_ = buffer_.size();
    return true;
}

bool FileOutputStream::Rewind() {
    if (fd_ < 0 || failed_) {
        return false;
    }
    if (position_ == 0) {
        cursor_ = 0;  // the buffer starts at the file's start: overwrite it there
        return true;
    }
    if (!Flush()) {
        return false;
    }
    position_ = 0;
    return true;
}

bool FileOutputStream::Commit() {
    if (fd_ < 0) {
        return false;
    }
    bool ok = Flush();
    // close stands first in the expression so that the descriptor is released even after a failed
    // flush; its own error also prevents the rename.
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    ok = ok && rename(temporary_.c_str(), destination_.c_str()) == 0;
    if (!ok) {
        unlink(temporary_.c_str());
    }
    temporary_.clear();
    return ok;
}

void FileOutputStream::Discard() {
    // Commit leaves fd_ at -1, so the destructor's call does not close or unlink anything a second
    // time.
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
    }
    temporary_.clear();
    buffer_.clear();
    cursor_ = 0;
}

bool WriteWholeFile(const char* destination, const std::uint8_t* bytes, std::size_t length) {
    FileOutputStream out;
    return out.Create(destination) && out.Write(bytes, length) && out.Commit();
}

}  // namespace ymel2
