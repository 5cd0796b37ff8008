/*
 * Chooses the keys that protect and open the user's data, under a file lock shared by the user's
 * processes. ProtectionKey settles on one key: it asks the Secret Service, generates and stores
 * one there if it is missing, and otherwise turns to the key file. OpeningKeys collects what
 * either home can supply, service key first, and makes no new key.
 */
#include "protect_key.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "user_config.h"
#include "win/registry.h"
#include "win/window.h"

namespace win::detail {

SecretKey::SecretKey() : bytes_(static_cast<unsigned char*>(sodium_malloc(kSize))) {}

SecretKey::~SecretKey() {
    if (bytes_ != nullptr) sodium_free(bytes_);
}

KeyLock::KeyLock() {
    std::string folder;
    if (PrepareUserConfigFolder(&folder) != ERROR_SUCCESS) return;
    const std::string path = folder + "/protect.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

KeyLock::~KeyLock() {
    // Closing the descriptor gives up the flock; the lock file itself stays for the next holder.
    if (fd_ >= 0) ::close(fd_);
}

DWORD ProtectionKey(SecretKey* key) {
    if (!key->valid()) return ERROR_NOT_ENOUGH_MEMORY;
    KeyLock lock;
    switch (LookupServiceKey(key)) {
        case ServiceLookup::Found:
            return ERROR_SUCCESS;
        case ServiceLookup::Missing:
            key->Generate();
            // The key is read back after storing, so success means that the service really returns
            // one.
            if (StoreServiceKey(*key) && LookupServiceKey(key) == ServiceLookup::Found)
                return ERROR_SUCCESS;
            break;  // a service that cannot keep a key: the key file serves
        case ServiceLookup::Unavailable:
            break;
    }
    return MakeKeyFile(key);
}

std::vector<SecretKey> OpeningKeys(DWORD* refusal) {
    *refusal = ERROR_SUCCESS;
    std::vector<SecretKey> keys;
    KeyLock lock;
    SecretKey service;
    if (service.valid() && LookupServiceKey(&service) == ServiceLookup::Found)
        keys.push_back(std::move(service));
    SecretKey file;
    if (file.valid()) {
        const DWORD read = ReadKeyFile(&file);
        if (read == ERROR_SUCCESS) {
            keys.push_back(std::move(file));
        } else if (read == ERROR_ACCESS_DENIED) {
            *refusal = ERROR_ACCESS_DENIED;
        }
    }
    return keys;
}

}  // namespace win::detail
