// The four exports and the RIFF containers, driven through files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversions.h"
#include "decoder.h"
#include "memory_stream.h"
#include "voice-codec/ymel2.h"
#include "wav_files.h"
#include "wave_header.h"

namespace ymel2 {
namespace {

using test::MakePcmWav;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Reads a little-endian value without a bounds check, so the caller must know that at + 4 bytes
// exist. The top byte is widened to unsigned first, because a shift by 24 in int would reach the
// sign bit.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Writes the low byte first, the counterpart of Get32, and overwrites in place; the vector must
// already reach at + 4.
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::string Id(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// The seed is fixed, so equal counts give equal samples and a shorter signal is the start of a
// longer one. The peaks add up to at most 6000 + 2500 + 1000 = 9500, well inside 16 bits.
std::vector<std::int16_t> Signal(int count) {
    std::mt19937 random(12);
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            6000 * std::sin(i * 0.21) + 2500 * std::sin(i * 1.3) + int(random() % 2001) - 1000);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and the
// fixed file names below cannot clash between tests.
class Ymel2Container : public ::testing::Test {
protected:
    // Writes a WAV image and encodes it; returns the compressed bytes.
    std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& wav) {
        const std::string in = dir_.File("in.wav");
        const std::string out = dir_.File("out.ymel");
        // EXPECT is used because an ASSERT returns without a value, which does not compile in a
        // function with a result. A second call overwrites both files, but the bytes returned
        // earlier are the caller's own copy.
        EXPECT_TRUE(WriteBytes(in, wav));
        EXPECT_EQ(yMel2EncodeFileToFile(in.c_str(), out.c_str()), 1);
        return ReadBytes(out);
    }

    // Decodes a compressed image from memory; returns the result and the file (empty if none).
    int DecodeMem(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& pcm) {
        const std::string out = dir_.File("decoded.wav");
        // An output left by an earlier call is removed first, so a file found afterwards can only
        // come from this call.
        std::filesystem::remove(out);
        const int result =
            yMel2DecodeMemToFile(image.data(), static_cast<unsigned>(image.size()), out.c_str());
        pcm = std::filesystem::exists(out) ? ReadBytes(out) : std::vector<std::uint8_t>{};
        return result;
    }

    // Only the destination and the inputs are left in the folder: no temporary files.
    std::size_t FilesInFolder() const {
        // Counts directory entries as the distance from the first to the end iterator, inputs
        // included, so a test must know how many files it has written itself.
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()));
    }

    TempDir dir_;
};

// The packets' lengths, read back with the decoder's rules, of a compressed image.
std::size_t PacketCount(const std::vector<std::uint8_t>& pcm) {
    // A packet decodes to 768 samples of 2 bytes, so a data length of 4608 at offset 42 means 4608
    // / 1536 = 3 packets. An image shorter than the 46-byte header has no such field and counts as
    // 0.
    return pcm.size() < 46 ? 0 : Get32(pcm, 42) / 1536;
}

// The header is 12 bytes of RIFF and WAVE, 8 + 18 of format chunk and 8 of data chunk header, 46
// in all. The RIFF length leaves out its own first 8 bytes. The ASSERT on the size leaves only
// this helper, not the calling test, but it must come first because the reads below are unchecked.
void ExpectValidPcm(const std::vector<std::uint8_t>& pcm) {
    ASSERT_GE(pcm.size(), 46u);
    EXPECT_EQ(Id(pcm, 0), "RIFF");
    EXPECT_EQ(Get32(pcm, 4), pcm.size() - 8);
    EXPECT_EQ(Id(pcm, 8), "WAVE");
    EXPECT_EQ(Id(pcm, 12), "fmt ");
    EXPECT_EQ(Get32(pcm, 16), 18u);
    EXPECT_EQ(Id(pcm, 38), "data");
    EXPECT_EQ(Get32(pcm, 42), pcm.size() - 46);
    EXPECT_EQ(Get32(pcm, 42) % 1536, 0u);
}

