// Guards the exact bytes of the codec: fixed synthetic inputs are encoded, decoded and damaged,
// and hashes of every packet byte, every decoded sample and every status are compared with the
// figures of the codec as released. Any change of an output bit changes a hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "decoder.h"
#include "encoder.h"
#include "voice-codec/ymel2.h"
#include "wav_files.h"

namespace ymel2 {
namespace {

// FNV-1a, 64 bits.
class Hash {
public:
    void Add(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < length; ++i) {
            value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
        }
    }
    void AddInt(std::int32_t v) { Add(&v, sizeof v); }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // -range .. range - 1
    std::int32_t Signed(std::int32_t range) {
        return static_cast<std::int32_t>(Next() % (2u * static_cast<std::uint32_t>(range))) - range;
    }

private:
    std::uint32_t state_;
};

// sin(2 pi phase / 2^32) in Q15 by the refined parabola, in integers only.
std::int32_t Sine(std::uint32_t phase) {
    const std::int64_t x = static_cast<std::int32_t>(phase) >> 16;  // -32768 .. 32767 for -pi .. pi
    const std::int64_t absX = x < 0 ? -x : x;
    const std::int64_t y = (4 * x * (32768 - absX)) >> 15;  // Q15
    const std::int64_t absY = y < 0 ? -y : y;
    return static_cast<std::int32_t>(y + ((225 * ((y * absY >> 15) - y)) / 1000));
}

// A voice-like signal in integers only: a few harmonics with a pitch that drifts, syllable
// envelopes, noise bursts and pauses; `gain` in 1/16.
std::vector<std::int16_t> Voice(int count, std::uint32_t seed, int gain) {
    Random random(seed);
    constexpr int kHarmonics = 6;
    std::uint32_t phase[kHarmonics] = {};
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    std::uint32_t pitch = 100 + random.Next() % 120;
    int envelope = 0;
    int target = 0;
    int noise = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 1500 == 0) {
            pitch = static_cast<std::uint32_t>(
                std::clamp(static_cast<std::int32_t>(pitch) + random.Signed(25), 80, 260));
            target = random.Next() % 4 == 0 ? 0 : static_cast<int>(random.Next() % 9000);
            noise = random.Next() % 3 == 0 ? static_cast<int>(random.Next() % 3000) : 200;
        }
        envelope += (target - envelope) / 64;
        std::int64_t v = 0;
        for (int h = 0; h < kHarmonics; ++h) {
            // 2^32 / 11025 = 389566 phase units per hertz and sample.
            phase[h] += pitch * static_cast<std::uint32_t>(h + 1) * 389566u;
            v += Sine(phase[h]) / (h + 1);
        }
        v = (v * envelope) >> 15;
        v += random.Signed(noise + 1);
        v = v * gain / 16;
        out[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
    }
    return out;
}

struct Coded {
    std::vector<std::uint8_t> bytes;
    std::vector<int> lengths;
};

Coded EncodeAll(const std::vector<std::int16_t>& samples) {
    VoiceEncoder encoder;
    encoder.ResetEncoder(16);
    Coded coded;
    std::uint8_t out[256];
    for (std::size_t at = 0; at < samples.size(); at += kSamplesPerPacket) {
        const int n =
            encoder.EncodePacket(samples.data() + at, samples.size() - at, out, sizeof out);
        if (n <= 0) {
            ADD_FAILURE() << "encode failed at " << at << ": " << n;
            break;
        }
        coded.bytes.insert(coded.bytes.end(), out, out + n);
        coded.lengths.push_back(n);
    }
    return coded;
}

// Decodes the stream packet by packet until it ends or fails, hashing samples and statuses.
void DecodeAll(const std::vector<std::uint8_t>& bytes, Hash& hash) {
    VoiceDecoder decoder;
    std::int16_t pcm[kSamplesPerPacket];
    std::size_t at = 0;
    for (;;) {
        const int used = decoder.DecodePacket(bytes.data() + at, bytes.size() - at, pcm, 768);
        hash.AddInt(used);
        if (used <= 0) {
            return;
        }
        hash.Add(pcm, sizeof pcm);
        at += static_cast<std::size_t>(used);
    }
}

struct Input {
    const char* name;
    std::vector<std::int16_t> samples;
};

std::vector<Input> Inputs() {
    std::vector<Input> inputs;
    inputs.push_back({"voice", Voice(11025 * 6, 1, 16)});
    inputs.push_back({"loud", Voice(11025 * 3, 2, 60)});
    inputs.push_back({"quiet", Voice(11025 * 3, 3, 1)});
    inputs.push_back({"silence", std::vector<std::int16_t>(5000, 0)});
    inputs.push_back({"short", Voice(1000, 4, 16)});
    std::vector<std::int16_t> clicks(11025, 0);
    for (std::size_t i = 0; i < clicks.size(); i += 517) {
        clicks[i] = static_cast<std::int16_t>(i % 2 == 0 ? 32767 : -32768);
    }
    inputs.push_back({"clicks", clicks});
    return inputs;
}

struct Golden {
    std::uint64_t packets;
    std::uint64_t decoded;
    std::uint64_t damaged;
};

