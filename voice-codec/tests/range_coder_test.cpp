/*
 * Drives one RangeCoder through both directions and checks its bytes, byte counts and status
 * codes. An encoding test starts on a buffer, codes runs of symbols of one type at a time, and
 * finishes before it compares or decodes anything, because the finish still writes bytes. Decoding
 * tests start on written or handmade bytes and expect either the same symbols back or
 * kStatusCorrupt. Inputs come from a formula, literals or generators with fixed seeds, so a
 * failure repeats exactly.
 */
#include "range_coder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec_status.h"

namespace ymel2 {
namespace {

// The order matters: the known-bytes test codes one run per type into a single stream in this
// order, so moving an entry changes its expected bytes.
constexpr int kTypes[] = {kSymbolLevelA,     kSymbolLevelB,    kSymbolLevelC, kSymbolBandShift,
                          kSymbolInputShift, kSymbolStepIndex, kSymbolFlag};

// Steps by 7 through the alphabet and shifts the start by the type; the modulus keeps each symbol
// inside the alphabet. With two symbols the run simply alternates, as 7 is odd.
std::vector<std::uint16_t> FormulaRun(int type, int count) {
    std::vector<std::uint16_t> run(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        run[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>((i * 7 + 3 + type) % AlphabetSize(type));
    }
    return run;
}

// The reciprocal division equals the integer division for every total the models reach.
TEST(Ymel2RangeCoder, ReciprocalDivisionIsExact) {
    // The standard fixes the output of mt19937 for a seed, so a failing pair turns up again with
    // any library.
    std::mt19937 random(1);
    for (std::uint32_t d = 2; d <= 1100; ++d) {
        // An inexact reciprocal goes wrong first next to multiples of d and near the top of 32
        // bits. For d = 7 the last two values are 4294967292 and 4294967291, whose quotients must
        // be 613566756 and 613566755.
        for (const std::uint32_t n : {0u, 1u, d - 1, d, d + 1, 0xFFFFFFFFu, 0xFFFFFFFFu - d,
                                      (0xFFFFFFFFu / d) * d, (0xFFFFFFFFu / d) * d - 1}) {
            ASSERT_EQ(DivideByTotal(n, d), n / d) << n << " / " << d;
        }
        for (int i = 0; i < 200; ++i) {
            const std::uint32_t n = static_cast<std::uint32_t>(random());
            ASSERT_EQ(DivideByTotal(n, d), n / d) << n << " / " << d;
        }
    }
}

TEST(Ymel2RangeCoder, ResetModelGivesFlatFrequencies) {
    RangeCoder coder;
    EXPECT_EQ(coder.ResetModel(kSymbolLevelA), 23u);
    EXPECT_EQ(coder.ResetModel(kSymbolFlag), 2u);
    // The 2 is left over from the flag reset just before. With the level A reset last, 23 would be
    // the right figure here.
    EXPECT_EQ(coder.ResetModel(99), 2u);  // unknown type: model unchanged
}

// Reference bytes of forty symbols of each type, one run per type, computed independently.
TEST(Ymel2RangeCoder, EncodesKnownBytes) {
    // 280 symbols end up in 102 bytes. All seven runs share one stream without a finish in
    // between, so an error in an early run also disturbs the bytes of later ones.
    const std::vector<std::uint8_t> expected = {
        0x26, 0xD8, 0xA1, 0x6F, 0x2C, 0x2C, 0x12, 0x15, 0x01, 0x60, 0x80, 0xF4, 0x1F, 0x7C, 0x56,
        0x49, 0xBD, 0x0A, 0x4E, 0xE3, 0x65, 0x6B, 0x16, 0xDF, 0x88, 0x56, 0xB7, 0x64, 0xDA, 0xEF,
        0x24, 0x9B, 0x09, 0x1C, 0xB9, 0x45, 0x33, 0xED, 0x09, 0x20, 0x3F, 0x78, 0x93, 0x82, 0xAC,
        0xE0, 0xA9, 0xE4, 0xBC, 0xE3, 0xFD, 0xB7, 0xA0, 0xF4, 0xF5, 0xFE, 0x92, 0x64, 0x24, 0x73,
        0x4B, 0xC3, 0x41, 0xC1, 0xC2, 0xB4, 0x57, 0xFE, 0x43, 0xA1, 0x4C, 0xCA, 0x81, 0x4E, 0x40,
        0x6F, 0x87, 0xEC, 0xFE, 0x0D, 0x34, 0x55, 0xAD, 0x01, 0xA4, 0x40, 0xCB, 0x91, 0x38, 0xB9,
        0x80, 0xD8, 0xB7, 0xEB, 0x0A, 0x85, 0x2A, 0xFD, 0xB6, 0x93, 0x21, 0xBC};
    std::vector<std::uint8_t> out(512);
    RangeCoder coder;
    coder.StartEncoding(out.data(), out.size(), kRangeBottom);
    for (const int type : kTypes) {
        // The temporary vector lives until the whole statement ends, so its data pointer holds for
        // the call.
        ASSERT_EQ(coder.EncodeSymbols(type, FormulaRun(type, 40).data(), 40), 1);
    }
    ASSERT_EQ(coder.FinishEncoding(), static_cast<int>(expected.size()));
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
}

// A zero byte count alone would not prove the state is kept, since a changed range shows only in
// later output. Hence both coders go on with the same three flags and their final bytes are
// compared.
TEST(Ymel2RangeCoder, EmptyRunWritesNothingAndKeepsTheState) {
    std::uint8_t a[64];
    std::uint8_t b[64];
    const std::uint16_t symbols[] = {1, 0, 1};
    RangeCoder with;
    RangeCoder without;
    with.StartEncoding(a, sizeof a, kRangeBottom);
    without.StartEncoding(b, sizeof b, kRangeBottom);
    EXPECT_EQ(with.EncodeSymbols(kSymbolFlag, symbols, 0), 1);
    EXPECT_EQ(with.BytesWritten(), 0u);
    with.EncodeSymbols(kSymbolFlag, symbols, 3);
    without.EncodeSymbols(kSymbolFlag, symbols, 3);
    ASSERT_EQ(with.FinishEncoding(), without.FinishEncoding());
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + with.BytesWritten()),
              std::vector<std::uint8_t>(b, b + without.BytesWritten()));
}

// The finish needs four bytes even with no symbol coded, as the three-byte buffer below shows, so
// a single flag adds no byte of its own.
TEST(Ymel2RangeCoder, OneFlagIsFourBytes) {
    std::uint8_t out[16];
    const std::uint16_t symbol = 1;
    RangeCoder coder;
    coder.StartEncoding(out, sizeof out, kRangeBottom);
    ASSERT_EQ(coder.EncodeSymbols(kSymbolFlag, &symbol, 1), 1);
    EXPECT_EQ(coder.FinishEncoding(), 4);
}

TEST(Ymel2RangeCoder, FinishNeedsFourBytesOfRoom) {
    std::uint8_t out[3];
    RangeCoder coder;
    coder.StartEncoding(out, sizeof out, kRangeBottom);
    EXPECT_EQ(coder.FinishEncoding(), kStatusOutputFull);
}

TEST(Ymel2RangeCoder, FullOutputIsReported) {
    std::uint8_t out[2];
    const std::vector<std::uint16_t> run = FormulaRun(kSymbolLevelA, 40);
    RangeCoder coder;
    coder.StartEncoding(out, sizeof out, kRangeBottom);
    EXPECT_EQ(coder.EncodeSymbols(kSymbolLevelA, run.data(), 40), kStatusOutputFull);
    // The count stops at the size of the buffer: it includes the bytes that fitted and none that
    // did not.
    EXPECT_EQ(coder.BytesWritten(), 2u);
}

TEST(Ymel2RangeCoder, ShortStreamPreloadsOnlyItsBytesAndDoesNotDecode) {
    const std::uint8_t in[] = {0x12, 0x34};
    std::uint16_t out[1];
    RangeCoder coder;
    coder.StartDecoding(in, sizeof in, kRangeBottom);
    // The bytes are shifted in from the low end, first byte highest, and a missing byte is not
    // padded: two bytes give 0x1234, not 0x12340000.
    EXPECT_EQ(coder.Code(), 0x1234u);
    EXPECT_EQ(coder.BytesConsumed(), 2u);
    EXPECT_EQ(coder.DecodeSymbols(kSymbolFlag, out, 1), kStatusCorrupt);
}

// Runs of every type and length round-trip, and the decoder reads exactly the bytes written.
TEST(Ymel2RangeCoder, RoundTripsRunsOfEveryType) {
    std::mt19937 random(7);
    for (const int type : kTypes) {
        for (const int count : {1, 2, 16, 84, 106, 318}) {
            std::vector<std::uint16_t> run(static_cast<std::size_t>(count));
            // Skewed symbols, as quantised speech gives, and uniform ones.
            for (std::size_t i = 0; i < run.size(); ++i) {
                const int n = AlphabetSize(type);
                // Two thirds of the symbols are the middle one, for example 11 in an alphabet of
                // 23, so the model adapts strongly; every third is drawn at random.
                run[i] = static_cast<std::uint16_t>(i % 3 == 0 ? random() % n : n / 2);
            }
            std::vector<std::uint8_t> bytes(2048);
            RangeCoder coder;
            coder.StartEncoding(bytes.data(), bytes.size(), kRangeBottom);
            ASSERT_EQ(coder.EncodeSymbols(type, run.data(), count), 1);
            // These symbols belong to another type and may exceed the flag alphabet. With a count
            // of zero they must not matter, or the decoding below would fail.
            ASSERT_EQ(coder.EncodeSymbols(kSymbolFlag, run.data(), 0), 1);
            const int length = coder.FinishEncoding();
            ASSERT_GT(length, 0);

            std::vector<std::uint16_t> back(run.size());
            // The same object turns from encoder to decoder, so the start has to replace all state
            // of the encoding. It gets the exact length, not the 2048 bytes of the buffer.
            coder.StartDecoding(bytes.data(), static_cast<std::size_t>(length), kRangeBottom);
            ASSERT_EQ(coder.DecodeSymbols(type, back.data(), count), 1) << type << " " << count;
            EXPECT_EQ(back, run) << type << " " << count;
            // Stepping from one packet to the next by the bytes used works only if the decoder
            // stops exactly where the encoder did.
            EXPECT_EQ(coder.BytesConsumed(), static_cast<std::size_t>(length));
        }
    }
}

// A stream cut anywhere before its end is reported, never decoded from stale state.
TEST(Ymel2RangeCoder, TruncatedStreamIsAnError) {
    const std::vector<std::uint16_t> run = FormulaRun(kSymbolLevelB, 318);
    std::vector<std::uint8_t> bytes(2048);
    RangeCoder coder;
    coder.StartEncoding(bytes.data(), bytes.size(), kRangeBottom);
    ASSERT_EQ(coder.EncodeSymbols(kSymbolLevelB, run.data(), 318), 1);
    const int length = coder.FinishEncoding();
    std::vector<std::uint16_t> back(run.size());
    // Even a stream lacking just its last byte has to fail. The coder is reused for each cut, so
    // anything kept from the previous one would show up here.
    for (int cut = 0; cut < length; ++cut) {
        coder.StartDecoding(bytes.data(), static_cast<std::size_t>(cut), kRangeBottom);
        EXPECT_EQ(coder.DecodeSymbols(kSymbolLevelB, back.data(), 318), kStatusCorrupt) << cut;
    }
}

TEST(Ymel2RangeCoder, CodeOutsideTheModelIsAnError) {
    // With the full initial range, a code of all ones lies at or above total x (range / total).
    const std::uint8_t in[] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint16_t out[1];
    RangeCoder coder;
    // With a range of 0xFFFFFFFF, the flat total of 23 covers codes below 23 x 186737708 =
    // 4294967284, and the total of 2 those below 4294967294. The code 4294967295 is beyond both,
    // by a single step for the flag.
    for (const int type : {kSymbolLevelA, kSymbolFlag}) {
        coder.StartDecoding(in, sizeof in, kRangeBottom);
        EXPECT_EQ(coder.DecodeSymbols(type, out, 1), kStatusCorrupt) << type;
    }
}

// The estimation models adapt across calls: estimating a run piecewise codes the same bytes as
// encoding it in one run.
TEST(Ymel2RangeCoder, EstimateAdaptsAcrossCalls) {
    const std::vector<std::uint16_t> run = FormulaRun(kSymbolLevelC, 60);
    std::uint8_t whole[256];
    std::uint8_t pieces[256];
    RangeCoder a;
    a.StartEncoding(whole, sizeof whole, kRangeBottom);
    ASSERT_EQ(a.EncodeSymbols(kSymbolLevelC, run.data(), 60), 1);
    RangeCoder b;
    b.StartEncoding(pieces, sizeof pieces, kRangeBottom);
    // Reset once, before the loop: the twenty calls of three symbols must share one adapting
    // model. A reset inside the loop would start each piece flat and give other bytes.
    b.ResetEstimationModels();
    for (int i = 0; i < 60; i += 3) {
        ASSERT_EQ(b.EstimateSymbols(kSymbolLevelC, run.data() + i, 3), 1);
    }
    EXPECT_EQ(a.BytesWritten(), b.BytesWritten());
    ASSERT_EQ(a.FinishEncoding(), b.FinishEncoding());
    EXPECT_EQ(std::vector<std::uint8_t>(whole, whole + a.BytesWritten()),
              std::vector<std::uint8_t>(pieces, pieces + b.BytesWritten()));
}

}  // namespace
}  // namespace ymel2
