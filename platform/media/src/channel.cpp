/*
 * Carries one call's audio between a UDP socket and the sound streams. Open binds the socket,
 * Start opens the streams and names the peer, and repeated Service calls then move the data.
 * Inbound, Receive decodes datagrams into the jitter buffer, from which Service fills playback
 * frames; outbound, captured samples gather into a full period, which SendPeriod sends as audio or
 * as a telephone event. Both kinds share one SSRC, sequence numbering and sample clock. Nothing
 * here takes a lock, so the caller has to keep calls on one channel from overlapping.
 */
#include "channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "g711_codec.h"
#include "rtp_packet.h"
#include "sound/mmsystem.h"

namespace kuv::media {
namespace {

constexpr std::uint32_t kClockRate = 8000;
// Bounds of the work one Service call does, so that one busy channel cannot
// hold the media thread.
constexpr int kMaxPacketsPerService = 64;
constexpr int kMaxPeriodsPerService = 8;
// G.711 spends one byte per sample, so the longest frame length in nsk_engine.h, 120 ms, makes 960
// payload bytes and fits. recvfrom cuts off what a longer datagram holds beyond this.
constexpr std::size_t kMaxPacketSize = 1500;
// Jitter buffer: play from 40 ms held, keep at most 200 ms.
constexpr std::size_t kPrefillSamples = 320;
constexpr std::size_t kMaxBufferedSamples = 1600;

std::uint32_t RandomWord() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return generator();
}

// A second stream may take over from the one being played only after this
// long without a packet of it (the peer restarted its stream).
constexpr auto kSourceTakeover = std::chrono::milliseconds(1000);

}  // namespace

Channel::Channel(std::string captureDevice, std::string playbackDevice)
    : captureDevice_(std::move(captureDevice)), playbackDevice_(std::move(playbackDevice)) {
    // RTP wants these to start at random values, so that two streams are unlikely to share an
    // SSRC.
    ssrc_ = RandomWord();
    sequence_ = static_cast<std::uint16_t>(RandomWord());
    timestamp_ = RandomWord();
}

Channel::~Channel() {
    if (socket_ >= 0) ::close(socket_);
}

int Channel::Open(const sockaddr_in& local, std::uint8_t tos) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return NSKENG_ERR_SOCKET;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return NSKENG_ERR_SOCKET;
    }
    // With local port 0 the system picks the port, and only the bound socket can tell which.
    socklen_t length = sizeof local_;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local_), &length);
    socket_ = fd;
    SetTos(tos);
    return NSKENG_OK;
}

void Channel::SetTos(std::uint8_t tos) {
    const int value = tos;
    ::setsockopt(socket_, IPPROTO_IP, IP_TOS, &value, sizeof value);
}

int Channel::Start(int payloadType, const sockaddr_in& remote, int frameMs, std::uint8_t tos) {
    // 20 ms gives 20 * 8000 / 1000 = 160 samples.
    const auto samples = static_cast<std::uint32_t>(frameMs) * kClockRate / 1000;
    // A running channel with an unchanged frame length skips this block: its streams, partly
    // captured period and timestamps carry on while the peer or payload type changes below.
    if (!started_ || frameMs != frameMs_) {
        auto events = TelephoneEvents::Create(static_cast<std::uint32_t>(frameMs));
        if (!events) return NSKENG_ERR_FAILED;
        // The old streams close (and their files are finished) before new ones open.
        capture_.reset();
        playback_.reset();
        // Cleared before the opens below can fail, so that Service and PutDtmf return early
        // instead of using streams that are gone.
        started_ = false;
        sound::StreamFormat format;
        format.rate = kClockRate;
        format.channels = 1;
        format.periodFrames = samples;
        format.periods = 3;
        if (sound::OpenCapture(captureDevice_, format, &capture_) != 0)
            return NSKENG_ERR_SOUND_DEVICE;
        format.periods = 2;
        if (sound::OpenPlayback(playbackDevice_, format, &playback_) != 0) {
            // A failed start keeps neither device open.
            capture_.reset();
            return NSKENG_ERR_SOUND_DEVICE;
        }
        events_ = std::move(events);
        captured_.assign(samples, 0);
        capturedCount_ = 0;
        playFrame_.assign(samples, 0);
        // Forced, because a new stream needs its gain set even when the volume has not changed.
        FollowVolume(true);
        // Long frames raise both limits: 20 ms keeps 320 and 1600 samples, while 120 ms (960
        // samples) gives 960 and 3840.
        jitter_ =
            std::make_unique<JitterBuffer>(std::max<std::size_t>(kPrefillSamples, samples),
                                           std::max<std::size_t>(kMaxBufferedSamples, 4 * samples));
        frameMs_ = frameMs;
        samplesPerPacket_ = samples;
        firstPacket_ = true;
    }
    if (started_ && (remote.sin_addr.s_addr != remote_.sin_addr.s_addr ||
                     remote.sin_port != remote_.sin_port)) {
        // A new peer: its numbering starts afresh.
        jitter_->Reset();
        haveSource_ = false;
        firstPacket_ = true;
    }
    remote_ = remote;
    payloadType_ = payloadType;
    SetTos(tos);
    started_ = true;
    return NSKENG_OK;
}

