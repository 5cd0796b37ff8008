// Protects or unprotects one piece of data in a process of its own, for the
// data-protection tests: "protect <hex>" or "unprotect <hex>" prints
// "ok <hex>" or "error <code>".
#include <cstdio>
#include <string>
#include <vector>

#include "win/dpapi.h"

namespace {

std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const BYTE* data, DWORD size) {
    std::string hex;
    char digits[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        hex += digits;
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string verb = argv[1];
    std::vector<BYTE> input = FromHex(argv[2]);
    DATA_BLOB in{static_cast<DWORD>(input.size()), input.data()};
    DATA_BLOB out{0, nullptr};
    const BOOL done = verb == "protect"
                          ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)
                          : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
    if (!done) {
        std::printf("error %u\n", static_cast<unsigned>(GetLastError()));
    } else {
        std::printf("ok %s\n", ToHex(out.pbData, out.cbData).c_str());
        LocalFree(out.pbData);
    }
    return 0;
}
