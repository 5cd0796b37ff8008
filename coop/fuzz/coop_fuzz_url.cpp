// Feeds arbitrary text to the command URL parser: the text it gives must fit
// what it reports, start with the header and hold only whole lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coop/kuv_coop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    DWORD length = 0;
    if (KuvCoopParseURLtoCommand(url.c_str(), nullptr, &length)) std::abort();
    std::vector<char> buffer(length);
    DWORD capacity = length;
    if (!KuvCoopParseURLtoCommand(url.c_str(), buffer.data(), &capacity)) std::abort();
    if (capacity != length || buffer[length - 1] != '\0') std::abort();
    const std::string text(buffer.data());
    if (text.size() + 1 != length || text.rfind("[KUV]\r\n", 0) != 0) std::abort();
    // Every line ends in CR LF and no line holds a lone CR or LF.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) std::abort();
        if (text.substr(pos, end - pos).find_first_of("\r\n") != std::string::npos) std::abort();
        pos = end + 2;
    }
    return 0;
}