TEST_F(Ymel2Container, ThreeBlocksMakeThreePacketsAndDecodeTo4608Bytes) {
    const std::vector<std::uint8_t> wav = MakePcmWav(Signal(768 * 3), 11025);
    const std::vector<std::uint8_t> c = Encode(wav);
    // The compressed layout checked here has the format record at 20, the chunk id at 38, the
    // chunk length at 42, the stream size at 46, the PCM size at 50, a 4-byte block header at 54
    // and the packets from 58 on.
    ASSERT_GE(c.size(), 58u);
    const std::uint32_t compsize = Get32(c, 46);
    EXPECT_EQ(c.size(), 54u + compsize);
    EXPECT_EQ(Id(c, 0), "RIFF");
    // The file is 54 + compsize bytes long and the RIFF length leaves out the first 8, which gives
    // compsize + 46.
    EXPECT_EQ(Get32(c, 4), compsize + 46);
    EXPECT_EQ(Id(c, 12), "fmt ");
    EXPECT_EQ(Get32(c, 16), 18u);
    EXPECT_TRUE(std::equal(c.begin() + 20, c.begin() + 36, wav.begin() + 20));  // format record
    EXPECT_EQ(c[36], 0);                                                        // extra size
    EXPECT_EQ(c[37], 0);
    EXPECT_EQ(Id(c, 38), "yMel");
    // The chunk length covers the two 32-bit sizes at 46 and 50 as well as the stream, hence the
    // 8.
    EXPECT_EQ(Get32(c, 42), compsize + 8);
    EXPECT_EQ(Get32(c, 50), 4608u);  // the source's PCM size
    EXPECT_EQ(c[54], 1);
    // The block length is a 24-bit little-endian number that leaves out its own 4-byte header,
    // while compsize includes it.
    EXPECT_EQ(c[55] | (c[56] << 8) | (c[57] << 16), static_cast<int>(compsize - 4));

    std::vector<std::uint8_t> pcm;
    ASSERT_EQ(DecodeMem(c, pcm), 1);
    ExpectValidPcm(pcm);
    EXPECT_EQ(Get32(pcm, 42), 4608u);
    // 4608 bytes of samples plus the 46-byte header, less the 8 bytes that the RIFF length does
    // not count, give 4646.
    EXPECT_EQ(Get32(pcm, 4), 4646u);
    EXPECT_TRUE(std::equal(pcm.begin() + 20, pcm.begin() + 38, c.begin() + 20));

    // The file form gives the same bytes as the memory form.
    const std::string in = dir_.File("c.ymel");
    const std::string out = dir_.File("file.wav");
    WriteBytes(in, c);
    ASSERT_EQ(yMel2DecodeFileToFile(in.c_str(), out.c_str()), 1);
    EXPECT_EQ(ReadBytes(out), pcm);
    std::vector<std::uint8_t> again;
    ASSERT_EQ(yMel2EncodeMemToFile(wav.data(), static_cast<unsigned>(wav.size()),
                                   dir_.File("mem.ymel").c_str()),
              1);
    EXPECT_EQ(ReadBytes(dir_.File("mem.ymel")), c);
}

TEST_F(Ymel2Container, LongFmtChunkKeepsItsFirst18BytesAndTheWalkContinues) {
    std::vector<std::uint8_t> plain = MakePcmWav(Signal(768 * 2), 11025);
    // The first 36 bytes are the RIFF header and a format chunk with a 16-byte record; the data
    // chunk follows at 36.
    std::vector<std::uint8_t> wav(plain.begin(), plain.begin() + 36);
    // 40 is the 16-byte record plus the 24 bytes appended below. The walk has to skip by this
    // length to find the data chunk, although only 18 bytes of the record are kept.
    Set32(wav, 16, 40);
    for (int i = 0; i < 24; ++i) {
        wav.push_back(static_cast<std::uint8_t>(0xB0 + i));  // extra size and 22 more bytes
    }
    wav.insert(wav.end(), plain.begin() + 36, plain.end());
    const std::vector<std::uint8_t> c = Encode(wav);
    ASSERT_GE(c.size(), 58u);
    // The two bytes behind the 16-byte record are 0xB0 and 0xB1 here, so this comparison also
    // shows that the extra size is copied from the source and not reset to zero.
    EXPECT_TRUE(std::equal(c.begin() + 20, c.begin() + 38, wav.begin() + 20));
    EXPECT_EQ(Get32(c, 50), 768u * 4);
    std::vector<std::uint8_t> pcm;
    ASSERT_EQ(DecodeMem(c, pcm), 1);
    EXPECT_EQ(PacketCount(pcm), 2u);
}

