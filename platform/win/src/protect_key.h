// The user's data-protection keys and their two homes: the session's Secret
// Service and the private key file.
#pragma once

#include <sodium.h>

#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace win::detail {

// 32 secret bytes in guarded memory that is wiped when freed.
class SecretKey {
public:
    static constexpr std::size_t kSize = crypto_secretbox_KEYBYTES;
    SecretKey();
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = nullptr; }

    bool valid() const { return bytes_ != nullptr; }
    unsigned char* data() { return bytes_; }
    const unsigned char* data() const { return bytes_; }
    void Generate() { randombytes_buf(bytes_, kSize); }

private:
    unsigned char* bytes_;
};

// The Secret Service of the session: only asked when the session names a bus
// ($DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus), so that no bus is ever
// started for it.
enum class ServiceLookup { Unavailable, Missing, Found };
ServiceLookup LookupServiceKey(SecretKey* key);
bool StoreServiceKey(const SecretKey& key);

// The key file of the user's configuration folder. ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (a link, another user's, open to
// others, or a folder that is not private) or ERROR_INVALID_DATA (not a key).
DWORD ReadKeyFile(SecretKey* key);
// Makes the key file with a new key unless one exists (complete from the first
// moment it exists), then reads whichever key won.
DWORD MakeKeyFile(SecretKey* key);

// Held while a key is looked up or made, so that the user's processes agree on
// one key. Released when it goes.
class KeyLock {
public:
    KeyLock();
    ~KeyLock();
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

private:
    int fd_ = -1;
};

// The key to protect with: from the Secret Service when the session has one
// (made there when missing), else from the key file (made when missing).
DWORD ProtectionKey(SecretKey* key);
// Every key that exists, in both homes; `refusal` is ERROR_ACCESS_DENIED when
// the key file is refused, else ERROR_SUCCESS.
std::vector<SecretKey> OpeningKeys(DWORD* refusal);

}  // namespace win::detail
