// Test helpers: temporary folders, plain 16-bit WAV files, commands, quality figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ymel2::test {

// A folder made with mkdtemp, removed with its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A mono 16-bit PCM WAV image with a 16-byte fmt chunk.
std::vector<std::uint8_t> MakePcmWav(const std::vector<std::int16_t>& samples, int rate,
                                     int bits = 16);

struct PcmWav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;
};
// Parses a PCM WAV file (walking its chunks); false when it is not one.
bool ReadPcmWav(const std::string& path, PcmWav& wav);

// Runs a shell command; returns its exit status and fills output with what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr);

std::vector<std::int16_t> Tone(double hz, double amplitude, int rate, int count);

// Signal-to-noise figures of decoded against original, decoded lagging by delay samples.
struct Figures {
    double snrDb = 0;
    double segmentalSnrDb = 0;
};
Figures Compare(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded,
                int delay);

}  // namespace ymel2::test
