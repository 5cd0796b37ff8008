/*
 * Has sox write a two-minute tone, then points the sound variables at it and at an output file.
 */
#include "sound_files.h"

#include <stdlib.h>

#include <chrono>

#include "testing/peer_process.h"

namespace kuv_e2e {

bool UseSoundFiles(const std::string& folder) {
    const std::string tone = folder + "/tone.wav";
    kuv_test::PeerProcess sox({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone,
                               "synth", "120", "sine", "1000"},
                              folder + "/sox.log");
    // Returns before the environment is touched, so earlier settings stay in force.
    if (sox.Wait(std::chrono::seconds(20)) != 0) return false;
    setenv("KUV_SOUND_CAPTURE_FILE", tone.c_str(), 1);
    setenv("KUV_SOUND_PLAY_FILE", (folder + "/played.wav").c_str(), 1);
    return true;
}

}  // namespace kuv_e2e