TEST_F(Ymel2Container, OddChunkBeforeDataIsWalkedWithoutPadByte) {
    const std::vector<std::uint8_t> plain = MakePcmWav(Signal(768 * 2), 11025);
    std::vector<std::uint8_t> wav(plain.begin(), plain.begin() + 36);
    // The chunk has an odd length of 3 and the data chunk starts right behind it, at 36 + 11 = 47.
    // A walk that skipped a pad byte, as RIFF normally has, would land on 48 and miss it.
    const std::uint8_t junk[] = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 'a', 'b', 'c'};
    wav.insert(wav.end(), std::begin(junk), std::end(junk));
    wav.insert(wav.end(), plain.begin() + 36, plain.end());
    EXPECT_EQ(Encode(wav), Encode(plain));
}

// Input in the other form, or not 16-bit, is written unchanged; decoding accepts any size.
TEST_F(Ymel2Container, OtherInputIsWrittenUnchanged) {
    const std::vector<std::uint8_t> eightBit = MakePcmWav(Signal(2000), 8000, 8);
    const std::vector<std::uint8_t> pcm16 = MakePcmWav(Signal(2000), 8000);
    const std::vector<std::uint8_t> compressed = Encode(pcm16);
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* input;
        int (*file)(const char*, const char*);
        int (*mem)(const void*, unsigned, const char*);
    };
    // Each row pairs an input with both forms of the export that should pass it through. The
    // 16-bit WAV goes to the decoder and the compressed file to the encoder, so both directions
    // are covered.
    const Case cases[] = {
        {"8-bit to encoder", &eightBit, yMel2EncodeFileToFile, yMel2EncodeMemToFile},
        {"compressed to encoder", &compressed, yMel2EncodeFileToFile, yMel2EncodeMemToFile},
        {"PCM to decoder", &pcm16, yMel2DecodeFileToFile, yMel2DecodeMemToFile},
    };
    for (const Case& c : cases) {
        const std::string in = dir_.File("source");
        const std::string out = dir_.File("copy");
        WriteBytes(in, *c.input);
        EXPECT_EQ(c.file(in.c_str(), out.c_str()), 1) << c.name;
        EXPECT_EQ(ReadBytes(out), *c.input) << c.name;
        // Without the removal, the copy from the file form would still be there and could hide a
        // memory form that wrote nothing.
        std::filesystem::remove(out);
        EXPECT_EQ(c.mem(c.input->data(), static_cast<unsigned>(c.input->size()), out.c_str()), 1)
            << c.name;
        EXPECT_EQ(ReadBytes(out), *c.input) << c.name;
    }
}

// 400 packets are more than the old fixed output held; all of them are decoded.
TEST_F(Ymel2Container, LongMessageDecodesInFull) {
    // 400 packets decode to 400 x 1536 = 614400 bytes.
    const std::vector<std::uint8_t> c = Encode(MakePcmWav(Signal(768 * 400), 11025));
    std::vector<std::uint8_t> pcm;
    ASSERT_EQ(DecodeMem(c, pcm), 1);
    ExpectValidPcm(pcm);
    EXPECT_EQ(PacketCount(pcm), 400u);
}

