// The alert player's patterns over the sound layer's file device: what plays
// after each sequence (whose samples, and whether it still plays) and which
// system sounds were asked for. The LED, buzzer and vibrator have no effect on
// this platform and leave nothing to observe.
#include "alert_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "afx/headless.h"
#include "client_doc.h"
#include "sound/device.h"
#include "testing/client_fixture.h"
#include "testing/mm_test_support.h"

namespace {

using namespace kuv::sound::testing;
using std::chrono::milliseconds;

enum class Pattern { Calling, Busy, Ring, Message, Voice, Hold, Stop };
enum class Sound { None, Calling, Busy, Ring, Hold };

struct AlertCase {
    const char* name;
    int manner;
    std::vector<Pattern> patterns;
    Sound heard;        // whose samples the played file begins with
    bool stillPlaying;  // the sound goes on after the sequence
    int asteriskBeeps;  // MessageBeep(MB_ICONASTERISK) calls
    bool ringMissing = false;
};

void PrintTo(const AlertCase& c, std::ostream* os) {
    *os << c.name;
}

class screens_AlertPlayer : public ::testing::TestWithParam<AlertCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        setenv(kuv::sound::kEnvPlayFile, Played().c_str(), 1);
        ASSERT_TRUE(owner_.Attach(window_.Handle()));
        afx::ResetHeadlessState();
    }
    void TearDown() override {
        owner_.Detach();
        unsetenv(kuv::sound::kEnvPlayFile);
    }
    std::string Played() const { return dir_.File("played.wav"); }
    // A tenth of a second of samples that tell the sound apart.
    std::string MakeSound(const char* name, int step) {
        const auto samples = Ramp(800, step);
        sounds_[name] = samples;
        EXPECT_TRUE(WriteBytes(dir_.File(name), WavImage(format_, samples)));
        return dir_.File(name);
    }
    static off_t SizeOf(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    }

    kuv_test::ClientEnvironment env_{""};
    TempDir dir_;
    RecordingWindow window_;
    CWnd owner_;
    kuv::sound::StreamFormat format_{};
    std::map<std::string, std::vector<std::int16_t>> sounds_;
};

TEST_P(screens_AlertPlayer, PlaysTheLastPatternOnly) {
    const AlertCase& c = GetParam();
    format_.rate = 8000;
    CKuvClientDoc doc;
    doc.m_strCallingSound = MakeSound("calling.wav", 7).c_str();
    doc.m_strBusySound = MakeSound("busy_tone.wav", 11).c_str();
    doc.m_strRingSound = MakeSound("ring.wav", 13).c_str();
    doc.m_strHoldSound = MakeSound("hold.wav", 17).c_str();
    if (c.ringMissing) doc.m_strRingSound = dir_.File("missing.wav").c_str();
    doc.m_nManner = c.manner;
    {
        CKuvAlert alert;
        alert.Create(&doc, &owner_);
        for (Pattern pattern : c.patterns) {
            switch (pattern) {
                case Pattern::Calling:
                    alert.PlayCalling();
                    break;
                case Pattern::Busy:
                    alert.PlayBusy();
                    break;
                case Pattern::Ring:
                    alert.Ring();
                    break;
                case Pattern::Message:
                    alert.NotifyMessage();
                    break;
                case Pattern::Voice:
                    alert.NotifyVoice();
                    break;
                case Pattern::Hold:
                    alert.PlayHold();
                    break;
                case Pattern::Stop:
                    alert.StopAll();
                    break;
            }
            std::this_thread::sleep_for(milliseconds(250));
        }
        const off_t before = SizeOf(Played());
        std::this_thread::sleep_for(milliseconds(300));
        const off_t after = SizeOf(Played());
        EXPECT_EQ(after > before, c.stillPlaying) << before << " then " << after << " bytes";
    }
    static const std::map<Sound, const char*> kFiles = {{Sound::Calling, "calling.wav"},
                                                        {Sound::Busy, "busy_tone.wav"},
                                                        {Sound::Ring, "ring.wav"},
                                                        {Sound::Hold, "hold.wav"}};
    kuv::sound::WavInfo info;
    const std::vector<std::int16_t> played = Samples(ReadAll(Played()), &info);
    if (c.heard == Sound::None) {
        EXPECT_TRUE(played.empty()) << played.size() << " samples played";
    } else {
        const std::vector<std::int16_t>& expected = sounds_[kFiles.at(c.heard)];
        ASSERT_GE(played.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()))
            << "not the samples of " << kFiles.at(c.heard);
    }
    const std::vector<UINT> asterisks(static_cast<std::size_t>(c.asteriskBeeps), MB_ICONASTERISK);
    EXPECT_EQ(afx::HeadlessState().beeps, asterisks);
}

using P = Pattern;
INSTANTIATE_TEST_SUITE_P(
    Sequences, screens_AlertPlayer,
    ::testing::Values(
        AlertCase{"CallingLoops", 0, {P::Calling}, Sound::Calling, true, 0},
        AlertCase{"BusyLoops", 0, {P::Busy}, Sound::Busy, true, 0},
        AlertCase{"RingThenHoldPlaysOnlyTheHoldTone", 0, {P::Ring, P::Hold}, Sound::Hold, true, 0},
        AlertCase{"RingInMannerModeIsSilent", 1, {P::Ring}, Sound::None, false, 0},
        AlertCase{
            "MessageWhileRingingStopsTheRing", 0, {P::Ring, P::Message}, Sound::Ring, false, 1},
        AlertCase{"VoiceNoticeIsTheAsteriskSound", 0, {P::Voice}, Sound::None, false, 1},
        AlertCase{"MessageInMannerModeIsSilent", 1, {P::Message}, Sound::None, false, 0},
        AlertCase{"CallingInMannerModeStillPlays", 1, {P::Calling}, Sound::Calling, true, 0},
        AlertCase{"StopAllEndsTheLoop", 0, {P::Hold, P::Stop}, Sound::Hold, false, 0},
        AlertCase{"MissingRingFileStopsTheCallingToneAndPlaysNothing",
                  0,
                  {P::Calling, P::Ring},
                  Sound::Calling,
                  false,
                  0,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
