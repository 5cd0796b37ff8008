/*
 * Builds, reads and compares PCM audio for the tests, and gives them a temporary folder and a way
 * to run shell commands. The small Put and Get helpers fix the little-endian layout, so a 16-bit
 * image made by MakePcmWav can be written with WriteBytes and loaded again with ReadPcmWav. The
 * samples can then go to Compare, which lines up the original with the delayed decoded signal.
 * Failures are reported by return values, not assertions, so callers have to check them.
 */
#include "wav_files.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace ymel2::test {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutId(std::vector<std::uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(id[i]));
    }
}

std::uint32_t Get32(const std::uint8_t* p) {
    // The top byte is widened before its shift, because a value of 0x80 or more moved up by 24
    // bits does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ymel2-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs the writable buffer of the string.
    // If it fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, which in a
        // destructor would end the program.
        std::filesystem::remove_all(path_, ignored);
    }
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> MakePcmWav(const std::vector<std::int16_t>& samples, int rate, int bits) {
    const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bits / 8);
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
    std::vector<std::uint8_t> out;
    PutId(out, "RIFF");
    // The RIFF size leaves out its own first eight bytes: 44 bytes of header less 8 is 36. For
    // 33075 samples of 16 bits, data is 66150 and this field 66186.
    Put32(out, 36 + data);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<std::uint32_t>(rate));
    Put32(out, static_cast<std::uint32_t>(rate) * bytesPerSample);
    Put16(out, bytesPerSample);
    Put16(out, static_cast<std::uint32_t>(bits));
    PutId(out, "data");
    Put32(out, data);
    for (const std::int16_t s : samples) {
        if (bits == 16) {
            Put16(out, static_cast<std::uint16_t>(s));
        } else {
            // 8-bit WAV samples are unsigned with silence at 128. The low byte is dropped: -32768
            // becomes 0, 0 becomes 128 and 32767 becomes 255.
            out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
        }
    }
    return out;
}

// Walks the chunks until the data chunk and skips those it does not know. On false, wav may
// already hold the format fields.
bool ReadPcmWav(const std::string& path, PcmWav& wav) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    std::size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::uint32_t size = Get32(chunk + 4);
        const std::size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            // Offsets count from the chunk header: 8 bytes of id and size, then 2 of format tag,
            // put the channel count at 10.
            wav.channels = Get16(chunk + 10);
            wav.rate = static_cast<int>(Get32(chunk + 12));
            wav.bits = Get16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to come before the data, since only then is the sample width known.
            if (!haveFormat || wav.bits != 16 || body + size > bytes.size()) {
                return false;
            }
            wav.samples.resize(size / 2);
            for (std::size_t i = 0; i < wav.samples.size(); ++i) {
                wav.samples[i] = static_cast<std::int16_t>(Get16(bytes.data() + body + 2 * i));
            }
            return true;
        }
        // Chunks start at even offsets, so a body of 5 bytes is followed by one byte of padding
        // that its size does not count.
        pos = body + size + (size & 1);
    }
    return false;
}

// Runs the command in a shell and collects its output up to the end before closing the pipe, so a
// long output cannot block the command. Returns the exit code, or -1 if the pipe could not be
// opened or the command did not exit normally.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    const int status = pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::int16_t> Tone(double hz, double amplitude, int rate, int count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The phase is computed from the index, not summed up, so rounding errors do not build up
        // over a long tone. Amplitudes up to 1 stay within 16 bits.
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * i / rate)));
    }
    return samples;
}

Figures Compare(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded,
                int delay) {
    // Segments of 256 samples; quiet ones (below -50 dBFS) do not count towards the
    // segmental figure, and each segment's figure is held within -10 .. 35 dB.
    constexpr std::size_t kSegment = 256;
    // Mean square of a -50 dB signal: 10737, an RMS value of about 104.
    constexpr double kQuiet = 32768.0 * 32768.0 * 1e-5;
    const std::size_t d = static_cast<std::size_t>(delay);
    // The check comes before the subtraction, which would wrap to a huge unsigned length if the
    // decoded signal were shorter than the delay.
    const std::size_t n = decoded.size() > d ? std::min(original.size(), decoded.size() - d) : 0;
    double signal = 0;
    double noise = 0;
    double segmentSum = 0;
    int segments = 0;
    // Only whole segments count, in both figures: of 1000 samples, 768 are compared.
    for (std::size_t start = 0; start + kSegment <= n; start += kSegment) {
        double s = 0;
        double e = 0;
        for (std::size_t i = start; i < start + kSegment; ++i) {
            const double x = original[i];
            const double diff = x - decoded[i + d];
            s += x * x;
            e += diff * diff;
        }
        // Quiet segments still enter the overall figure; only the segmental one leaves them out.
        signal += s;
        noise += e;
        if (s / kSegment > kQuiet) {
            // The floor of 1e-9 avoids a division by zero when a segment matches exactly; the
            // clamp then makes it 35 dB. An error of a tenth of the amplitude gives 20 dB.
            const double snr = 10 * std::log10(s / std::max(e, 1e-9));
            segmentSum += std::clamp(snr, -10.0, 35.0);
            ++segments;
        }
    }
    Figures f;
    f.snrDb = 10 * std::log10(signal / std::max(noise, 1e-9));
    f.segmentalSnrDb = segments > 0 ? segmentSum / segments : 0;
    return f;
}

}  // namespace ymel2::test
