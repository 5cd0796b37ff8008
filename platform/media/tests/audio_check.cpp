/*
 * Makes test audio, measures what comes back, and stands in for a remote UDP endpoint. Tones are
 * written as WAV files for an engine to play, and its recordings are read back as plain sample
 * vectors that the tone and digit detectors take as input. The generator and both detectors work
 * at 8000 samples a second, so frequencies only come out right for audio at that rate. The UDP
 * peer binds one socket in its constructor and uses it for both receiving and sending.
 */
#include "audio_check.h"

#include <arpa/inet.h>
#include <poll.h>
#include <re.h>
#include <rem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sound/wav.h"

namespace kuv::media::testing {

TempDir::TempDir() {
    char pattern[] = "/tmp/kuv-media-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. On failure
    // path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void WriteToneWav(const std::string& path, double frequency, double seconds) {
    sound::StreamFormat format;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 8000));
    // At 1000 Hz one cycle takes 8 samples. The peak of 8000 fits easily in 16 bits and gives a
    // root mean square of about 5657.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * frequency * i / 8000.0));
    sound::WavWriter writer;
    if (writer.Open(path, format) == 0) {
        (void)writer.Append(samples.data(), samples.size() * 2);
        writer.Close();
    }
}

std::vector<std::int16_t> ReadWavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    sound::WavInfo info;
    // Other layouts give an empty result, because the copy below takes the data as one channel of
    // 16-bit values.
    if (sound::ParseWavHeader(image.data(), image.size(), &info) != 0 ||
        info.sample != sound::SampleFormat::S16 || info.channels != 1)
        return {};
    // dataBytes counts bytes; halving it drops an odd last byte.
    std::vector<std::int16_t> samples(info.dataBytes / 2);
    std::memcpy(samples.data(), image.data() + info.dataOffset, samples.size() * 2);
    return samples;
}

// Silence lowers the share: a steady tone that fills half of the samples, with zeros elsewhere,
// scores 0.5. Empty or all-zero input scores 0, which also avoids dividing by zero.
double ToneShare(const std::vector<std::int16_t>& samples, double frequency) {
    if (samples.empty()) return 0;
    goertzel g;
    goertzel_init(&g, frequency, 8000);
    double energy = 0;
    for (std::int16_t s : samples) {
        goertzel_update(&g, s);
        energy += static_cast<double>(s) * s;
    }
    if (energy <= 0) return 0;
    // |X(f)|^2 of a sine of amplitude A over N samples is (A N / 2)^2, and its
    // energy A^2 N / 2: the ratio 2 |X|^2 / (N energy) is 1 for a pure tone.
    return 2 * goertzel_result(&g) / (static_cast<double>(samples.size()) * energy);
}

std::string DetectDigits(const std::vector<std::int16_t>& samples) {
    std::string digits;
    dtmf_dec* decoder = nullptr;
    // The callback captures nothing, so it can be passed as a plain function pointer; it reaches
    // the string through arg.
    if (dtmf_dec_alloc(
            &decoder, 8000, 1,
            [](char digit, void* arg) { static_cast<std::string*>(arg)->push_back(digit); },
            &digits) != 0)
        return digits;
    // Feeds blocks of 160 samples (20 ms); the last one may be shorter.
    for (std::size_t at = 0; at < samples.size(); at += 160)
        dtmf_dec_probe(decoder, samples.data() + at,
                       std::min<std::size_t>(160, samples.size() - at));
    mem_deref(decoder);
    return digits;
}

RawPeer::RawPeer(const char* address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    // If the bind fails, port_ stays 0, which tells the caller that the peer is unusable.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
    // The bind asked for port 0, so the kernel chose one; getsockname finds out which.
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
}

RawPeer::~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<RawPeer::Packet> RawPeer::Receive(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<Packet> packets;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (packets.size() < count) {
        // Each pass waits only for the time still left, so a run of packets cannot stretch the
        // total limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        Packet packet;
        packet.bytes.resize(2048);
        iovec io{packet.bytes.data(), packet.bytes.size()};
        char control[64];
        // recvmsg overwrites the lengths in this header, so it is built afresh for each packet.
        msghdr message{};
        message.msg_name = &packet.from;
        message.msg_namelen = sizeof packet.from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd_, &message, 0);
        if (size < 0) break;
        packet.bytes.resize(static_cast<std::size_t>(size));
        // The TOS byte comes as a control message because the constructor set IP_RECVTOS; without
        // one, tos stays -1.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
                packet.tos = *reinterpret_cast<unsigned char*>(CMSG_DATA(c));
        packets.push_back(std::move(packet));
    }
    return packets;
}

void RawPeer::SendTo(const std::vector<std::uint8_t>& bytes, const char* address,
                     unsigned short port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

}  // namespace kuv::media::testing
