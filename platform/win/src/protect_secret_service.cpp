// The data-protection key as an item of the session's Secret Service
// (libsecret), kept as Base64 text in non-pageable memory while it passes.
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

#include "protect_key.h"

namespace win::detail {
namespace {

constexpr char kPurpose[] = "user-data";
constexpr char kLabel[] = "kuv data protection key";

// Built once and kept for the life of the process. The zero initialisation leaves the next
// attribute name null, which ends the attribute list.
const SecretSchema* KeySchema() {
    static const SecretSchema* schema = [] {
        auto* s = new SecretSchema{};
        s->name = "kuv.DataProtection";
        s->flags = SECRET_SCHEMA_NONE;
        s->attributes[0].name = "purpose";
        s->attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return schema;
}

// Only a bus that the session names is asked: none is ever started for this.
bool SessionHasBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && address[0] != '\0';
}

}  // namespace

// Missing lets ProtectionKey generate and store a new key, so a failed lookup is reported as
// Unavailable instead: an error must not lead to a new key over one that may exist.
ServiceLookup LookupServiceKey(SecretKey* key) {
    if (!SessionHasBus() || !key->valid()) return ServiceLookup::Unavailable;
    GError* error = nullptr;
    gchar* text = secret_password_lookup_nonpageable_sync(KeySchema(), nullptr, &error, "purpose",
                                                          kPurpose, nullptr);
    if (error != nullptr) {
        g_error_free(error);
        return ServiceLookup::Unavailable;
    }
    if (text == nullptr) return ServiceLookup::Missing;
    std::size_t length = 0;
    // Decodes straight into the key's guarded memory. Trailing characters make the decoding fail,
    // and a shorter key, say 16 bytes, decodes but fails the length test.
    const bool decoded =
        sodium_base642bin(key->data(), SecretKey::kSize, text, std::strlen(text), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
        length == SecretKey::kSize;
    secret_password_free(text);
    if (!decoded) {
        // A failed decoding may have written some bytes already, so they are wiped.
        sodium_memzero(key->data(), SecretKey::kSize);
        return ServiceLookup::Missing;  // an item that holds no key is replaced
    }
    return ServiceLookup::Found;
}

bool StoreServiceKey(const SecretKey& key) {
    if (!SessionHasBus() || !key.valid()) return false;
    // Includes the terminator: 32 bytes make 44 Base64 characters, so 45 bytes are reserved.
    constexpr std::size_t kTextSize =
        sodium_base64_ENCODED_LEN(SecretKey::kSize, sodium_base64_VARIANT_ORIGINAL);
    auto* text = static_cast<char*>(sodium_malloc(kTextSize));
    if (text == nullptr) return false;
    sodium_bin2base64(text, kTextSize, key.data(), SecretKey::kSize,
                      sodium_base64_VARIANT_ORIGINAL);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(KeySchema(), SECRET_COLLECTION_DEFAULT, kLabel, text, nullptr,
                                   &error, "purpose", kPurpose, nullptr);
    // sodium_free wipes the text as it releases it, so this has to wait until the store call has
    // returned.
    sodium_free(text);
    if (error != nullptr) g_error_free(error);
    return stored != FALSE;
}

}  // namespace win::detail