// The figures of the released codec, in the order of Inputs().
const Golden kGolden[] = {
    {0xB00B98C9DC104447ull, 0xD151D778A735FB88ull, 0x84BFFE6A672EC9C8ull},  // voice
    {0xFD4563C9E5271DA0ull, 0xC67F0D2B6D2D162Cull, 0x478B11EC4C4C447Eull},  // loud
    {0x3DDC9C8B2A50B17Eull, 0xF9E04FFBB309C036ull, 0xC4D5CAFF03BC5E45ull},  // quiet
    {0xE33AA978CE71320Aull, 0xE5913BCFC77178CBull, 0x9D177926018AADB7ull},  // silence
    {0xB11750008394CB8Dull, 0x2F25BF22A9F1699Aull, 0xFEFB6DFF04536929ull},  // short
    {0xDBCBDA86659C1DD1ull, 0x5907F3AA7EA6B358ull, 0x0BA0449549B8EC62ull},  // clicks
};

TEST(Ymel2Golden, EncodedDecodedAndDamagedStreamsKeepTheirBytes) {
    const std::vector<Input> inputs = Inputs();
    ASSERT_EQ(inputs.size(), std::size(kGolden));
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        SCOPED_TRACE(inputs[n].name);
        const Coded coded = EncodeAll(inputs[n].samples);
        Hash packets;
        packets.Add(coded.bytes.data(), coded.bytes.size());
        Hash decoded;
        DecodeAll(coded.bytes, decoded);

        // Damage: single bit flips, bytes cut off the end, and packets whose body is noise.
        Hash damaged;
        Random random(static_cast<std::uint32_t>(n) + 77);
        for (int trial = 0; trial < 40 && !coded.bytes.empty(); ++trial) {
            std::vector<std::uint8_t> bytes = coded.bytes;
            const std::size_t at = random.Next() % bytes.size();
            switch (trial % 3) {
                case 0:
                    bytes[at] ^= static_cast<std::uint8_t>(1u << (random.Next() % 8));
                    break;
                case 1:
                    bytes.resize(at);
                    break;
                default:
                    for (std::size_t i = at; i < std::min(bytes.size(), at + 60); ++i) {
                        bytes[i] = static_cast<std::uint8_t>(random.Next());
                    }
                    break;
            }
            DecodeAll(bytes, damaged);
        }
        // Payloads of pure noise behind a matching check byte reach the symbol decoder.
        VoiceDecoder decoder;
        for (int trial = 0; trial < 200; ++trial) {
            std::uint8_t packet[120];
            const std::size_t length = 1 + random.Next() % (sizeof packet - 1);
            for (std::size_t i = 1; i < length; ++i) {
                packet[i] = static_cast<std::uint8_t>(random.Next());
            }
            packet[0] = 0;
            std::int16_t pcm[kSamplesPerPacket];
            PacketFrame frame;
            RangeCoder coder;
            const int consumed = DecodePacketSymbols(coder, frame, packet + 1, length - 1);
            damaged.AddInt(consumed);
            if (consumed > 0) {
                packet[0] = PacketCheckByte(0, packet + 1, static_cast<std::size_t>(consumed));
                const int used = decoder.DecodePacket(packet, length, pcm, 768);
                damaged.AddInt(used);
                if (used > 0) {
                    damaged.Add(pcm, sizeof pcm);
                }
            }
        }

        EXPECT_EQ(packets.Value(), kGolden[n].packets) << std::hex << packets.Value();
        EXPECT_EQ(decoded.Value(), kGolden[n].decoded) << std::hex << decoded.Value();
        EXPECT_EQ(damaged.Value(), kGolden[n].damaged) << std::hex << damaged.Value();
    }
}

// The exports write the same files: the compressed image and the decoded WAV file.
TEST(Ymel2Golden, ExportsWriteTheSameFiles) {
    const std::vector<std::uint8_t> wav = test::MakePcmWav(Voice(11025 * 4, 9, 16), 11025);
    test::TempDir dir;
    const std::string compressed = dir.File("message.ymel");
    const std::string decoded = dir.File("message.wav");
    ASSERT_EQ(
        yMel2EncodeMemToFile(wav.data(), static_cast<unsigned>(wav.size()), compressed.c_str()), 1);
    ASSERT_EQ(yMel2DecodeFileToFile(compressed.c_str(), decoded.c_str()), 1);
    const std::vector<std::uint8_t> image = test::ReadBytes(compressed);
    const std::vector<std::uint8_t> pcm = test::ReadBytes(decoded);
    Hash a;
    a.Add(image.data(), image.size());
    Hash b;
    b.Add(pcm.data(), pcm.size());
    EXPECT_EQ(image.size(), 5733u);
    EXPECT_EQ(pcm.size(), 89134u);
    EXPECT_EQ(a.Value(), 0x4E3F174893CD7FDCull) << std::hex << a.Value();
    EXPECT_EQ(b.Value(), 0xD5C181002EFFA833ull) << std::hex << b.Value();
}

}  // namespace
}  // namespace ymel2
