// Protecting and unprotecting data with the user's key: the format of
// protected data and the secret box around the description and the data.
#include "win/dpapi.h"

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "protect_key.h"

using win::detail::SecretKey;

namespace {

// Encrypts data under a key derived from the user's key and the caller's entropy, and opens it
// again. Protected data is magic, version, random nonce and a libsodium secret box; the box holds
// a 4-byte description length, the description and the data, so all three are encrypted and
// authenticated. Protecting uses the one key from ProtectionKey, while unprotecting tries the keys
// from OpeningKeys in turn until one fits. Results go out in LocalAlloc buffers, and failures set
// the thread's last error.
constexpr unsigned char kMagic[] = {0x00, 'K', 'U', 'V', 'P'};
constexpr unsigned char kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof kMagic + 1;
constexpr std::size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacSize = crypto_secretbox_MACBYTES;
constexpr std::size_t kLengthSize = 4;  // of the description, little-endian
constexpr char kContext[] = "kuv-protect-1";

// A buffer for secrets that is wiped when it goes.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    // Copying is deleted below, so no second buffer is left for this wipe to miss.
    ~SecretBytes() { sodium_memzero(bytes_.data(), bytes_.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    unsigned char* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<unsigned char> bytes_;
};

bool Ready() {
    // sodium_init returns 1 when the library was already initialised, so repeated calls succeed
    // too.
    return sodium_init() >= 0;
}

bool ValidBlob(const DATA_BLOB* blob) {
    // A null blob passes because entropy is optional; callers check their input blob for null
    // themselves.
    return blob == nullptr || blob->cbData == 0 || blob->pbData != nullptr;
}

// The key for one piece of data: the user's key bound to this format and the
// caller's entropy.
bool DeriveKey(const SecretKey& userKey, const DATA_BLOB* entropy, SecretKey* key) {
    crypto_generichash_state state;
    if (crypto_generichash_init(&state, userKey.data(), SecretKey::kSize, SecretKey::kSize) != 0)
        return false;
    // sizeof takes in the terminating zero. Changing the context or this order changes the derived
    // key, and existing data would no longer open.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kContext),
                              sizeof kContext);
    // Null and empty entropy give the same key.
    if (entropy != nullptr && entropy->cbData > 0)
        crypto_generichash_update(&state, entropy->pbData, entropy->cbData);
    const bool done = crypto_generichash_final(&state, key->data(), SecretKey::kSize) == 0;
    // The state was seeded with the user's key, so it is wiped whether or not the hash succeeded.
    sodium_memzero(&state, sizeof state);
    return done;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Copies bytes into a new local buffer for the caller.
bool HandOut(const unsigned char* data, std::size_t size, DATA_BLOB* out) {
    auto* buffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
    if (buffer == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (size > 0) std::memcpy(buffer, data, size);
    out->pbData = buffer;
    out->cbData = static_cast<DWORD>(size);
    return true;
}

// Opens the box with one key; the plain text on success.
bool OpenWith(const SecretKey& userKey, const DATA_BLOB* in, const DATA_BLOB* entropy,
              SecretBytes* plain) {
    SecretKey key;
    if (!key.valid() || !DeriveKey(userKey, entropy, &key)) return false;
    const unsigned char* nonce = in->pbData + kHeaderSize;
    const unsigned char* box = nonce + kNonceSize;
    // Still includes the MAC: 62 bytes of input leave 62 - 6 - 24 = 32, of which 16 are plain
    // text. The caller has checked the minimum size, so this cannot wrap, and has sized plain to
    // match.
    const std::size_t boxSize = in->cbData - kHeaderSize - kNonceSize;
    return crypto_secretbox_open_easy(plain->data(), box, boxSize, nonce, key.data()) == 0;
}

}  // namespace

BOOL CryptProtectData(DATA_BLOB* in, LPCSTR description, DATA_BLOB* entropy, void*, void*,
                      DWORD flags, DATA_BLOB* out) {
    // Cleared first so that a failure leaves an empty result; in and out must therefore be
    // different records.
    if (out != nullptr) *out = DATA_BLOB{0, nullptr};
    if (in == nullptr || out == nullptr || !ValidBlob(in) || !ValidBlob(entropy))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & CRYPTPROTECT_LOCAL_MACHINE) != 0) return Fail(ERROR_NOT_SUPPORTED);
    if (!Ready()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const std::string text = description != nullptr ? description : "";
    const std::size_t plainSize = kLengthSize + text.size() + in->cbData;
    // A 2-byte description and 10 bytes of data make 4 + 2 + 10 = 16 plain bytes and 6 + 24 + 16 +
    // 16 = 62 in total.
    const std::size_t total = kHeaderSize + kNonceSize + kMacSize + plainSize;
    // The total has to fit the DWORD cbData of the result.
    if (text.size() > 0xFFFF || total > 0xFFFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);

    SecretKey userKey, key;
    if (!userKey.valid() || !key.valid()) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const DWORD found = win::detail::ProtectionKey(&userKey);
    if (found != ERROR_SUCCESS) return Fail(found);
    if (!DeriveKey(userKey, entropy, &key)) return Fail(ERROR_NOT_ENOUGH_MEMORY);

    SecretBytes plain(plainSize);
    const auto length = static_cast<std::uint32_t>(text.size());
    // Low byte first whatever the machine's byte order: 300 is stored as 2C 01 00 00.
    for (std::size_t i = 0; i < kLengthSize; ++i)
        plain.data()[i] = static_cast<unsigned char>(length >> (8 * i));
    std::memcpy(plain.data() + kLengthSize, text.data(), text.size());
    if (in->cbData > 0)
        std::memcpy(plain.data() + kLengthSize + text.size(), in->pbData, in->cbData);

    std::vector<unsigned char> blob(total);
    std::memcpy(blob.data(), kMagic, sizeof kMagic);
    blob[sizeof kMagic] = kVersion;
    unsigned char* nonce = blob.data() + kHeaderSize;
    // A nonce must not repeat under one key. It is stored in the clear because opening needs it,
    // and it makes equal inputs give different results.
    randombytes_buf(nonce, kNonceSize);
    crypto_secretbox_easy(nonce + kNonceSize, plain.data(), plain.size(), nonce, key.data());
    return HandOut(blob.data(), blob.size(), out) ? TRUE : FALSE;
}

BOOL CryptUnprotectData(DATA_BLOB* in, LPSTR* description, DATA_BLOB* entropy, void*, void*, DWORD,
                        DATA_BLOB* out) {
    if (out != nullptr) *out = DATA_BLOB{0, nullptr};
    if (description != nullptr) *description = nullptr;
    if (in == nullptr || out == nullptr || !ValidBlob(in) || !ValidBlob(entropy))
        return Fail(ERROR_INVALID_PARAMETER);
    // Data without the magic gets ERROR_INVALID_DATA, which tells a foreign format from protected
    // data that does not open.
    if (in->cbData < sizeof kMagic || std::memcmp(in->pbData, kMagic, sizeof kMagic) != 0)
        return Fail(ERROR_INVALID_DATA);
    // At least 6 + 24 + 16 + 4 = 50 bytes, which keeps the size subtractions below and in OpenWith
    // from wrapping.
    if (in->cbData < kHeaderSize + kNonceSize + kMacSize + kLengthSize ||
        in->pbData[sizeof kMagic] != kVersion)
        return Fail(ERROR_DECRYPTION_FAILED);
    if (!Ready()) return Fail(ERROR_NOT_ENOUGH_MEMORY);

    SecretBytes plain(in->cbData - kHeaderSize - kNonceSize - kMacSize);
    DWORD refusal = ERROR_SUCCESS;
    bool opened = false;
    for (const SecretKey& userKey : win::detail::OpeningKeys(&refusal)) {
        // A wrong key, wrong entropy or altered bytes all fail the MAC check, and the next key is
        // tried with the same buffer.
        if ((opened = OpenWith(userKey, in, entropy, &plain))) break;
    }
    // An error reported through refusal takes precedence over the general decryption failure.
    if (!opened) return Fail(refusal != ERROR_SUCCESS ? refusal : ERROR_DECRYPTION_FAILED);

    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthSize; ++i)
        length |= static_cast<std::uint32_t>(plain.data()[i]) << (8 * i);
    // Compared with what follows the length field, so that the description and data pointers stay
    // inside plain.
    if (length > plain.size() - kLengthSize) return Fail(ERROR_DECRYPTION_FAILED);
    const unsigned char* data = plain.data() + kLengthSize + length;
    const std::size_t dataSize = plain.size() - kLengthSize - length;
    if (description != nullptr) {
        auto* text = static_cast<char*>(LocalAlloc(LMEM_FIXED, length + 1));
        if (text == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(text, plain.data() + kLengthSize, length);
        text[length] = '\0';
        // The description is handed over only once the data buffer exists too; otherwise it is
        // freed here and the caller's pointer stays null.
        if (!HandOut(data, dataSize, out)) {
            LocalFree(text);
            return FALSE;
        }
        *description = text;
        return TRUE;
    }
    return HandOut(data, dataSize, out) ? TRUE : FALSE;
}
