/*
 * Checks how a device name is chosen from environment variables and a setting, and how opening a
 * stream answers bad names, bad formats and ALSA's null device. The choice cases are rows of one
 * table, run through a fixture that sets and clears the variables. The stream tests need no sound
 * hardware.
 */
#include "sound/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sound/stream.h"

namespace kuv::sound {
namespace {

// One row: three variables, where null means unset, then the configured setting, then the name
// expected for each direction.
struct ChoiceCase {
    const char* name;
    const char* device;
    const char* playFile;
    const char* captureFile;
    const char* setting;
    const char* playback;
    const char* capture;
};

// googletest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class sound_ChooseDevice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    // Null and "" are different inputs: null removes the variable, "" leaves it set but empty,
    // which the last row of the table needs.
    static void Set(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    // The environment is shared by the whole process, so values left here would steer later tests.
    void TearDown() override {
        unsetenv(kEnvDevice);
        unsetenv(kEnvPlayFile);
        unsetenv(kEnvCaptureFile);
    }
};

TEST_P(sound_ChooseDevice, PicksMostSpecific) {
    const ChoiceCase& c = GetParam();
    Set(kEnvDevice, c.device);
    Set(kEnvPlayFile, c.playFile);
    Set(kEnvCaptureFile, c.captureFile);
    EXPECT_EQ(ChooseDevice(Direction::Playback, c.setting), c.playback);
    EXPECT_EQ(ChooseDevice(Direction::Capture, c.setting), c.capture);
}

// The rows fix the order of precedence: a direction's own file, then the device variable, then the
// setting, then "default". In playFileOnly playback gets the file while capture still falls
// through to hw:0.
INSTANTIATE_TEST_SUITE_P(
    sound_Table, sound_ChooseDevice,
    ::testing::Values(ChoiceCase{"settingOnly", nullptr, nullptr, nullptr, "plughw:1,0",
                                 "plughw:1,0", "plughw:1,0"},
                      ChoiceCase{"emptySettingIsDefault", nullptr, nullptr, nullptr, "", "default",
                                 "default"},
                      ChoiceCase{"deviceForBoth", "file:/tmp/x", nullptr, nullptr, "hw:0",
                                 "file:/tmp/x", "file:/tmp/x"},
                      ChoiceCase{"filesPerDirection", "null", "/tmp/out.wav", "/tmp/in.wav", "hw:0",
                                 "file:/tmp/out.wav", "file:/tmp/in.wav"},
                      ChoiceCase{"playFileOnly", nullptr, "/tmp/out.wav", nullptr, "hw:0",
                                 "file:/tmp/out.wav", "hw:0"},
                      ChoiceCase{"emptyVariablesIgnored", "", "", "", "hw:2", "hw:2", "hw:2"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(sound_Device, UnknownAlsaDeviceFails) {
    StreamFormat format;
    std::unique_ptr<PlaybackStream> playback;
    std::unique_ptr<CaptureStream> capture;
    EXPECT_EQ(OpenPlayback("kuv_no_such_pcm_device", format, &playback), kSoundErrNoDevice);
    EXPECT_EQ(OpenCapture("kuv_no_such_pcm_device", format, &capture), kSoundErrNoDevice);
    // A failed open must leave the caller's pointer empty.
    EXPECT_EQ(playback, nullptr);
    EXPECT_EQ(capture, nullptr);
}

TEST(sound_Device, BadFormatRejected) {
    StreamFormat format;
    format.channels = 0;
    std::unique_ptr<CaptureStream> capture;
    EXPECT_EQ(OpenCapture("null", format, &capture), kSoundErrBadArgument);
    // The channel count is made valid again so that the single period is the only fault left.
    format.channels = 1;
    format.periods = 1;
    EXPECT_EQ(OpenCapture("null", format, &capture), kSoundErrBadArgument);
}

}  // namespace
}  // namespace kuv::sound

namespace kuv::sound {
namespace {

// ALSA's own null PCM through the plug plugin: exercises the ALSA streams
// without sound hardware (ALSA's null device is not paced, so only the data
// path is checked).
TEST(sound_Alsa, NullPcmTakesAndGivesFrames) {
    StreamFormat format;
    std::unique_ptr<PlaybackStream> playback;
    ASSERT_EQ(OpenPlayback("plug:null", format, &playback), 0);
    // 160 mono samples, one default period; the same vector then takes the captured frames, whose
    // values are not checked.
    std::vector<std::int16_t> frames(160, 100);
    EXPECT_EQ(WriteFor(*playback, frames.data(), 160, std::chrono::milliseconds(1000)), 160);

    std::unique_ptr<CaptureStream> capture;
    ASSERT_EQ(OpenCapture("plug:null", format, &capture), 0);
    EXPECT_EQ(ReadFor(*capture, frames.data(), 160, std::chrono::milliseconds(1000)), 160);
}

}  // namespace
}  // namespace kuv::sound
