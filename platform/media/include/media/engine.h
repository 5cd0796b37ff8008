// The engine behind the NskEng* functions as a C++ object, for programs that need
// more than one engine in a process (tests, benchmarks) or want its statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/nsk_engine.h"

namespace kuv::media {

// Sound devices of a channel, as kuv::sound device names.
struct SoundDevices {
    std::string capture = "default";
    std::string playback = "default";
    // When true the environment's choice (kuv::sound::ChooseDevice) wins over
    // these names; the process engine uses it, tests that pick files do not.
    bool environmentOverrides = true;
};

struct ChannelStats {
    std::uint64_t packetsSent = 0;
    std::uint64_t packetsReceived = 0;  // accepted RTP packets of the audio payload type
    std::uint64_t packetsDropped = 0;   // malformed, foreign or late packets
    std::uint64_t eventPacketsSent = 0;
    std::uint32_t samplesPerPacket = 0;
    std::uint32_t lastTimestamp = 0;
    std::uint32_t ssrc = 0;
    int payloadType = -1;
    bool started = false;
    std::string digitsReceived;  // telephone events received, in order
};

class Engine {
public:
    Engine();
    explicit Engine(SoundDevices devices);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The same operations and results as the NskEng* functions.
    int Initialize(NskEngEventCallback callback, void* context);
    int SetOption(int option, const void* value, const int* size);
    int GetOption(int option, void* value, int* size);
    int Prepare(int waveInDevice, int waveOutDevice, const char* localAddress,
                unsigned short localPort, int addressFamily);
    int GetLocalAddress(int channel, char* address, int addressSize, unsigned short* port);
    int Start(int channel, int payloadType, const char* remoteAddress, unsigned short remotePort);
    int Stop(int channel);
    int SetDtmfMode(int channel, int mode, int payloadType);
    int PutDtmf(int channel, char digit);
    int Cleanup();

    // Devices for channels started afterwards.
    void SetSoundDevices(SoundDevices devices);
    // 0 and *out filled, or NSKENG_ERR_NO_CHANNEL / NSKENG_ERR_NOT_INITIALISED.
    int GetStats(int channel, ChannelStats* out);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The engine that the NskEng* functions use.
Engine& ProcessEngine();

}  // namespace kuv::media
