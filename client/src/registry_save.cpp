/*
 * Turns a user id and a password into text and writes them with a flag under one per-user registry
 * key. KuvSaveRegistryUser opens or creates the key first, then encodes the id directly, while the
 * password passes through KuvProtectPassword before encoding, because protected data is binary and
 * the value is stored as text. Both helpers report failure as an empty text.
 */
#include "registry_save.h"

#include <vector>

#include "registry_user.h"
#include "win/dpapi.h"
#include "win/registry.h"

namespace {

constexpr DWORD kNoLineBreaks = 2;

void SetText(HKEY key, const char* name, const CString& text) {
    // The size of REG_SZ data includes the closing zero, so a text of 4 characters is stored as 5
    // bytes.
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                  static_cast<DWORD>(text.GetLength()) + 1);
}

}  // namespace

CString KuvBase64EncodeText(CKuvCoopClient& coop, const CString& bytes) {
    const int length = bytes.GetLength();
    int encoded = coop.Base64EncodeGetRequiredLength(length, kNoLineBreaks);
    if (encoded <= 0) return CString();
    std::vector<char> buffer(static_cast<std::size_t>(encoded) + 1, '\0');
    coop.Base64Encode(reinterpret_cast<const BYTE*>(bytes.GetString()), length, buffer.data(),
                      &encoded, kNoLineBreaks);
    // encoded now holds the count reported by the call, so it is checked against the buffer before
    // it serves as a length.
    if (encoded < 0 || static_cast<std::size_t>(encoded) >= buffer.size()) return CString();
    return CString(buffer.data(), encoded);
}

CString KuvProtectPassword(const CString& password) {
    DATA_BLOB in{static_cast<DWORD>(password.GetLength()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(password.GetString()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return CString();
    CString data(reinterpret_cast<const char*>(out.pbData), static_cast<int>(out.cbData));
    // CryptProtectData allocates the output, and the caller must release it with LocalFree.
    LocalFree(out.pbData);
    return data;
}

void KuvSaveRegistryUser(CKuvCoopClient& coop, const CString& id, const CString& password,
                         int nAuto) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    SetText(key, "userid", KuvBase64EncodeText(coop, id));
    SetText(key, "passwd", KuvBase64EncodeText(coop, KuvProtectPassword(password)));
    const DWORD flag = static_cast<DWORD>(nAuto);
    RegSetValueEx(key, "auto", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), sizeof flag);
    RegCloseKey(key);
}