// Choosing in-band tones leaves the event payload type as it was, so incoming telephone events are
// still recognised.
int Channel::SetDtmfMode(int mode, int payloadType) {
    if (mode != NSKENG_DTMF_RFC4733 && mode != NSKENG_DTMF_INBAND) return NSKENG_ERR_BAD_ARGUMENT;
    if (mode == NSKENG_DTMF_RFC4733 && (payloadType < 96 || payloadType > 127))
        return NSKENG_ERR_BAD_ARGUMENT;
    dtmfMode_ = mode;
    if (mode == NSKENG_DTMF_RFC4733) dtmfPayloadType_ = payloadType;
    return NSKENG_OK;
}

int Channel::PutDtmf(char digit) {
    if (!started_) return NSKENG_ERR_NOT_STARTED;
    return dtmfMode_ == NSKENG_DTMF_RFC4733 ? events_->Queue(digit) : tones_.Queue(digit);
}

// Returns how long the caller may wait before a period can be captured or played. Receiving comes
// first, so that packets which have just arrived can still go into the frames played in this call.
std::chrono::nanoseconds Channel::Service(std::vector<ChannelEvent>* events) {
    if (!started_) return std::chrono::seconds(1);
    Receive(events);
    for (int i = 0; i < kMaxPeriodsPerService; ++i) {
        // A read may return less than a period: after 100 of 160 samples the loop ends, and the
        // next call asks for the remaining 60 behind them.
        const long got =
            capture_->Read(captured_.data() + capturedCount_, samplesPerPacket_ - capturedCount_);
        if (got <= 0) break;
        capturedCount_ += static_cast<std::size_t>(got);
        if (capturedCount_ < samplesPerPacket_) break;
        SendPeriod();
        capturedCount_ = 0;
    }
    FollowVolume(false);
    for (int i = 0; i < kMaxPeriodsPerService; ++i) {
        // The playback stream sets the pace: a frame leaves the jitter buffer only when a whole
        // period can be written.
        if (playback_->TimeUntilWritable(samplesPerPacket_).count() > 0) break;
        jitter_->Get(playFrame_.data(), samplesPerPacket_);
        if (playback_->Write(playFrame_.data(), samplesPerPacket_) <= 0) break;
    }
    return std::min(capture_->TimeUntilReadable(samplesPerPacket_ - capturedCount_),
                    playback_->TimeUntilWritable(samplesPerPacket_));
}

void Channel::FollowVolume(bool newStream) {
    const std::uint32_t volume = sound::WaveOutVolume();
    if (!newStream && volume == playedVolume_) return;
    playedVolume_ = volume;
    // The stream is mono: it takes the left channel's word.
    playback_->SetGain(static_cast<std::uint16_t>(volume & 0xFFFF),
                       static_cast<std::uint16_t>(volume >> 16));
}

