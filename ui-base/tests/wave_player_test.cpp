/*
 * Plays generated WAV files through CKuvPlayWave and compares the samples that reach the output
 * file with those put in. The base fixture directs playback to played.wav, so sound can be checked
 * as data, and its window collects the messages sent to the owner. A player has to be created on
 * the owner and given an image by PlayInit before PlayStart has anything to play. The
 * parameterised suite damages a valid image in different ways and checks that the image loaded
 * earlier still plays.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ui-base/kuv_wave.h"
#include "wave_fixture.h"

namespace kuv::wave_testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class wave_Player : public WaveFixture {
protected:
    void SetUp() override {
        WaveFixture::SetUp();
        // At 8000 frames a second, 4000 frames last 0.5 s and 800 last 0.1 s; the time limits in
        // the tests rest on this.
        format_.rate = 8000;
    }
    // A WAV file of `frames` distinct samples; returns its samples.
    std::vector<std::int16_t> MakeFile(const char* name, std::size_t frames, int step = 7) {
        auto samples = Ramp(frames, step);
        EXPECT_TRUE(WriteBytes(dir_.File(name), WavImage(format_, samples)));
        return samples;
    }
    std::vector<std::int16_t> PlayedSamples() const {
        kuv::sound::WavInfo info;
        return Samples(ReadAll(Played()), &info);
    }
    // A missing file gives -1, which callers can tell apart from an empty file's 0.
    static off_t SizeOf(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    }

    kuv::sound::StreamFormat format_;
};

TEST_F(wave_Player, PlayedOnceItBlocksForItsLengthThenPostsTheEnd) {
    const auto samples = MakeFile("once.wav", 4000);  // 0.5 s
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    ASSERT_TRUE(player.PlayInit(dir_.File("once.wav").c_str(), FALSE));
    const auto start = Clock::now();
    EXPECT_TRUE(player.PlayStart());
    const auto took = Clock::now() - start;
    // The clip lasts 500 ms, so a call that returned without waiting would fail the lower bound;
    // the wide upper bound tolerates a busy machine.
    EXPECT_GE(took, milliseconds(400));
    EXPECT_LT(took, milliseconds(10000));
    EXPECT_EQ(PlayedSamples(), samples);
    // The end is posted, so the queue has to be pumped before the message can be counted.
    ASSERT_TRUE(PumpUntil([&] { return Count(playEnd_) > 0; }, milliseconds(2000)));
    EXPECT_EQ(WaveMessages(), std::vector<UINT>{playEnd_});
    // The image stays loaded and plays again.
    EXPECT_TRUE(player.PlayStart());
    EXPECT_EQ(PlayedSamples(), samples);
}

TEST_F(wave_Player, LoopRunsUntilStopped) {
    const auto samples = MakeFile("loop.wav", 800);  // 0.1 s
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    ASSERT_TRUE(player.PlayInit(dir_.File("loop.wav").c_str(), TRUE));
    ASSERT_TRUE(player.PlayStart());
    std::this_thread::sleep_for(milliseconds(700));
    player.PlayStop();
    const auto played = PlayedSamples();
    // In 700 ms a 0.1 s clip can come round about seven times; asking for three proves the loop
    // without depending on exact timing.
    ASSERT_GE(played.size(), 3 * samples.size());
    // The index wraps at the clip length, so sample 800 must equal sample 0 again. A gap or a lost
    // sample where the clip restarts would shift everything after it and fail here.
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], samples[i % samples.size()]) << "at " << i;
    // The pause is three clip lengths, so a loop that was still running would make the file grow.
    const off_t stopped = SizeOf(Played());
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(SizeOf(Played()), stopped);
    // The predicate never holds, so this pumps for the whole 50 ms and gives a stray end message
    // time to show up.
    PumpUntil([] { return false; }, milliseconds(50));
    EXPECT_EQ(Count(playEnd_), 0);
    // Stopped, the player holds no image: starting plays nothing.
    ASSERT_EQ(::unlink(Played().c_str()), 0);
    // PlayStart reports success even with nothing loaded, so the proof is that the output file,
    // unlinked just before, does not come back.
    EXPECT_TRUE(player.PlayStart());
    EXPECT_EQ(SizeOf(Played()), -1);
}

TEST_F(wave_Player, MissingFileKeepsThePreviousImage) {
    const auto samples = MakeFile("first.wav", 800);
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    ASSERT_TRUE(player.PlayInit(dir_.File("first.wav").c_str(), FALSE));
    EXPECT_FALSE(player.PlayInit(dir_.File("missing.wav").c_str(), FALSE));
    EXPECT_TRUE(player.PlayStart());
    EXPECT_EQ(PlayedSamples(), samples);
}

TEST_F(wave_Player, SecondImageReplacesTheFirst) {
    // The two files differ in step and in length, so the final comparison tells which image was
    // played.
    MakeFile("first.wav", 800, 3);
    const auto second = MakeFile("second.wav", 400, 11);
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    ASSERT_TRUE(player.PlayInit(dir_.File("first.wav").c_str(), FALSE));
    // Either separator names the file.
    const std::string backslashed = dir_.Path() + "\\second.wav";
    ASSERT_TRUE(player.PlayInit(backslashed.c_str(), FALSE));
    EXPECT_TRUE(player.PlayStart());
    EXPECT_EQ(PlayedSamples(), second);
}

TEST_F(wave_Player, DestroyingALoopingPlayerStopsItsSound) {
    MakeFile("loop.wav", 800);
    auto player = std::make_unique<CKuvPlayWave>();
    ASSERT_TRUE(player->Create(&owner_));
    ASSERT_TRUE(player->PlayInit(dir_.File("loop.wav").c_str(), TRUE));
    ASSERT_TRUE(player->PlayStart());
    std::this_thread::sleep_for(milliseconds(300));
    player.reset();
    const off_t stopped = SizeOf(Played());
    // More than the 44 header bytes means that samples had been written, so the player was really
    // sounding when it was destroyed.
    ASSERT_GT(stopped, 44);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(SizeOf(Played()), stopped);
}

struct BadFile {
    const char* name;
    // Damages a valid image in place and may also change its length.
    void (*spoil)(std::vector<std::uint8_t>&);
};

// Stores the value lowest byte first, as RIFF does: 16 becomes the bytes 16, 0, 0, 0. The index is
// not checked, so the image must hold at least at + 4 bytes.
void PutU32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class wave_PlayerBadFile : public wave_Player, public ::testing::WithParamInterface<BadFile> {};

TEST_P(wave_PlayerBadFile, IsRefusedAndThePreviousImageKept) {
    const auto good = MakeFile("good.wav", 800);
    auto image = WavImage(format_, Ramp(800, 5));
    GetParam().spoil(image);
    ASSERT_TRUE(WriteBytes(dir_.File("bad.wav"), image));
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    // The good image is loaded first so that the refused one has something it could wrongly
    // replace.
    ASSERT_TRUE(player.PlayInit(dir_.File("good.wav").c_str(), FALSE));
    EXPECT_FALSE(player.PlayInit(dir_.File("bad.wav").c_str(), FALSE));
    EXPECT_TRUE(player.PlayStart());
    EXPECT_EQ(PlayedSamples(), good);
}

// The offsets rely on the plain 44-byte header: RIFF size at 4, format chunk name at 12 and its
// size at 16, format tag at 20, channels at 22, block align at 32, bits at 34, data chunk name at
// 36 and its size at 40.
INSTANTIATE_TEST_SUITE_P(
    wave, wave_PlayerBadFile,
    ::testing::Values(
        BadFile{"Empty", [](std::vector<std::uint8_t>& i) { i.clear(); }},
        BadFile{"CutInTheHeader", [](std::vector<std::uint8_t>& i) { i.resize(30); }},
        BadFile{"RiffSizeBeyondTheFile",
                [](std::vector<std::uint8_t>& i) { PutU32(i, 4, 0xFFFFFFF0u); }},
        BadFile{"RiffSizeZero", [](std::vector<std::uint8_t>& i) { PutU32(i, 4, 0); }},
        BadFile{"FormatChunkBeyondTheRiff",
                [](std::vector<std::uint8_t>& i) { PutU32(i, 16, 0x7FFFFFFFu); }},
        BadFile{"DataChunkBeyondTheRiff",
                [](std::vector<std::uint8_t>& i) { PutU32(i, 40, 0xFFFFFFFFu); }},
        BadFile{"ShortFormatChunk",
                [](std::vector<std::uint8_t>& i) {
                    PutU32(i, 16, 8);
                    // The RIFF size is the file length less its own 8-byte chunk header. Keeping
                    // it consistent leaves the short format chunk as the only reason to refuse the
                    // file.
                    PutU32(i, 4, static_cast<std::uint32_t>(i.size() - 8));
                }},
        BadFile{"NotPcm", [](std::vector<std::uint8_t>& i) { i[20] = 3; }},
        BadFile{"Extensible",
                [](std::vector<std::uint8_t>& i) {
                    // Together the two bytes make the little-endian tag 0xFFFE, the extensible WAV
                    // format.
                    i[20] = 0xFE;
                    i[21] = 0xFF;
                }},
        BadFile{"ThreeChannels", [](std::vector<std::uint8_t>& i) { i[22] = 3; }},
        BadFile{"TwentyFourBits", [](std::vector<std::uint8_t>& i) { i[34] = 24; }},
        BadFile{"WrongBlockAlign", [](std::vector<std::uint8_t>& i) { i[32] = 4; }},
        BadFile{"NoDataChunk", [](std::vector<std::uint8_t>& i) { std::memcpy(&i[36], "junk", 4); }},
        BadFile{"DataBeforeFormat",
                [](std::vector<std::uint8_t>& i) {
                    // Renaming the first chunk makes its 16 bytes count as sound data before any
                    // format has been read.
                    std::memcpy(&i[12], "data", 4);
                    PutU32(i, 16, 16);
                }}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST_F(wave_Player, FolderAndOversizedFileAreRefused) {
    CKuvPlayWave player;
    ASSERT_TRUE(player.Create(&owner_));
    EXPECT_FALSE(player.PlayInit(dir_.Path().c_str(), FALSE));
    const std::string huge = dir_.File("huge.wav");
    ASSERT_TRUE(WriteBytes(huge, WavImage(format_, Ramp(80))));
    // The valid file is stretched to one byte past the limit. The added part is a hole, so the
    // test does not fill the disk.
    ASSERT_EQ(::truncate(huge.c_str(), CKuvPlayWave::kMaxImageBytes + 1), 0);  // sparse
    EXPECT_FALSE(player.PlayInit(huge.c_str(), TRUE));
}

}  // namespace
}  // namespace kuv::wave_testing
