// Encodes a 16-bit mono WAV file with the codec, decodes it again and prints objective figures:
//   ymel2_measure <input.wav> <work folder>
// prints "snr_db=... segsnr_db=... bytes_per_packet=... packets=..." on one line.
#include <cstdio>
#include <string>

#include "voice-codec/ymel2.h"
#include "wav_files.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <input.wav> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string input = argv[1];
    const std::string compressed = std::string(argv[2]) + "/measure.ymel";
    const std::string decoded = std::string(argv[2]) + "/measure.wav";
    ymel2::test::PcmWav original;
    ymel2::test::PcmWav result;
    if (!ymel2::test::ReadPcmWav(input, original) || original.channels != 1) {
        std::fprintf(stderr, "%s: not a 16-bit mono WAV file\n", input.c_str());
        return 1;
    }
    // The order matters: decoding reads the file that encoding has just written, and the last step
    // parses the decoder's output. The || chain stops at the first failure.
    if (yMel2EncodeFileToFile(input.c_str(), compressed.c_str()) != 1 ||
        yMel2DecodeFileToFile(compressed.c_str(), decoded.c_str()) != 1 ||
        !ymel2::test::ReadPcmWav(decoded, result)) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
    }
    // A packet stands for 768 decoded samples; the integer division ignores an incomplete rest, so
    // 2000 samples count as 2 packets.
    const std::size_t packets = result.samples.size() / 768;
    // 58 bytes of the compressed file are kept out of the per-packet average.
    const std::size_t packetBytes = ymel2::test::ReadBytes(compressed).size() - 58;
    // The decoded signal lags by 256 samples, the delay of the transform's overlap-add; comparing
    // without it would measure the shift, not the coding loss.
    const ymel2::test::Figures figures =
        ymel2::test::Compare(original.samples, result.samples, 256);
    std::printf("snr_db=%.2f segsnr_db=%.2f bytes_per_packet=%.2f packets=%zu\n", figures.snrDb,
                figures.segmentalSnrDb, packets > 0 ? double(packetBytes) / packets : 0.0, packets);
    return 0;
}