// Every failing call here names the same destination, so the one check at the end proves that none
// of them created it. Ten bytes do not even hold the 12 bytes of RIFF header, and the null pointer
// comes with a plausible size, so the pointer itself must be tested.
TEST_F(Ymel2Container, TooShortBufferFails) {
    const std::vector<std::uint8_t> wav = MakePcmWav(Signal(768), 11025);
    const std::string out = dir_.File("never");
    EXPECT_EQ(yMel2EncodeMemToFile(wav.data(), 10, out.c_str()), 0);
    EXPECT_EQ(yMel2DecodeMemToFile(wav.data(), 10, out.c_str()), 0);
    EXPECT_EQ(yMel2EncodeMemToFile(nullptr, 100, out.c_str()), 0);
    EXPECT_EQ(yMel2DecodeFileToFile(dir_.File("missing").c_str(), out.c_str()), 0);
    WriteBytes(dir_.File("empty"), {});
    EXPECT_EQ(yMel2EncodeFileToFile(dir_.File("empty").c_str(), out.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Ymel2Container, ReadOnlySourceIsRead) {
    const std::string in = dir_.File("readonly.wav");
    WriteBytes(in, MakePcmWav(Signal(768 * 2), 11025));
    // For an ordinary user, opening a 0444 file for writing as well as reading fails, so this test
    // holds the exports to read-only access of their source.
    ASSERT_EQ(chmod(in.c_str(), 0444), 0);
    ASSERT_EQ(yMel2EncodeFileToFile(in.c_str(), dir_.File("c.ymel").c_str()), 1);
    ASSERT_EQ(chmod(dir_.File("c.ymel").c_str(), 0444), 0);
    ASSERT_EQ(yMel2DecodeFileToFile(dir_.File("c.ymel").c_str(), dir_.File("d.wav").c_str()), 1);
    EXPECT_EQ(PacketCount(ReadBytes(dir_.File("d.wav"))), 2u);
}

// A destination that cannot be written gives 0 on every path, the unchanged copies included.
TEST_F(Ymel2Container, UnwritableDestinationFails) {
    const std::vector<std::uint8_t> pcm16 = MakePcmWav(Signal(768 * 2), 11025);
    const std::vector<std::uint8_t> eightBit = MakePcmWav(Signal(768), 8000, 8);
    const std::vector<std::uint8_t> compressed = Encode(pcm16);
    // The parent folder does not exist, so creating the file fails whatever rights the test runs
    // with.
    const std::string out = dir_.File("no-such-folder/out");
    // Three images through four exports reach both conversions and the copies: the encoder
    // converts the 16-bit WAV, the decoder converts the compressed image, and the other pairs are
    // plain copies.
    for (const auto* image : {&pcm16, &eightBit, &compressed}) {
        const unsigned size = static_cast<unsigned>(image->size());
        EXPECT_EQ(yMel2EncodeMemToFile(image->data(), size, out.c_str()), 0);
        EXPECT_EQ(yMel2DecodeMemToFile(image->data(), size, out.c_str()), 0);
        WriteBytes(dir_.File("src"), *image);
        EXPECT_EQ(yMel2EncodeFileToFile(dir_.File("src").c_str(), out.c_str()), 0);
        EXPECT_EQ(yMel2DecodeFileToFile(dir_.File("src").c_str(), out.c_str()), 0);
    }
}

// A stream that would not fit its length field is refused, leaving no file behind and an
// earlier destination as it was.
TEST_F(Ymel2Container, OversizedStreamLeavesNoFile) {
    const std::vector<std::uint8_t> wav = MakePcmWav(Signal(768 * 20), 11025);
    const std::string out = dir_.File("out.ymel");
    // The old content stands in for an earlier result; it must survive the refused conversion byte
    // for byte.
    WriteBytes(out, {'o', 'l', 'd'});
    MemoryStream source(wav.data(), wav.size());
    WaveHeader header;
    ASSERT_TRUE(ReadWaveHeader(source, header));
    // The last argument is the size limit. For 20 packets 1000 bytes would leave only 50 per
    // packet, too few for this signal, while the 4000 used below leave 200.
    EXPECT_EQ(EncodeWaveToFile(source, header, out.c_str(), 1000), 0);
    EXPECT_EQ(ReadBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesInFolder(), 1u);
    // The first attempt has consumed the source, so it is rewound and the header is read again
    // before the samples can be encoded a second time.
    source.Rewind();
    ASSERT_TRUE(ReadWaveHeader(source, header));
    EXPECT_EQ(EncodeWaveToFile(source, header, out.c_str(), 4000), 1);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(Ymel2Container, ConvertingAFileOntoItselfWorks) {
    const std::string path = dir_.File("same.wav");
    WriteBytes(path, MakePcmWav(Signal(768 * 3), 11025));
    // Source and destination are the same path, so the samples must have been read before the
    // destination is replaced. Opening the destination with truncation first would lose them.
    ASSERT_EQ(yMel2EncodeFileToFile(path.c_str(), path.c_str()), 1);
    ASSERT_EQ(yMel2DecodeFileToFile(path.c_str(), path.c_str()), 1);
    EXPECT_EQ(PacketCount(ReadBytes(path)), 3u);
}

// Malformed compressed files decode to an error or a partial file, never a crash or a hang.
TEST_F(Ymel2Container, MalformedFilesDecodeSafely) {
    const std::vector<std::uint8_t> good = Encode(MakePcmWav(Signal(768 * 10), 11025));
    ASSERT_GE(good.size(), 100u);
    // The file offsets where the packets end.
    std::vector<std::size_t> ends;
    VoiceDecoder decoder;
    std::int16_t samples[kSamplesPerPacket];
    // Packets start at 58, behind the block header, and carry no length in the container, so their
    // ends are found by decoding in order and adding the bytes used. The check for a positive
    // result also keeps the loop from standing still.
    for (std::size_t at = 58; at < good.size();) {
        const int used = decoder.DecodePacket(good.data() + at, good.size() - at, samples, 768);
        ASSERT_GT(used, 0);
        at += static_cast<std::size_t>(used);
        ends.push_back(at);
    }
    ASSERT_EQ(ends.size(), 10u);
    ASSERT_EQ(ends.back(), good.size());
    // ends[4] is the end of the fifth packet, so this offset lies 3 bytes into the sixth: five
    // whole packets come before it.
    const std::size_t midPacket5 = ends[4] + 3;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        int result;
        std::size_t packets;
    };
    // Returns a changed copy, so the cases stay independent of each other and of the good image.
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> b = good;
        Set32(b, at, v);
        return b;
    };
    auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n));
    };
    std::vector<std::uint8_t> loop = good;
    // The length bytes read as 0xFFFFFFF8, which is -8. Together with the 8-byte chunk header the
    // step wraps to 0 in 32 bits, so a careless walk would visit this chunk forever. It is
    // inserted at 38, in front of the real chunk, which is then never reached.
    const std::uint8_t back[] = {'b', 'a', 'c', 'k', 0xF8, 0xFF, 0xFF, 0xFF};
    loop.insert(loop.begin() + 38, std::begin(back), std::end(back));
    std::vector<std::uint8_t> garbage = cut(58);
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        garbage.push_back(static_cast<std::uint8_t>(random()));
    }
    // 3000 random bytes plus the 4-byte block header. The generator's seed is fixed, so the
    // expected count of 0 packets is repeatable.
    Set32(garbage, 46, 3004);
    std::vector<std::uint8_t> flipped = good;
    // ends[2] is where the fourth packet starts, so one bit of its fifth byte changes and the
    // three packets before it stay intact. This image is kept out of the table because its exact
    // packet count is not fixed.
    flipped[ends[2] + 4] ^= 0x40;

    // The stream size at 46 counts from offset 54, hence midPacket5 - 54. Bad lengths still give
    // result 1 and a valid WAV, if need be with 0 packets; sizes beyond the end of the file yield
    // the packets that are there. Only a lost RIFF or WAVE id gives 0, and the packet count of
    // those rows is not looked at.
    const Case cases[] = {
        {"size 0xFFFFFFFF", with32(46, 0xFFFFFFFF), 1, 10},
        {"size too large", with32(46, Get32(good, 46) + 1000), 1, 10},
        {"size 0", with32(46, 0), 1, 0},
        {"size 3", with32(46, 3), 1, 0},
        {"size 5", with32(46, 5), 1, 0},
        {"size mid packet", with32(46, static_cast<std::uint32_t>(midPacket5 - 54)), 1, 5},
        {"file cut mid packet", cut(midPacket5), 1, 5},
        {"file cut after a packet", cut(ends[6]), 1, 7},
        {"file cut in the sizes", cut(50), 1, 0},
        {"file cut in the chunk id", cut(40), 1, 0},
        {"PCM size 0xFFFFFFFF", with32(50, 0xFFFFFFFF), 1, 10},
        {"RIFF size 0xFFFFFFFF", with32(4, 0xFFFFFFFF), 1, 10},
        {"chunk size 0xFFFFFFFF", with32(42, 0xFFFFFFFF), 1, 10},
        {"fmt size 0xFFFFFFFF", with32(16, 0xFFFFFFFF), 1, 0},
        {"chunk that points back", loop, 1, 0},
        {"random packets", garbage, 1, 0},
        {"no RIFF", with32(0, 0x46464952 ^ 1), 0, 0},
        {"no WAVE", with32(8, 0), 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pcm;
        ASSERT_EQ(DecodeMem(c.image, pcm), c.result) << c.name;
        if (c.result == 1) {
            ExpectValidPcm(pcm);
            EXPECT_EQ(PacketCount(pcm), c.packets) << c.name;
        } else {
            EXPECT_TRUE(pcm.empty()) << c.name;
        }
    }
    std::vector<std::uint8_t> pcm;
    ASSERT_EQ(DecodeMem(flipped, pcm), 1);
    ExpectValidPcm(pcm);
    // The bound is a minimum because decoding may stop at the damaged packet or get past it.
    EXPECT_GE(PacketCount(pcm), 2u);
}

