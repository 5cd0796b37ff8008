// The one helper of the stack that its SDP and text codecs use, for the fake that links them.
#include <cstddef>
#include <cstring>

namespace siplib {

void copyCut(char* dst, size_t size, const char* src) {
    if (!size) return;
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace siplib
