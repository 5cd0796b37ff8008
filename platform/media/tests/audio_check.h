// Test helpers: WAV files of tones, tone and digit detection, a raw UDP peer.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kuv::media::testing {

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes `seconds` of a sine at `frequency` Hz (8 kHz, 16-bit mono).
void WriteToneWav(const std::string& path, double frequency, double seconds);
// The 16-bit mono samples of a WAV file (empty when it cannot be read).
std::vector<std::int16_t> ReadWavSamples(const std::string& path);

// Share of the signal's power at `frequency` (0..1), by the Goertzel algorithm.
double ToneShare(const std::vector<std::int16_t>& samples, double frequency);
// The DTMF digits that librem's detector finds in 8 kHz samples.
std::string DetectDigits(const std::vector<std::int16_t>& samples);

// A UDP socket standing in for the far end of a call.
class RawPeer {
public:
    explicit RawPeer(const char* address);
    ~RawPeer();
    [[nodiscard]] unsigned short Port() const { return port_; }

    struct Packet {
        std::vector<std::uint8_t> bytes;
        int tos = -1;  // the TOS byte it arrived with
        sockaddr_in from{};
    };
    // Packets received until `count` have come or `limit` has passed.
    std::vector<Packet> Receive(std::size_t count, std::chrono::milliseconds limit);
    void SendTo(const std::vector<std::uint8_t>& bytes, const char* address, unsigned short port);

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

}  // namespace kuv::media::testing
