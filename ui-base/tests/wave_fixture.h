// An owner window for the wave classes, with the device chosen through the
// environment: captures come from a WAV file, playback goes into one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "afx/afx.h"
#include "sound/device.h"
#include "testing/mm_test_support.h"

namespace kuv::wave_testing {

using namespace kuv::sound::testing;

class WaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        ASSERT_TRUE(owner_.Attach(window_.Handle()));
        playEnd_ = RegisterWindowMessage("KUV_WAVE_PLAY_END");
        recEnd_ = RegisterWindowMessage("KUV_WAVE_REC_END");
        recProgress_ = RegisterWindowMessage("KUV_WAVE_REC_PROGRESS");
        setenv(kuv::sound::kEnvPlayFile, Played().c_str(), 1);
    }
    void TearDown() override {
        owner_.Detach();
        unsetenv(kuv::sound::kEnvPlayFile);
        unsetenv(kuv::sound::kEnvCaptureFile);
    }

    [[nodiscard]] std::string Played() const { return dir_.File("played.wav"); }
    [[nodiscard]] int Count(UINT message) const {
        int count = 0;
        for (const Received& r : window_.messages) count += r.message == message ? 1 : 0;
        return count;
    }
    // The registered messages of the wave classes, in arrival order.
    [[nodiscard]] std::vector<UINT> WaveMessages() const {
        std::vector<UINT> order;
        for (const Received& r : window_.messages)
            if (r.message == playEnd_ || r.message == recEnd_ || r.message == recProgress_)
                order.push_back(r.message);
        return order;
    }

    TempDir dir_;
    RecordingWindow window_;
    CWnd owner_;
    UINT playEnd_ = 0;
    UINT recEnd_ = 0;
    UINT recProgress_ = 0;
};

}  // namespace kuv::wave_testing
