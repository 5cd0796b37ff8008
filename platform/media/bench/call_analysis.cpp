#include "call_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>

#include "g711_codec.h"
#include "sound/wav.h"

namespace kuv::media::bench {
namespace {

constexpr std::size_t kFrame = 160;
constexpr double kRate = 8000;
constexpr double kMarkerHz = 2000;
constexpr std::size_t kMarkerWindow = 16;
constexpr std::size_t kMarkerSpacing = 4000;  // half a second

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Sample i of the marked tone: a marker frame starts at 0.5 s of every second.
std::int16_t MarkedToneSample(std::size_t i, double toneHz) {
    const std::size_t inSecond = i % 8000;
    const double hz = inSecond >= 4000 && inSecond < 4000 + kFrame ? kMarkerHz : toneHz;
    return static_cast<std::int16_t>(
        std::lround(kToneAmplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate)));
}

// The decoded audio the sender sent, in sequence order, and when each sample
// was spoken: the last sample of a packet just before it left.
void SentAudio(const std::vector<SeenPacket>& sent, std::vector<std::int16_t>* samples,
               std::vector<Clock::time_point>* times) {
    std::map<std::int64_t, const SeenPacket*> ordered;
    std::int64_t highest = 0;
    bool first = true;
    for (const SeenPacket& packet : sent) {
        std::int64_t extended = packet.sequence;
        if (!first) {
            extended = highest + static_cast<std::int16_t>(packet.sequence -
                                                           static_cast<std::uint16_t>(highest));
        }
        first = false;
        highest = std::max(highest, extended);
        ordered.emplace(extended, &packet);
    }
    std::vector<std::int16_t> pcm;
    for (const auto& [sequence, packet] : ordered) {
        const std::size_t n = packet->payload.size();
        pcm.resize(n);
        DecodeG711(packet->payloadType, packet->payload.data(), n, pcm.data());
        for (std::size_t i = 0; i < n; ++i) {
            samples->push_back(pcm[i]);
            times->push_back(packet->at - std::chrono::nanoseconds(static_cast<long>(
                                              static_cast<double>(n - i) / kRate * 1e9)));
        }
    }
}

}  // namespace

bool WriteMarkedTone(const std::string& path, int seconds, double hz) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds) * 8000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = MarkedToneSample(i, hz);
    sound::StreamFormat format;
    sound::WavWriter writer;
    if (writer.Open(path, format) != 0) return false;
    const bool ok = writer.Append(samples.data(), samples.size() * 2) == 0;
    writer.Close();
    return ok;
}

std::vector<std::size_t> FindMarkers(const std::vector<std::int16_t>& samples) {
    // At 8 kHz a tone near 1 kHz repeats about negated after 4 samples, a
    // 2 kHz tone repeats as it is: the sign of x[i] x[i+4] tells them apart.
    std::vector<std::size_t> markers;
    bool inMarker = true;  // no onset before the first stretch of tone
    for (std::size_t i = 0; i + kMarkerWindow + 4 <= samples.size(); ++i) {
        double product = 0;
        double energy = 0;
        for (std::size_t j = i; j < i + kMarkerWindow; ++j) {
            product += static_cast<double>(samples[j]) * samples[j + 4];
            energy += static_cast<double>(samples[j]) * samples[j];
        }
        const bool loud = energy > kMarkerWindow * 1000.0 * 1000.0;
        if (!loud) continue;
        const double ratio = product / energy;
        if (ratio < -0.5) {
            inMarker = false;
        } else if (ratio > 0.5 && !inMarker) {
            inMarker = true;
            if (markers.empty() || i - markers.back() >= kMarkerSpacing) markers.push_back(i);
        }
    }
    return markers;
}

void Listening::Add(const Listening& other) {
    frames += other.frames;
    toneFrames += other.toneFrames;
    signalEnergy += other.signalEnergy;
    errorEnergy += other.errorEnergy;
    delays.insert(delays.end(), other.delays.begin(), other.delays.end());
}

double Listening::TonePercent() const {
    return frames == 0 ? 0 : 100.0 * static_cast<double>(toneFrames) / static_cast<double>(frames);
}

