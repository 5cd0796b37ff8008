// Round trips of real speech and of tones, with objective figures from ymel2_measure, and the
// same bytes from codec builds at -O0 and -O2.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "voice-codec/ymel2.h"
#include "wav_files.h"

namespace ymel2 {
namespace {

using test::RunCommand;
using test::TempDir;

// The text goes to the shell inside double quotes, so it must stay free of double quotes, dollar
// signs, backquotes and backslashes.
constexpr const char* kSpeech =
    "Hello, this is a voice message for you. I called to tell you that the meeting tomorrow "
    "starts at half past nine, in the small room on the second floor. Please bring the "
    "figures for the third quarter, and call me back when you get this. Thank you, bye.";

// The zeros stay in place if the output of the tool cannot be parsed, and the lower limits of the
// tests then fail as well.
struct Measured {
    double snr = 0;
    double segmentalSnr = 0;
    double bytesPerPacket = 0;
    int packets = 0;
};

class Ymel2Speech : public ::testing::Test {
protected:
    // Renders the speech and converts it to a 16-bit mono file at the rate.
    std::string Speech(int rate) {
        // Speech is rendered first at the synthesiser's own rate and then resampled. The -D option
        // turns off dither in sox, which would otherwise add random noise and could make the
        // figures vary between runs.
        const std::string raw = dir_.File("speech-raw.wav");
        const std::string out = dir_.File("speech-" + std::to_string(rate) + ".wav");
        std::string text;
        EXPECT_EQ(RunCommand("espeak-ng -w '" + raw + "' \"" + kSpeech + "\"", &text), 0) << text;
        EXPECT_EQ(RunCommand("sox -D '" + raw + "' -r " + std::to_string(rate) + " -c 1 -b 16 '" +
                                 out + "'",
                             &text),
                  0)
            << text;
        return out;
    }

    Measured Measure(const std::string& wav) {
        std::string text;
        EXPECT_EQ(
            RunCommand(std::string(YMEL2_MEASURE) + " '" + wav + "' '" + dir_.path() + "'", &text),
            0)
            << text;
        Measured m;
        // sscanf returns the number of fields it converted, so anything but 4 means that the line
        // printed by the tool no longer has this form.
        EXPECT_EQ(
            std::sscanf(text.c_str(), "snr_db=%lf segsnr_db=%lf bytes_per_packet=%lf packets=%d",
                        &m.snr, &m.segmentalSnr, &m.bytesPerPacket, &m.packets),
            4)
            << text;
        // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
        // printed.
        std::printf("%s: %s", wav.substr(wav.rfind('/') + 1).c_str(), text.c_str());
        return m;
    }

    // GoogleTest builds a new fixture for each test, so each has its own folder, and equal file
    // names such as tone.wav do not collide.
    TempDir dir_;
};

TEST_F(Ymel2Speech, SpeechAt11025HzKeepsItsFloors) {
    const Measured m = Measure(Speech(11025));
    EXPECT_GT(m.packets, 100);
    EXPECT_GE(m.snr, 7.0);
    EXPECT_GE(m.segmentalSnr, 5.0);
    EXPECT_LE(m.bytesPerPacket, 98.0);
}

TEST_F(Ymel2Speech, SpeechAt16kHzKeepsItsFloors) {
    const Measured m = Measure(Speech(16000));
    // Packets hold a fixed number of samples, so the same speech fills about 16000 / 11025 = 1.45
    // times as many as at the lower rate.
    EXPECT_GT(m.packets, 150);
    EXPECT_GE(m.snr, 7.0);
    EXPECT_GE(m.segmentalSnr, 5.0);
    EXPECT_LE(m.bytesPerPacket, 98.0);
}

TEST_F(Ymel2Speech, ToneAtMinus6dBFS) {
    const std::string wav = dir_.File("tone.wav");
    // An amplitude of 0.5 is 20 log10(0.5) = -6.02 dB against full scale; 33075 samples last three
    // seconds.
    test::WriteBytes(wav, test::MakePcmWav(test::Tone(440, 0.5, 11025, 11025 * 3), 11025));
    const Measured m = Measure(wav);
    EXPECT_GE(m.snr, 14.0);
    EXPECT_LE(m.bytesPerPacket, 98.0);
}

TEST_F(Ymel2Speech, LowToneAt16kHz) {
    const std::string wav = dir_.File("tone-low.wav");
    test::WriteBytes(wav, test::MakePcmWav(test::Tone(200, 0.25, 16000, 16000 * 2), 16000));
    const Measured m = Measure(wav);
    EXPECT_GE(m.snr, 14.0);
}

// The codec compiled at -O0 and at -O2, and the one of this test, write the same bytes.
TEST_F(Ymel2Speech, SameBytesAtEveryOptimisationLevel) {
    const std::string tone = dir_.File("tone.wav");
    test::WriteBytes(tone, test::MakePcmWav(test::Tone(1234, 0.9, 11025, 11025 * 2), 11025));
    // Both inputs are made before the first pass, and the list keeps its own copies of the paths
    // throughout the loop.
    for (const std::string& input : {Speech(11025), tone}) {
        std::string text;
        ASSERT_EQ(RunCommand(std::string(YMEL2_ENCODE_O0) + " '" + input + "' '" +
                                 dir_.File("o0.ymel") + "'",
                             &text),
                  0)
            << text;
        ASSERT_EQ(RunCommand(std::string(YMEL2_ENCODE_O2) + " '" + input + "' '" +
                                 dir_.File("o2.ymel") + "'",
                             &text),
                  0)
            << text;
        ASSERT_EQ(yMel2EncodeFileToFile(input.c_str(), dir_.File("here.ymel").c_str()), 1);
        const std::vector<std::uint8_t> o0 = test::ReadBytes(dir_.File("o0.ymel"));
        // ReadBytes gives an empty vector for a missing file, so without this floor three absent
        // outputs would compare as equal.
        EXPECT_GT(o0.size(), 1000u);
        EXPECT_EQ(o0, test::ReadBytes(dir_.File("o2.ymel"))) << input;
        EXPECT_EQ(o0, test::ReadBytes(dir_.File("here.ymel"))) << input;
    }
}

}  // namespace
}  // namespace ymel2