void Channel::Receive(std::vector<ChannelEvent>* events) {
    std::uint8_t packet[kMaxPacketSize];
    // One sample per payload byte, so an array as long as the packet is enough.
    std::int16_t decoded[kMaxPacketSize];
    for (int i = 0; i < kMaxPacketsPerService; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size = ::recvfrom(socket_, packet, sizeof packet, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN, or an ICMP error reported on the socket
        }
        RtpHeader header;
        const std::uint8_t* payload = nullptr;
        std::size_t payloadSize = 0;
        if (from.sin_family != AF_INET ||
            !ParseRtpPacket(packet, static_cast<std::size_t>(size), &header, &payload,
                            &payloadSize) ||
            !(IsG711PayloadType(header.payloadType) || header.payloadType == dtmfPayloadType_)) {
            ++stats_.packetsDropped;
            continue;
        }
        // One stream at a time: packets of another SSRC (a stray or stale
        // stream) are dropped while the current one is alive. The source
        // address is not compared with the negotiated one, since multi-homed
        // peers and NATs send from other addresses than they announce.
        const auto now = std::chrono::steady_clock::now();
        // Dropped packets do not refresh sourceHeard_, so a rival stream cannot delay its own
        // takeover: 400 ms after the last accepted packet it is dropped, from 1000 ms on it is
        // taken. The buffer is then emptied because the two streams' sequence numbers are
        // unrelated.
        if (haveSource_ && header.ssrc != sourceSsrc_) {
            if (now - sourceHeard_ < kSourceTakeover) {
                ++stats_.packetsDropped;
                continue;
            }
            jitter_->Reset();
        }
        haveSource_ = true;
        sourceSsrc_ = header.ssrc;
        sourceHeard_ = now;
        if (IsG711PayloadType(header.payloadType) && payloadSize > 0) {
            DecodeG711(header.payloadType, payload, payloadSize, decoded);
            if (jitter_->Put(header.sequence, decoded, payloadSize)) {
                ++stats_.packetsReceived;
            } else {
                ++stats_.packetsDropped;
            }
        } else if (header.payloadType == dtmfPayloadType_) {
            const char digit = events_->Receive(payload, payloadSize);
            if (digit != 0) {
                stats_.digitsReceived.push_back(digit);
                events->push_back({NSKENG_EVENT_DTMF_RECEIVED, digit});
            }
        } else {
            ++stats_.packetsDropped;  // an empty audio payload
        }
    }
}

void Channel::SendPeriod() {
    std::uint8_t payload[kMaxPacketSize];
    bool marker = false;
    // An event packet takes the place of this period's audio, which is not sent.
    if (events_->Poll(payload, &marker)) {
        // Packets of one event repeat its start time while the clock runs on: with 160 samples per
        // period, an event begun at 1600 sends 1600 each time, and audio after three such packets
        // resumes at 2080.
        if (marker) eventTimestamp_ = timestamp_;
        SendPacket(marker, dtmfPayloadType_, eventTimestamp_, payload, kTelephoneEventPayloadSize);
        ++stats_.eventPacketsSent;
    } else {
        tones_.Apply(captured_.data(), samplesPerPacket_);
        EncodeG711(payloadType_, captured_.data(), samplesPerPacket_, payload);
        SendPacket(firstPacket_, payloadType_, timestamp_, payload, samplesPerPacket_);
        firstPacket_ = false;
    }
    timestamp_ += samplesPerPacket_;
}

void Channel::SendPacket(bool marker, int payloadType, std::uint32_t timestamp,
                         const std::uint8_t* payload, std::size_t size) {
    std::uint8_t packet[kRtpHeaderSize + kMaxPacketSize];
    RtpHeader header;
    header.marker = marker;
    header.payloadType = static_cast<std::uint8_t>(payloadType);
    header.sequence = sequence_++;
    header.timestamp = timestamp;
    header.ssrc = ssrc_;
    WriteRtpHeader(header, packet);
    std::copy(payload, payload + size, packet + kRtpHeaderSize);
    // A send that fails (no route, the peer's port closed) loses this packet only.
    ::sendto(socket_, packet, kRtpHeaderSize + size, MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&remote_), sizeof remote_);
    ++stats_.packetsSent;
    stats_.lastTimestamp = timestamp;
}

void Channel::FillStats(ChannelStats* out) const {
    *out = stats_;
    // These values are kept outside stats_, so they are filled in after the copy, which would
    // overwrite them.
    out->samplesPerPacket = samplesPerPacket_;
    out->ssrc = ssrc_;
    out->payloadType = payloadType_;
    out->started = started_;
}

}  // namespace kuv::media
