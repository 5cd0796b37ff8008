// Decoding the saved user: Base64, then the per-user data protection.
#include "registry_user.h"

#include <cstring>
#include <vector>

#include "win/dpapi.h"

CString KuvBase64DecodeText(CKuvCoopClient& coop, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    int decoded = coop.Base64DecodeGetRequiredLength(length);
    if (decoded <= 0) return CString();
    // The spare byte lets the check after decoding demand a count strictly below the buffer size.
    std::vector<BYTE> buffer(static_cast<std::size_t>(decoded) + 1, 0);
    if (!coop.Base64Decode(text, length, buffer.data(), &decoded)) return CString();
    if (decoded < 0 || static_cast<std::size_t>(decoded) >= buffer.size()) return CString();
    // The length is passed explicitly because a decoded password is protected binary data and may
    // contain zero bytes.
    return CString(reinterpret_cast<const char*>(buffer.data()), decoded);
}

CString KuvUnprotectPassword(const CString& data) {
    DATA_BLOB in{static_cast<DWORD>(data.GetLength()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(data.GetString()))};
    DATA_BLOB out{};
    if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
        CString password(reinterpret_cast<const char*>(out.pbData), static_cast<int>(out.cbData));
        // The block was allocated by CryptUnprotectData and is released once password has been
        // built from it.
        LocalFree(out.pbData);
        return password;
    }
    // Only data that carries no protection at all is a plain password.
    if (GetLastError() == ERROR_INVALID_DATA) return data;
    // Any other error gives an empty text, so protected bytes that did not open are never handed
    // on as a password.
    return CString();
}
