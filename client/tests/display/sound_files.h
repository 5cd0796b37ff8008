// The sound devices of a client in a test that has none: its microphone reads
// a 1 kHz tone from a WAV file, what it plays is written to another file. Set
// in this process's environment (the clients it starts next inherit them).
#pragma once

#include <string>

namespace kuv_e2e {

// Makes `folder`/tone.wav (sox) and chooses it and `folder`/played.wav; false
// when the tone could not be made.
bool UseSoundFiles(const std::string& folder);

}  // namespace kuv_e2e
