// Feeds arbitrary text to the Base64 decoder with every capacity class, and
// checks that re-encoding the result decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coop/kuv_coop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 1 MiB limit keeps the cast to int and the later lengths far from overflow.
    if (size > (1u << 20)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const int n = static_cast<int>(size);

    // With a null output the decoder must return false and report the length, however large the
    // capacity passed in.
    int measured = 1 << 30;
    if (KuvCoopBase64Decode(text, n, nullptr, &measured)) std::abort();
    if (measured < 0 || measured > KuvCoopBase64DecodeGetRequiredLength(n)) std::abort();

    // The extra byte keeps data() a real buffer when nothing is decoded, since a null pointer
    // would mean measuring again.
    std::vector<BYTE> exact(static_cast<std::size_t>(measured) + 1);
    int length = measured;
    if (!KuvCoopBase64Decode(text, n, exact.data(), &length) || length != measured) std::abort();

    if (measured > 0) {
        // Every group but the last gives 3 bytes; with one byte too few, all
        // groups but the last are written.
        const std::size_t lastGroup = measured % 3 == 0 ? 3 : measured % 3;
        // For 7 bytes the last group gives 1 and the 6 before it must be written; for 6 bytes it
        // gives 3 and 3 must be.
        const std::size_t before = static_cast<std::size_t>(measured) - lastGroup;
        std::vector<BYTE> small(static_cast<std::size_t>(measured), 0xAA);
        int capacity = measured - 1;
        if (KuvCoopBase64Decode(text, n, small.data(), &capacity)) std::abort();
        if (capacity != measured) std::abort();
        if (std::memcmp(small.data(), exact.data(), before) != 0) std::abort();
        for (std::size_t i = before; i < small.size(); ++i) {
            // The fill value must survive from there on, which shows that no part of the last
            // group was written.
            if (small[i] != 0xAA) std::abort();
        }
    }

    // Goes through the four combinations of the two lowest flag bits; each encoding must decode to
    // the same bytes.
    for (DWORD flags = 0; flags < 4; ++flags) {
        const int required = KuvCoopBase64EncodeGetRequiredLength(measured, flags);
        std::vector<char> encoded(static_cast<std::size_t>(required) + 1);
        int written = required;
        const BYTE none = 0;
        if (!KuvCoopBase64Encode(measured ? exact.data() : &none, measured, encoded.data(),
                                 &written, flags)) {
            std::abort();
        }
        std::vector<BYTE> again(static_cast<std::size_t>(measured) + 1);
        int back = measured;
        if (!KuvCoopBase64Decode(encoded.data(), written, again.data(), &back)) std::abort();
        if (back != measured ||
            std::memcmp(again.data(), exact.data(), static_cast<std::size_t>(measured)) != 0) {
            std::abort();
        }
    }
    return 0;
}
