// Encode and decode of a 30-second message at 11025 Hz, in memory and through the exports.
// The x_realtime counter is seconds of sound handled per second of run time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "decoder.h"
#include "encoder.h"
#include "voice-codec/ymel2.h"
#include "wav_files.h"

namespace ymel2 {
namespace {

// The two constants give 11025 x 30 = 330750 samples, which the encoder takes in 431 blocks of
// 768, the last one holding only 510.
constexpr int kRate = 11025;
constexpr int kSeconds = 30;

// 30 s of rendered speech at 11025 Hz, repeated as needed; a harmonic stand-in without espeak-ng.
std::vector<std::int16_t> Message() {
    test::TempDir dir;
    test::PcmWav wav;
    const std::string raw = dir.File("raw.wav");
    const std::string speech = dir.File("speech.wav");
    std::vector<std::int16_t> out;
    // The chain stops at the first step that fails, so a missing tool, a failed conversion or an
    // unreadable file leads to the synthetic branch. The check for no samples also keeps the loop
    // below from running forever on an empty insert.
    if (test::RunCommand("espeak-ng -w '" + raw +
                         "' 'This is a voice message. Please call me back as soon as you can, "
                         "I will be in the office until six this evening.'") == 0 &&
        test::RunCommand("sox -D '" + raw + "' -r 11025 -c 1 -b 16 '" + speech + "'") == 0 &&
        test::ReadPcmWav(speech, wav) && !wav.samples.empty()) {
        while (out.size() < static_cast<std::size_t>(kRate * kSeconds)) {
            out.insert(out.end(), wav.samples.begin(), wav.samples.end());
        }
    } else {
        std::fprintf(stderr, "espeak-ng or sox missing: using a synthetic voice\n");
        for (int i = 0; i < kRate * kSeconds; ++i) {
            double v = 0;
            for (int h = 1; h <= 10; ++h) {
                // The ten harmonics fall off as 1/h, so their sum stays below 3000 x 2.93, about
                // 8790, and the cast to 16 bits cannot overflow.
                v += std::sin(2 * std::numbers::pi * 130 * h * i / kRate) * 3000.0 / h;
            }
            out.push_back(static_cast<std::int16_t>(v));
        }
    }
    // Whole copies of the phrase overshoot the target, so the surplus is cut to give exactly
    // 330750 samples.
    out.resize(static_cast<std::size_t>(kRate * kSeconds));
    return out;
}

// The static is built on the first call only. The benchmarks call this ahead of their timed loops,
// so running the speech tools is never measured.
const std::vector<std::int16_t>& Samples() {
    static const std::vector<std::int16_t> samples = Message();
    return samples;
}

// Packets are joined without separators, since the decoder reports how many bytes each one used.
// The encoder is new on every call, so runs start from the same state. The remaining sample count
// is passed in, which lets the encoder see that the last block is short.
std::vector<std::uint8_t> EncodeAll(const std::vector<std::int16_t>& samples) {
    VoiceEncoder encoder;
    encoder.ResetEncoder(16);
    std::vector<std::uint8_t> packets;
    std::uint8_t out[256];
    for (std::size_t pos = 0; pos < samples.size(); pos += kSamplesPerPacket) {
        const int n = encoder.EncodePacket(samples.data() + pos, samples.size() - pos, out, 256);
        if (n <= 0) {
            break;
        }
        packets.insert(packets.end(), out, out + n);
    }
    return packets;
}

// An iteration-invariant rate is multiplied by the iterations and divided by the run time: 30 s of
// sound handled in 15 ms shows as 2000.
void SetRealtime(benchmark::State& state) {
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Encode30s(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = Samples();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> packets = EncodeAll(samples);
        bytes = packets.size();
        benchmark::DoNotOptimize(packets.data());
    }
    // 431 is 330750 / 768 rounded up, so this number must follow a change of kRate or kSeconds.
    state.counters["bytes_per_packet"] = static_cast<double>(bytes) / 431.0;
    SetRealtime(state);
}
BENCHMARK(BM_Encode30s)->Unit(benchmark::kMillisecond);

void BM_Decode30s(benchmark::State& state) {
    const std::vector<std::uint8_t> packets = EncodeAll(Samples());
    std::vector<std::int16_t> pcm(kSamplesPerPacket);
    for (auto _ : state) {
        // A new decoder in each iteration keeps the overlap of the previous run out of the next
        // one.
        VoiceDecoder decoder;
        std::size_t at = 0;
        while (at < packets.size()) {
            const int used =
                decoder.DecodePacket(packets.data() + at, packets.size() - at, pcm.data(), 768);
            if (used <= 0) {
                break;
            }
            at += static_cast<std::size_t>(used);
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    SetRealtime(state);
}
BENCHMARK(BM_Decode30s)->Unit(benchmark::kMillisecond);

// The exports, with the file writes of the destination.
void BM_EncodeExport30s(benchmark::State& state) {
    // The WAV image is built once, outside the timing; each iteration then writes the same
    // destination again.
    const std::vector<std::uint8_t> wav = test::MakePcmWav(Samples(), kRate);
    test::TempDir dir;
    const std::string out = dir.File("out.ymel");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            yMel2EncodeMemToFile(wav.data(), static_cast<unsigned>(wav.size()), out.c_str()));
    }
    SetRealtime(state);
}
BENCHMARK(BM_EncodeExport30s)->Unit(benchmark::kMillisecond);

void BM_DecodeExport30s(benchmark::State& state) {
    const std::vector<std::uint8_t> wav = test::MakePcmWav(Samples(), kRate);
    test::TempDir dir;
    const std::string compressed = dir.File("in.ymel");
    // The input is prepared through the export and read back into memory, so the timed loop covers
    // decoding and writing the WAV but not reading the source.
    yMel2EncodeMemToFile(wav.data(), static_cast<unsigned>(wav.size()), compressed.c_str());
    const std::vector<std::uint8_t> image = test::ReadBytes(compressed);
    const std::string out = dir.File("out.wav");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            yMel2DecodeMemToFile(image.data(), static_cast<unsigned>(image.size()), out.c_str()));
    }
    SetRealtime(state);
}
BENCHMARK(BM_DecodeExport30s)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ymel2

BENCHMARK_MAIN();
