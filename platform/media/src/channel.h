// One media channel: an RTP socket, its sound streams, the jitter buffer and the
// DTMF senders. Channels are used only under the engine's lock.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jitter_buffer.h"
#include "media/engine.h"
#include "sound/stream.h"
#include "telephone_events.h"

namespace kuv::media {

struct ChannelEvent {
    int event;
    int value;
};

class Channel {
public:
    Channel(std::string captureDevice, std::string playbackDevice);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Makes and binds the socket; NSKENG_OK or NSKENG_ERR_SOCKET.
    int Open(const sockaddr_in& local, std::uint8_t tos);
    [[nodiscard]] const sockaddr_in& Local() const { return local_; }
    [[nodiscard]] int Socket() const { return socket_; }

    // Starts or re-targets streaming.
    int Start(int payloadType, const sockaddr_in& remote, int frameMs, std::uint8_t tos);
    [[nodiscard]] bool Started() const { return started_; }

    int SetDtmfMode(int mode, int payloadType);
    int PutDtmf(char digit);

    // Moves whatever is due: received packets, captured periods, playback.
    // Appends events for the callback and returns the time until more is due.
    std::chrono::nanoseconds Service(std::vector<ChannelEvent>* events);

    void FillStats(ChannelStats* out) const;

private:
    // The call is played at the wave-out volume (waveOutSetVolume), as the
    // other sounds of the process are; a change takes effect within a period.
    void FollowVolume(bool newStream);
    void Receive(std::vector<ChannelEvent>* events);
    void SendPeriod();
    void SendPacket(bool marker, int payloadType, std::uint32_t timestamp,
                    const std::uint8_t* payload, std::size_t size);
    void SetTos(std::uint8_t tos);

    std::string captureDevice_;
    std::string playbackDevice_;
    int socket_ = -1;
    sockaddr_in local_{};
    sockaddr_in remote_{};
    bool started_ = false;
    int payloadType_ = -1;
    int frameMs_ = 0;
    std::uint32_t samplesPerPacket_ = 0;

    std::unique_ptr<sound::CaptureStream> capture_;
    std::unique_ptr<sound::PlaybackStream> playback_;
    std::vector<std::int16_t> captured_;
    std::size_t capturedCount_ = 0;
    std::vector<std::int16_t> playFrame_;
    std::unique_ptr<JitterBuffer> jitter_;
    std::uint32_t playedVolume_ = 0xFFFFFFFFu;  // the wave-out volume the playback has

    int dtmfMode_ = NSKENG_DTMF_RFC4733;
    int dtmfPayloadType_ = NSKENG_TELEPHONE_EVENT_PT;
    std::unique_ptr<TelephoneEvents> events_;
    InbandTones tones_;
    std::uint32_t eventTimestamp_ = 0;

    // The peer's stream that is being played: its SSRC and when it was last heard.
    bool haveSource_ = false;
    std::uint32_t sourceSsrc_ = 0;
    std::chrono::steady_clock::time_point sourceHeard_{};

    std::uint16_t sequence_ = 0;
    std::uint32_t timestamp_ = 0;
    std::uint32_t ssrc_ = 0;
    bool firstPacket_ = true;
    ChannelStats stats_;
};

}  // namespace kuv::media
