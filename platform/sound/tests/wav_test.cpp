/*
 * Checks the WAV header parser against small images assembled in memory, without reading a sound
 * file. A fluent builder appends chunks in call order, and a table pairs each image with the
 * expected result code and, for accepted images, the expected format, data offset and data length.
 * One parameterized test runs the whole table. A separate test feeds the output of the header
 * writer back to the parser, so the two must agree on the layout.
 */
#include "sound/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/stream.h"

namespace kuv::sound {
namespace {

// A WAV image built chunk by chunk, so that each case can bend one field.
struct Image {
    std::vector<std::uint8_t> bytes;

    // Copies up to the terminating zero, so a zero byte can't be appended this way.
    Image& Raw(const char* text) {
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        return *this;
    }
    // Least significant byte first, as RIFF stores numbers: 320 (0x140) becomes 40 01 00 00.
    Image& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Image& U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    // The length field is written as given, but the 16 basic bytes always follow, so a length
    // below 16 would not match the content.
    Image& Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
               std::uint32_t length = 16) {
        Raw("fmt ").U32(length).U16(tag).U16(channels).U32(rate);
        // Byte rate, then bytes per frame: 11025 Hz, 2 channels, 8 bits give 22050 and 2.
        U32(rate * channels * bits / 8)
            .U16(static_cast<std::uint16_t>(channels * bits / 8))
            .U16(bits);
        // Zero-fills an extended chunk, such as 2 bytes for length 18; the size cap keeps a huge
        // length from growing the image without end.
        for (std::uint32_t i = 16; i < length && bytes.size() < 1000; ++i) bytes.push_back(0);
        return *this;
    }
    // The declared length and the bytes really present are separate, so a chunk can claim more
    // than the image holds.
    Image& Data(std::uint32_t declared, std::size_t present) {
        Raw("data").U32(declared);
        bytes.insert(bytes.end(), present, 0x11);
        return *this;
    }
    static Image Riff() {
        Image image;
        // The RIFF size stays 0 even in images that must parse, so the parser may not reject a
        // file over this field.
        image.Raw("RIFF").U32(0).Raw("WAVE");
        return image;
    }
};

// The defaults let a failing case stop after its result code.
struct HeaderCase {
    const char* name;
    Image image;
    int result;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    SampleFormat sample = SampleFormat::S16;
    std::size_t dataOffset = 0;
    std::size_t dataBytes = 0;
};

// Found by GoogleTest through argument-dependent lookup; failures then show the case name instead
// of a byte dump.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class sound_WavHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(sound_WavHeader, Parses) {
    const HeaderCase& c = GetParam();
    WavInfo info;
    ASSERT_EQ(ParseWavHeader(c.image.bytes.data(), c.image.bytes.size(), &info), c.result);
    // For a rejected image only the result code is checked.
    if (c.result != 0) return;
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sample, c.sample);
    EXPECT_EQ(info.dataOffset, c.dataOffset);
    EXPECT_EQ(info.dataBytes, c.dataBytes);
}

INSTANTIATE_TEST_SUITE_P(
    sound_Table, sound_WavHeader,
    ::testing::Values(
        HeaderCase{"mono16", Image::Riff().Fmt(1, 1, 8000, 16).Data(320, 320), 0, 8000, 1,
                   SampleFormat::S16, 44, 320},
        HeaderCase{"stereo8", Image::Riff().Fmt(1, 2, 11025, 8).Data(10, 10), 0, 11025, 2,
                   SampleFormat::U8, 44, 10},
        HeaderCase{"longFmtChunk", Image::Riff().Fmt(1, 1, 8000, 16, 18).Data(4, 4), 0, 8000, 1,
                   SampleFormat::S16, 46, 4},
        HeaderCase{"oddChunkPadded",
                   [] {
                       Image i = Image::Riff().Fmt(1, 1, 8000, 16);
                       // The odd length 3 needs a pad byte that the length doesn't count. Data
                       // then starts at 36 + 8 + 3 + 1 + 8 = 56; a parser that ignored the pad
                       // would read the next chunk name one byte early.
                       i.Raw("LIST").U32(3).Raw("abc").Raw("\x01");
                       i.Data(2, 2);
                       return i;
                   }(),
                   0, 8000, 1, SampleFormat::S16, 56, 2},
        HeaderCase{"dataCutToImage", Image::Riff().Fmt(1, 1, 8000, 16).Data(1000000, 101), 0, 8000,
                   1, SampleFormat::S16, 44, 100},
        HeaderCase{"notRiff", [] {
                       Image i;
                       i.Raw("RIFX").U32(0).Raw("WAVE");
                       return i;
                   }(),
                   kSoundErrFormat},
        HeaderCase{"compressed", Image::Riff().Fmt(0x55, 1, 8000, 16).Data(4, 4), kSoundErrFormat},
        HeaderCase{"bits24", Image::Riff().Fmt(1, 1, 8000, 24).Data(6, 6), kSoundErrFormat},
        HeaderCase{"threeChannels", Image::Riff().Fmt(1, 3, 8000, 16).Data(6, 6), kSoundErrFormat},
        HeaderCase{"dataBeforeFmt", Image::Riff().Data(4, 4).Fmt(1, 1, 8000, 16), kSoundErrFormat},
        HeaderCase{"fmtPastEnd", [] {
                       Image i = Image::Riff();
                       i.Raw("fmt ").U32(0xFFFFFFF0u).U16(1).U16(1);
                       return i;
                   }(),
                   kSoundErrFormat},
        HeaderCase{"hugeSkippedChunk", [] {
                       Image i = Image::Riff().Fmt(1, 1, 8000, 16);
                       // Adding this length to an offset in 32 bits would wrap round to a position
                       // inside the image.
                       i.Raw("junk").U32(0xFFFFFFFFu).Raw("xxxx");
                       return i;
                   }(),
                   kSoundErrFormat},
        HeaderCase{"noData", Image::Riff().Fmt(1, 1, 8000, 16), kSoundErrFormat},
        HeaderCase{"tooShort", [] {
                       Image i;
                       i.Raw("RIFF");
                       return i;
                   }(),
                   kSoundErrFormat}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(sound_Wav, HeaderBuiltIsParsedBack) {
    StreamFormat format;
    format.rate = 11025;
    format.channels = 2;
    std::uint8_t header[44];
    BuildWavHeader(format, 400, header);
    std::vector<std::uint8_t> image(header, header + 44);
    // Supplies the 400 data bytes after the 44-byte header; without them the parser would cut the
    // length to the image.
    image.resize(444);
    WavInfo info;
    ASSERT_EQ(ParseWavHeader(image.data(), image.size(), &info), 0);
    EXPECT_EQ(info.rate, 11025u);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.dataBytes, 400u);
    std::uint32_t riffSize;
    std::memcpy(&riffSize, header + 4, 4);
    // The RIFF size leaves out its own 8-byte chunk header: 444 - 8 = 436.
    EXPECT_EQ(riffSize, 436u);
}

}  // namespace
}  // namespace kuv::sound
