// The data-protection key in a private file of the user's configuration folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "protect_key.h"
#include "user_config.h"
#include "win/registry.h"
#include "win/window.h"

namespace win::detail {
namespace {

constexpr char kKeyFileName[] = "protect.key";

bool WriteAllAndSync(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

DWORD ReadKeyFile(SecretKey* key) {
    std::string folder;
    const DWORD prepared = PrepareUserConfigFolder(&folder);
    if (prepared != ERROR_SUCCESS)
        return prepared == ERROR_ACCESS_DENIED ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    DWORD error = ERROR_SUCCESS;
    const int fd = OpenPrivateFile(folder + "/" + kKeyFileName, &error);
    if (fd < 0) return error;
    std::size_t done = 0;
    bool ok = true;
    while (done < SecretKey::kSize) {
        const ssize_t got = ::read(fd, key->data() + done, SecretKey::kSize - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    // A key file holds the key and nothing more.
    unsigned char extra = 0;
    ssize_t more = 0;
    do {
        more = ::read(fd, &extra, 1);
    } while (more < 0 && errno == EINTR);
    ::close(fd);
    if (!ok || done != SecretKey::kSize || more != 0) {
        sodium_memzero(key->data(), SecretKey::kSize);
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}

DWORD MakeKeyFile(SecretKey* key) {
    const DWORD existing = ReadKeyFile(key);
    if (existing != ERROR_FILE_NOT_FOUND) return existing;
    std::string folder;
    if (PrepareUserConfigFolder(&folder) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    // The key is written in full to a new private file, which then takes the
    // key file's name only if that is still free: the key file is never seen
    // half written and never replaced.
    std::string temporary = folder + "/protect.key.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return ERROR_CANTWRITE;
    key->Generate();
    const bool written =
        ::fchmod(fd, 0600) == 0 && WriteAllAndSync(fd, key->data(), SecretKey::kSize);
    ::close(fd);
    const std::string path = folder + "/" + kKeyFileName;
    const bool linked =
        written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    sodium_memzero(key->data(), SecretKey::kSize);
    if (!linked) return ERROR_CANTWRITE;
    return ReadKeyFile(key);
}

}  // namespace win::detail
