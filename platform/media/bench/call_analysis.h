// What a listener at the far end of a call got: the source is a tone (1 kHz
// unless chosen otherwise, 800 to 1200 Hz) in which one 20 ms frame a second
// is a 2 kHz marker. The far end's output is cut into 20 ms frames: a frame
// has the tone when the tone makes at least half its energy at no less than
// half its level, and the SNR compares the output with the tone at its sent
// level, in the phase fitted over the frame and its neighbours (so a stretch
// repeated or spliced out of phase counts as error). Markers found at both
// ends give the mouth-to-ear delay.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "impairer.h"

namespace kuv::media::bench {

constexpr double kToneHz = 1000;
constexpr double kMinToneHz = 800;
constexpr double kMaxToneHz = 1200;
constexpr double kToneAmplitude = 8000;

// Writes `seconds` of the marked tone at `hz` (8 kHz, 16-bit mono).
bool WriteMarkedTone(const std::string& path, int seconds, double hz);

// Where markers begin in 8 kHz samples (at most one per half second).
std::vector<std::size_t> FindMarkers(const std::vector<std::int16_t>& samples);

// When each sample of a far end's output was played.
using SampleTime = std::function<Clock::time_point(std::size_t sample)>;

// One direction of a call, or several added up.
struct Listening {
    std::size_t frames = 0;
    std::size_t toneFrames = 0;
    double signalEnergy = 0;
    double errorEnergy = 0;
    // Mouth-to-ear delays of the markers, each with its mouth time since the
    // first RTP packet.
    std::vector<std::pair<double, double>> delays;  // (seconds since start, ms)

    void Add(const Listening& other);
    [[nodiscard]] double TonePercent() const;
    [[nodiscard]] double SnrDb() const;
    // Mean delay of the markers spoken in [from, to) seconds; -1 when none.
    [[nodiscard]] double MeanDelayMs(double from, double to) const;
};

// Measures one direction of a call with a tone at `hz`: the packets as they
// left the sender (logged by the impairer), the far end's output and when its
// samples were played; frames played in [from, to) seconds after `start` count.
Listening Measure(double hz, const std::vector<SeenPacket>& sent,
                  const std::vector<std::int16_t>& heard, const SampleTime& heardAt,
                  Clock::time_point start, double from, double to);

}  // namespace kuv::media::bench