double Listening::SnrDb() const {
    if (errorEnergy <= 0) return 99;
    return 10 * std::log10(signalEnergy / errorEnergy);
}

double Listening::MeanDelayMs(double from, double to) const {
    double sum = 0;
    int count = 0;
    for (const auto& [at, ms] : delays) {
        if (at < from || at >= to) continue;
        sum += ms;
        ++count;
    }
    return count == 0 ? -1 : sum / count;
}

Listening Measure(double hz, const std::vector<SeenPacket>& sent,
                  const std::vector<std::int16_t>& heard, const SampleTime& heardAt,
                  Clock::time_point start, double from, double to) {
    Listening result;
    std::vector<std::int16_t> spoken;
    std::vector<Clock::time_point> spokenAt;
    SentAudio(sent, &spoken, &spokenAt);
    std::vector<double> mouths;
    for (std::size_t at : FindMarkers(spoken)) mouths.push_back(Seconds(spokenAt[at] - start));

    const std::vector<std::size_t> ears = FindMarkers(heard);
    for (std::size_t at : ears) {
        const double ear = Seconds(heardAt(at) - start);
        // The marker spoken last before it was heard, within 700 ms.
        const auto it = std::lower_bound(mouths.begin(), mouths.end(), ear);
        if (it == mouths.begin()) continue;
        const double mouth = *(it - 1);
        if (ear - mouth > 0.7 || mouth < from || mouth >= to) continue;
        result.delays.emplace_back(mouth, (ear - mouth) * 1000);
    }

    // Each frame's projection on the tone, in the phase of the whole output,
    // so that a continuous tone has the same phase in every frame.
    const double omega = 2 * M_PI * hz / kRate;
    struct Frame {
        std::complex<double> projection;
        double energy = 0;
        bool usable = false;  // not near a marker
        bool counted = false;
    };
    std::vector<Frame> frames(heard.size() / kFrame);
    std::size_t nextEar = 0;
    for (std::size_t j = 0; j < frames.size(); ++j) {
        const std::size_t begin = j * kFrame;
        for (std::size_t n = begin; n < begin + kFrame; ++n) {
            const double x = heard[n];
            frames[j].projection += x * std::polar(1.0, -omega * static_cast<double>(n));
            frames[j].energy += x * x;
        }
        // Frames around a marker are not tone frames: the frame before it, its
        // own, and the two after it (a frame lost after the marker is
        // concealed from the marker, and the join back reaches into the next).
        while (nextEar < ears.size() && ears[nextEar] + 3 * kFrame <= begin) ++nextEar;
        frames[j].usable = !(nextEar < ears.size() && ears[nextEar] < begin + 2 * kFrame);
        const double at = Seconds(heardAt(begin) - start);
        frames[j].counted = frames[j].usable && at >= from && at < to;
    }
    auto amplitudeOf = [](const Frame& f) { return 2 * std::abs(f.projection) / kFrame; };
    for (std::size_t j = 0; j < frames.size(); ++j) {
        if (!frames[j].counted) continue;
        const double amplitude = amplitudeOf(frames[j]);
        ++result.frames;
        if (amplitude >= kToneAmplitude / 2 &&
            amplitude * amplitude / 2 * kFrame >= frames[j].energy / 2)
            ++result.toneFrames;
        // The tone at its sent level, in the phase the frames around this one
        // share: a frame that jumps out of phase (a repeated or spliced
        // stretch) counts as error, as a listener hears the jump.
        std::complex<double> around = frames[j].projection;
        for (std::size_t k = j >= 2 ? j - 2 : 0; k <= j + 2 && k < frames.size(); ++k)
            if (k != j && frames[k].usable && amplitudeOf(frames[k]) >= kToneAmplitude / 2)
                around += frames[k].projection;
        const double phase0 = std::arg(around);
        for (std::size_t n = j * kFrame; n < (j + 1) * kFrame; ++n) {
            const double reference =
                kToneAmplitude * std::cos(omega * static_cast<double>(n) + phase0);
            const double error = heard[n] - reference;
            result.signalEnergy += reference * reference;
            result.errorEnergy += error * error;
        }
    }
    return result;
}

}  // namespace kuv::media::bench
