/*
 * Checks the Base64 exports against the coreutils base64 program and against fixed values. Encode
 * and Decode wrap the sequence of measuring, allocating and converting that a caller goes through.
 * The comparison writes random bytes to a temporary file, reads back the program's text and
 * reshapes it with ExpectedFromCoreutils to the flags under test. Other tests cover the size
 * formula, line and padding edges, refused arguments, noise in the source and buffers that are too
 * small. The comparison needs a shell that finds base64 and a writable /tmp.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "coop/kuv_coop.h"

namespace {

using Bytes = std::vector<BYTE>;

// The same seed gives the same bytes on each run, so a failing length can be repeated.
Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (BYTE& b : out) b = static_cast<BYTE>(rng());
    return out;
}

// Gives the encoder exactly the size it asked for, then cuts the text to the length it reports,
// since the required size is only an upper bound.
std::string Encode(const Bytes& src, DWORD flags) {
    const int n = static_cast<int>(src.size());
    const int required = KuvCoopBase64EncodeGetRequiredLength(n, flags);
    std::string out(static_cast<std::size_t>(required), '#');
    int length = required;
    // data() of an empty vector may be NULL, which the encoder refuses, so zero bytes are encoded
    // from a dummy address.
    const BYTE none = 0;
    EXPECT_TRUE(
        KuvCoopBase64Encode(src.empty() ? &none : src.data(), n, out.data(), &length, flags));
    EXPECT_LE(length, required);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

Bytes Decode(const std::string& text) {
    int length = KuvCoopBase64DecodeGetRequiredLength(static_cast<int>(text.size()));
    // The extra byte keeps data() from being NULL for an empty text, as a NULL destination makes
    // the decoder return FALSE. It is not part of the capacity passed.
    Bytes out(static_cast<std::size_t>(length) + 1);
    EXPECT_TRUE(
        KuvCoopBase64Decode(text.data(), static_cast<int>(text.size()), out.data(), &length));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// What coreutils writes for the bytes, lines of 76 characters ending in LF.
std::string CoreutilsBase64(const Bytes& src) {
    char path[] = "/tmp/coop_base64_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, src.data(), src.size()), static_cast<ssize_t>(src.size()));
    close(fd);
    const std::string command = std::string("base64 -w76 ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    // pclose gives the command's exit status, so a missing or failing base64 shows here and not
    // just as odd text.
    EXPECT_EQ(pclose(pipe), 0);
    unlink(path);
    return out;
}

// The coreutils text in the form this encoder gives for the flags: LF becomes
// CR LF, and the text ends with a line break only when there is no tail and the
// full groups fill whole lines.
std::string ExpectedFromCoreutils(const std::string& lf, std::size_t n, DWORD flags) {
    std::string out;
    for (char c : lf) {
        if (c == '=' && (flags & KUV_BASE64_FLAG_NOPAD)) continue;
        if (c == '\n') {
            if (!(flags & KUV_BASE64_FLAG_NOCRLF)) out += "\r\n";
            continue;
        }
        out += c;
    }
    // 57 bytes are 19 groups, one full 76-character line, so its break stays. 56 bytes also fill
    // 76 characters, but with a padded tail, after which the encoder writes no break.
    const bool keepFinalBreak = n > 0 && n % 3 == 0 && (4 * (n / 3)) % 76 == 0;
    if (!(flags & KUV_BASE64_FLAG_NOCRLF) && !keepFinalBreak && out.size() >= 2) {
        out.resize(out.size() - 2);
    }
    return out;
}

TEST(Base64Coreutils, EncodesAndDecodesLikeCoreutilsOverLengthsAndFlags) {
    std::vector<std::size_t> lengths;
    // Runs through more than two full lines of 57 bytes with each kind of tail; the list below
    // adds lengths around 4 and 10 full lines (228 and 570 bytes) and some long ones.
    for (std::size_t n = 0; n <= 160; ++n) lengths.push_back(n);
    for (std::size_t n : {226u, 227u, 228u, 569u, 570u, 571u, 1024u, 4096u, 10000u}) {
        lengths.push_back(n);
    }
    for (std::size_t n : lengths) {
        const Bytes src = RandomBytes(n, static_cast<unsigned>(n) + 7);
        const std::string reference = CoreutilsBase64(src);
        for (DWORD flags : {0u, 1u, 2u, 3u}) {
            const std::string encoded = Encode(src, flags);
            ASSERT_EQ(encoded, ExpectedFromCoreutils(reference, n, flags))
                << "length " << n << " flags " << flags;
            ASSERT_EQ(Decode(encoded), src) << "length " << n << " flags " << flags;
        }
        ASSERT_EQ(Decode(reference), src) << "coreutils text, length " << n;
    }
}

struct RequiredCase {
    int n;
    DWORD flags;
    int required;
};

class Base64Required : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(Base64Required, MatchesTheFormula) {
    const RequiredCase& c = GetParam();
    EXPECT_EQ(KuvCoopBase64EncodeGetRequiredLength(c.n, c.flags), c.required)
        << c.n << " flags " << c.flags;
}

// 57 bytes ask for 80 with line breaks: 76 characters and a CR LF for each of two counted lines.
// 1610612733 bytes give 2147483644, the largest multiple of four within an int; three bytes more
// would need 2147483648, so the answer is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Required,
    ::testing::Values(RequiredCase{0, 0, 2}, RequiredCase{0, 2, 0}, RequiredCase{1, 0, 6},
                      RequiredCase{1, 2, 4}, RequiredCase{1, 3, 4}, RequiredCase{57, 0, 80},
                      RequiredCase{57, 2, 76}, RequiredCase{3, 1, 6}, RequiredCase{3, 3, 4},
                      RequiredCase{-1, 0, 0}, RequiredCase{INT_MIN, 2, 0},
                      RequiredCase{INT_MAX, 0, 0}, RequiredCase{INT_MAX, 3, 0},
                      RequiredCase{1610612733, 3, 2147483644}, RequiredCase{1610612736, 3, 0}));

TEST(Base64Encode, EdgeCasesOfLinesAndPadding) {
    EXPECT_EQ(Encode({}, 0), "");
    // 0xFF gives the bits 111111 and 11 filled up to 110000, so the indexes 63 and 48: "/w".
    EXPECT_EQ(Encode({0xFF}, 0), "/w==");
    EXPECT_EQ(Encode({0xFF}, KUV_BASE64_FLAG_NOPAD), "/w");
    EXPECT_EQ(Encode({'M', 'a'}, 0), "TWE=");

    const std::string line57 = Encode(Bytes(57, 0), 0);
    EXPECT_EQ(line57.size(), 78u);
    EXPECT_EQ(line57.substr(76), "\r\n");
    const std::string line58 = Encode(Bytes(58, 0), 0);
    EXPECT_EQ(line58, std::string(76, 'A') + "\r\n" + "AA==");
    const std::string lines114 = Encode(Bytes(114, 0), 0);
    EXPECT_EQ(lines114, std::string(76, 'A') + "\r\n" + std::string(76, 'A') + "\r\n");
}

TEST(Base64Encode, RefusesSmallBuffersBadPointersAndLengths) {
    const Bytes src(10, 1);
    const int required = KuvCoopBase64EncodeGetRequiredLength(10, 0);
    std::string out(static_cast<std::size_t>(required), '#');
    // 10 bytes ask for 18 characters, though 16 would be written; a capacity of 17 is still
    // refused, as the check uses the required size.
    int length = required - 1;
    EXPECT_FALSE(KuvCoopBase64Encode(src.data(), 10, out.data(), &length, 0));
    EXPECT_EQ(length, required - 1);
    EXPECT_EQ(out, std::string(static_cast<std::size_t>(required), '#'));

    length = required;
    EXPECT_FALSE(KuvCoopBase64Encode(nullptr, 10, out.data(), &length, 0));
    EXPECT_FALSE(KuvCoopBase64Encode(src.data(), 10, nullptr, &length, 0));
    EXPECT_FALSE(KuvCoopBase64Encode(src.data(), 10, out.data(), nullptr, 0));
    EXPECT_FALSE(KuvCoopBase64Encode(src.data(), -1, out.data(), &length, 0));
    length = INT_MAX;
    EXPECT_FALSE(KuvCoopBase64Encode(src.data(), INT_MAX, out.data(), &length, 2))
        << "a length whose encoding does not fit an int is refused before anything is read";
    EXPECT_EQ(length, INT_MAX);
}

TEST(Base64Decode, ToleratesNoiseAnywhere) {
    const Bytes src = RandomBytes(300, 42);
    const std::string clean = Encode(src, KUV_BASE64_FLAG_NOCRLF);
    std::mt19937 rng(5);
    // Includes '-' and '_', which are not in this alphabet, and bytes above 0x7F, which are
    // negative where char is signed.
    const std::string noise = std::string("\r\n =\t.-_*") + "\x80\xFF\xC3";
    for (int round = 0; round < 50; ++round) {
        std::string noisy;
        for (char c : clean) {
            while (rng() % 3 == 0) noisy += noise[rng() % noise.size()];
            noisy += c;
        }
        noisy += "==\r\n";
        ASSERT_EQ(Decode(noisy), src) << noisy;
    }
    std::string withZero = "TW";
    // Appended by itself because a string built from a plain literal would end at the zero.
    withZero += '\0';
    withZero += "E=";
    EXPECT_EQ(Decode(withZero), (Bytes{'M', 'a'})) << "a zero byte does not end the source";
}

TEST(Base64Decode, MeasuresAndReportsOverflow) {
    int length = 10;
    BYTE out[8] = {};
    EXPECT_TRUE(KuvCoopBase64Decode("Q", 1, out, &length));
    EXPECT_EQ(length, 0) << "a single character gives no byte";

    length = 100;
    EXPECT_FALSE(KuvCoopBase64Decode("TWFuTWFu", 8, nullptr, &length));
    EXPECT_EQ(length, 6) << "a NULL destination measures";

    BYTE small[2] = {0xEE, 0xEE};
    length = 2;
    EXPECT_FALSE(KuvCoopBase64Decode("TWFu", 4, small, &length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_EQ(small[1], 0xEE) << "a group that does not fit is not written";

    BYTE partial[4] = {0, 0, 0, 0xEE};
    length = 4;
    EXPECT_FALSE(KuvCoopBase64Decode("TWFuTWFu", 8, partial, &length));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(partial[0], 'M');
    EXPECT_EQ(partial[2], 'n');
    EXPECT_EQ(partial[3], 0xEE) << "whole groups are written until the first that does not fit";

    length = 5;
    // These refusals come before *dstLen is touched, so the length is still 5 afterwards.
    EXPECT_FALSE(KuvCoopBase64Decode(nullptr, 4, out, &length));
    EXPECT_FALSE(KuvCoopBase64Decode("TWFu", 4, out, nullptr));
    EXPECT_FALSE(KuvCoopBase64Decode("TWFu", -4, out, &length));
    EXPECT_EQ(length, 5);
    length = -1;
    EXPECT_FALSE(KuvCoopBase64Decode("TWFu", 4, out, &length))
        << "a negative capacity holds nothing";
    EXPECT_EQ(length, 3);
    EXPECT_EQ(KuvCoopBase64DecodeGetRequiredLength(12), 12);
    EXPECT_EQ(KuvCoopBase64DecodeGetRequiredLength(-12), 0);
}

}  // namespace
