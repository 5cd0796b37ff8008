// Base64 coding with optional MIME line breaks and optional padding.
//
// Lengths arrive as signed 32-bit counts; all arithmetic on them is done in 64
// bits, and a negative length or a result that would not fit an int is refused.

#include <climits>
#include <cstdint>

#include "coop/kuv_coop.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;  // 76 characters
constexpr int kLineChars = 76;

// The value of an alphabet character, or -1 for anything else.
constexpr int DecodeValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The size the encoder asks for, or -1 when the length is refused.
std::int64_t RequiredEncodeLength(int srcLen, DWORD flags) {
    if (srcLen < 0) return -1;
    const std::int64_t n = srcLen;
    // Four characters for three bytes, rounded down. For 10 bytes this gives 13, the padding line
    // makes it 14, rounding to a whole group makes it 16, and one CR LF makes it 18; the encoder
    // then writes 16.
    std::int64_t r = (4 * n) / 3;
    if ((flags & KUV_BASE64_FLAG_NOPAD) == 0) r += n % 3;
    const std::int64_t lines = r / kLineChars + 1;
    const std::int64_t last = r % kLineChars;
    // Rounds up to whole groups of four even without padding, so the answer is an upper bound: one
    // byte with both flags set asks for 4 characters but gets 2.
    if (last != 0 && last % 4 != 0) r += 4 - last % 4;
    if ((flags & KUV_BASE64_FLAG_NOCRLF) == 0) r += 2 * lines;
    return r > INT_MAX ? -1 : r;
}

// Joins three bytes into 24 bits and cuts them into four 6-bit alphabet indexes, highest first:
// "Man" is 0x4D616E, which gives 19, 22, 5, 46 and so "TWFu".
void PutGroup(const BYTE* src, char* out) {
    const std::uint32_t bits =
        (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
    out[0] = kAlphabet[(bits >> 18) & 0x3F];
    out[1] = kAlphabet[(bits >> 12) & 0x3F];
    out[2] = kAlphabet[(bits >> 6) & 0x3F];
    out[3] = kAlphabet[bits & 0x3F];
}

}  // namespace

KUV_COOP_API int KuvCoopBase64EncodeGetRequiredLength(int srcLen, DWORD flags) {
    const std::int64_t r = RequiredEncodeLength(srcLen, flags);
    return r < 0 ? 0 : static_cast<int>(r);
}

KUV_COOP_API int KuvCoopBase64DecodeGetRequiredLength(int srcLen) {
    return srcLen < 0 ? 0 : srcLen;
}

KUV_COOP_API BOOL KuvCoopBase64Encode(const BYTE* src, int srcLen, LPSTR dst, int* dstLen,
                                      DWORD flags) {
    if (src == nullptr || dst == nullptr || dstLen == nullptr) return FALSE;
    const std::int64_t required = RequiredEncodeLength(srcLen, flags);
    // Checked before the source is read or anything is written, so a refused call leaves both the
    // buffer and *dstLen as they were.
    if (required < 0 || *dstLen < required) return FALSE;

    const bool lineBreaks = (flags & KUV_BASE64_FLAG_NOCRLF) == 0;
    const std::int64_t groups = srcLen / 3;
    // One slot more than the full lines, so the last slot may be empty: 19 groups make 76
    // characters and two slots, the second with no group. Taking back that slot's break then
    // leaves the one that ended the full line.
    const std::int64_t slots = (4 * groups) / kLineChars + 1;
    std::int64_t written = 0;
    const BYTE* in = src;
    for (std::int64_t slot = 0; slot < slots; ++slot) {
        const std::int64_t inSlot =
            slot + 1 < slots ? kGroupsPerLine : ((4 * groups) % kLineChars) / 4;
        for (std::int64_t g = 0; g < inSlot; ++g, in += 3, written += 4) {
            PutGroup(in, dst + written);
        }
        if (lineBreaks) {
            dst[written++] = '\r';
            dst[written++] = '\n';
        }
    }
    // The break after the last slot is taken back.
    if (lineBreaks && written > 0) written -= 2;

    const int tail = srcLen % 3;
    if (tail != 0) {
        const BYTE rest[3] = {in[0], tail == 2 ? in[1] : BYTE{0}, 0};
        char chars[4];
        PutGroup(rest, chars);
        for (int i = 0; i < tail + 1; ++i) dst[written++] = chars[i];
        if ((flags & KUV_BASE64_FLAG_NOPAD) == 0) {
            for (int i = tail + 1; i < 4; ++i) dst[written++] = '=';
        }
    }
    *dstLen = static_cast<int>(written);
    return TRUE;
}

KUV_COOP_API BOOL KuvCoopBase64Decode(LPCSTR src, int srcLen, BYTE* dst, int* dstLen) {
    if (src == nullptr || dstLen == nullptr || srcLen < 0) return FALSE;
    const std::int64_t capacity = *dstLen;
    bool overflow = dst == nullptr;
    std::int64_t count = 0;
    int pos = 0;
    while (pos < srcLen) {
        std::uint32_t bits = 0;
        int gathered = 0;
        while (gathered < 4 && pos < srcLen) {
            const int value = DecodeValue(static_cast<unsigned char>(src[pos++]));
            if (value < 0) continue;
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            ++gathered;
        }
        // 2, 3 or 4 characters hold 1, 2 or 3 whole bytes. A lone last character has only 6 bits
        // and gives none.
        const int bytes = (6 * gathered) / 8;
        if (bytes == 0) continue;
        // Moves a short group to the top of the 24 bits: "TWE" has 18 bits and moves up by 6.
        bits <<= 6 * (4 - gathered);
        // Once a group does not fit, nothing more is written, but counting goes on so that *dstLen
        // reports the full size.
        if (!overflow && count + bytes > capacity) overflow = true;
        if (!overflow) {
            for (int i = 0; i < bytes; ++i) {
                dst[count + i] = static_cast<BYTE>(bits >> (16 - 8 * i));
            }
        }
        count += bytes;
    }
    *dstLen = static_cast<int>(count);
    return overflow ? FALSE : TRUE;
}