// Decoded files are read by other programs: sox's soxi and Python's wave module.
TEST_F(Ymel2Container, DecodedFilesAreReadByOtherTools) {
    const std::string in = dir_.File("in.wav");
    // 768 x 5 + 100 samples make five full blocks and a short one. The short one still decodes to
    // a whole packet, so the tools below must see 6 x 768 = 4608 samples, not 3940.
    WriteBytes(in, MakePcmWav(Signal(768 * 5 + 100), 11025));
    ASSERT_EQ(yMel2EncodeFileToFile(in.c_str(), dir_.File("c.ymel").c_str()), 1);
    const std::string wav = dir_.File("out.wav");
    ASSERT_EQ(yMel2DecodeFileToFile(dir_.File("c.ymel").c_str(), wav.c_str()), 1);

    std::string text;
    // The external tools are required here: if soxi or python3 is not installed, the command fails
    // and so does the test.
    ASSERT_EQ(test::RunCommand("soxi -r '" + wav + "'", &text), 0) << text;
    EXPECT_EQ(text, "11025\n");
    ASSERT_EQ(test::RunCommand("soxi -c '" + wav + "'", &text), 0) << text;
    EXPECT_EQ(text, "1\n");
    ASSERT_EQ(test::RunCommand("soxi -b '" + wav + "'", &text), 0) << text;
    EXPECT_EQ(text, "16\n");
    ASSERT_EQ(test::RunCommand("soxi -s '" + wav + "'", &text), 0) << text;
    EXPECT_EQ(text, "4608\n");  // six packets of 768 samples

    const std::string script =
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "frames = w.readframes(w.getnframes())\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), "
        "len(frames))\n";
    // The script goes into a file because its own single quotes would end a quoted shell argument.
    WriteBytes(dir_.File("read.py"), std::vector<std::uint8_t>(script.begin(), script.end()));
    ASSERT_EQ(test::RunCommand("python3 '" + dir_.File("read.py") + "' '" + wav + "'", &text), 0)
        << text;
    // Mono, 2 bytes per sample, the rate, the frames of the header and the bytes really read: 4608
    // x 2 = 9216.
    EXPECT_EQ(text, "1 2 11025 4608 9216\n");
}

}  // namespace
}  // namespace ymel2
