/*
 * Carries frames between two interfaces on one background thread. Run reads what has arrived,
 * Forward gives each frame a due time and files it in pending_, and a later turn of Run's loop
 * sends it by the opposite side. Only audio packets that ParseAudio accepts are logged, dropped or
 * delayed; other frames are due at once. Open starts the thread, and Configure, Seen and FirstRtp
 * may then be called while it runs, since mutex_ guards the conditions, the logs and the queue
 * they share. The destructor ends the thread before it closes the descriptors the thread polls.
 */
#include "impairer.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace kuv::media::bench {
namespace {

constexpr std::size_t kEthernetHeader = 14;
constexpr std::size_t kUdpHeader = 8;
constexpr std::size_t kRtpHeader = 12;

// Where the UDP header of an IPv4 frame starts, or 0 when it is not UDP.
std::size_t UdpOffset(const std::vector<std::uint8_t>& frame) {
    // The shortest frame that can hold UDP is 14 + 20 + 8 = 42 bytes; checking it first keeps the
    // fixed-offset reads below in range.
    if (frame.size() < kEthernetHeader + 20 + kUdpHeader) return 0;
    if (frame[12] != 0x08 || frame[13] != 0x00) return 0;
    // The low four bits give the IP header length in 32-bit words: 5 means 20 bytes, which puts
    // UDP at offset 34.
    const std::size_t ipHeader = static_cast<std::size_t>(frame[kEthernetHeader] & 0x0F) * 4;
    if (frame[kEthernetHeader + 9] != IPPROTO_UDP) return 0;
    const std::size_t udp = kEthernetHeader + ipHeader;
    // Checked again because IP options can push the UDP header beyond the 42 bytes tested above.
    // Zero can mean "none" since a real offset is at least 14.
    return frame.size() >= udp + kUdpHeader ? udp : 0;
}

// The RTP audio packet (G.711) a UDP datagram holds, if it is one.
bool ParseAudio(const std::vector<std::uint8_t>& frame, std::size_t udp, SeenPacket* out) {
    const std::size_t rtp = udp + kUdpHeader;
    if (frame.size() < rtp + kRtpHeader) return false;
    // The top two bits are the RTP version, which must be 2.
    if ((frame[rtp] & 0xC0) != 0x80) return false;
    // The top bit is the marker flag, not part of the type. RTCP on the same port fails the next
    // test: a sender report's 200 becomes 72 here, neither 0 (PCMU) nor 8 (PCMA).
    const std::uint8_t type = frame[rtp + 1] & 0x7F;
    if (type != 0 && type != 8) return false;
    // The low four bits count the contributing sources, 4 bytes each, that follow the fixed
    // header. With none and a 20-byte IP header, the audio starts at 34 + 8 + 12 = 54.
    const std::size_t payload = rtp + kRtpHeader + 4u * (frame[rtp] & 0x0F);
    if (payload > frame.size()) return false;
    // Written only once all checks have passed, so a rejected frame leaves `out` untouched.
    out->payloadType = type;
    out->sequence = static_cast<std::uint16_t>(frame[rtp + 2] << 8 | frame[rtp + 3]);
    out->payload.assign(frame.begin() + static_cast<std::ptrdiff_t>(payload), frame.end());
    return true;
}

// Returns a non-blocking socket bound to one interface, or -1. SOCK_RAW keeps the Ethernet header,
// which the offsets above count on and which lets a frame be sent on unchanged at link level;
// ETH_P_ALL takes in ARP as well as IP.
int OpenPacketSocket(const std::string& name) {
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) return -1;
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd < 0) return -1;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(index);
    // Frames to be bridged are addressed to hosts beyond the other side, not to this interface, so
    // its address filter has to be off. The membership ends when the socket closes.
    packet_mreq promiscuous{};
    promiscuous.mr_ifindex = static_cast<int>(index);
    promiscuous.mr_type = PACKET_MR_PROMISC;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promiscuous, sizeof promiscuous) !=
            0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Impairer::~Impairer() {
    // Set only when Open succeeded in full; otherwise there is no thread to join, though some
    // descriptors may still need closing.
    if (running_) {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        // Wakes ppoll at once; otherwise the thread would notice the flag only when its timeout
        // ran out or a frame came in.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    for (int fd : sockets_)
        if (fd >= 0) ::close(fd);
    if (wake_ >= 0) ::close(wake_);
}

std::string Impairer::Open(const std::string& left, const std::string& right) {
    sockets_[0] = OpenPacketSocket(left);
    sockets_[1] = OpenPacketSocket(right);
    if (sockets_[0] < 0 || sockets_[1] < 0) return "packet sockets on " + left + " and " + right;
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) return "eventfd";
    // Set before the thread exists, because Run returns as soon as it finds this false.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return {};
}

void Impairer::Configure(const Impairment& impairment, std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    impairment_ = impairment;
    random_.seed(seed);
    // The next audio packet in either direction becomes the new time origin. Frames already in
    // pending_ stay there with the due times they were given.
    haveFirst_ = false;
    seen_[0].clear();
    seen_[1].clear();
}

std::vector<SeenPacket> Impairer::Seen(Direction direction) {
    std::lock_guard lock(mutex_);
    return seen_[static_cast<int>(direction)];
}

Clock::time_point Impairer::FirstRtp() {
    std::lock_guard lock(mutex_);
    return haveFirst_ ? first_ : Clock::time_point{};
}

// Called with the lock held: logs an audio packet and decides when (or
// whether) the frame leaves by the other side.
void Impairer::Forward(int from, std::vector<std::uint8_t> frame, Clock::time_point now) {
    const int to = 1 - from;
    Clock::time_point due = now;
    const std::size_t udp = UdpOffset(frame);
    if (udp != 0) {
        // The sender's checksum may be left to an offload that never ran on
        // this path; IPv4 allows none.
        frame[udp + 6] = 0;
        frame[udp + 7] = 0;
        SeenPacket packet;
        if (ParseAudio(frame, udp, &packet)) {
            // One origin serves both directions, so the spike window covers the same stretch of
            // time each way.
            if (!haveFirst_) {
                haveFirst_ = true;
                first_ = now;
            }
            packet.at = now;
            // Logged before the loss draw: the log holds what the sender sent, including packets
            // dropped here.
            seen_[from].push_back(std::move(packet));
            // The draw lies in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops every
            // audio packet.
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            if (unit(random_) < impairment_.loss) return;
            double delay = static_cast<double>(impairment_.delay.count());
            if (impairment_.jitter.count() > 0) {
                const double jitter = static_cast<double>(impairment_.jitter.count());
                delay += std::uniform_real_distribution<double>(-jitter, jitter)(random_);
            }
            const auto since = now - first_;
            if (since >= impairment_.spikeFrom &&
                since < impairment_.spikeFrom + impairment_.spikeLength)
                delay += static_cast<double>(impairment_.spike.count());
            // Jitter can outweigh the delay: 10 ms with a draw of -20 gives -10, which is cut to
            // 0. The factor 1000 turns milliseconds into microseconds and keeps the fraction of
            // the draw.
            due = now + std::chrono::microseconds(static_cast<long>(std::max(0.0, delay) * 1000));
            // Without jitter the link keeps its order (a delay that falls
            // again does not let packets overtake).
            if (impairment_.jitter.count() == 0) due = std::max(due, lastDue_[to]);
            // With a 50 ms delay and a 200 ms spike, a packet entering at 1000 ms is due at 1250;
            // one entering at 1020, just after the spike, would be due at 1070 but is held to
            // 1250.
            lastDue_[to] = due;
        }
    }
    // Frames with equal due times keep their order of insertion, as a multimap guarantees, so
    // packets held back to the same moment still leave in sequence.
    pending_.emplace(due, Pending{due, to, std::move(frame)});
}

void Impairer::Run() {
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        // 100 ms is the longest sleep while nothing is queued. Only this thread adds to pending_,
        // so the timeout worked out below cannot be overtaken by an earlier frame during the
        // sleep.
        timespec timeout{0, 100 * 1000 * 1000};
        {
            std::lock_guard lock(mutex_);
            if (!running_) return;
            const auto now = Clock::now();
            while (!pending_.empty() && pending_.begin()->first <= now) {
                const Pending& next = pending_.begin()->second;
                ::send(sockets_[next.side], next.frame.data(), next.frame.size(), MSG_DONTWAIT);
                pending_.erase(pending_.begin());
            }
            if (!pending_.empty()) {
                // Positive here, as the loop above has taken out everything due by `now`.
                const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    pending_.begin()->first - now);
                timeout = {static_cast<time_t>(wait.count() / 1000000000),
                           static_cast<long>(wait.count() % 1000000000)};
            }
        }
        pollfd fds[3] = {{sockets_[0], POLLIN, 0}, {sockets_[1], POLLIN, 0}, {wake_, POLLIN, 0}};
        ::ppoll(fds, 3, &timeout, nullptr);
        if (fds[2].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
        }
        for (int side = 0; side < 2; ++side) {
            if ((fds[side].revents & POLLIN) == 0) continue;
            // Empties the socket before going on; the non-blocking read ends the loop with -1 when
            // nothing is left.
            for (;;) {
                sockaddr_ll from{};
                socklen_t length = sizeof from;
                const ssize_t size =
                    ::recvfrom(sockets_[side], buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &length);
                if (size <= 0) break;
                if (from.sll_pkttype == PACKET_OUTGOING) continue;  // what we sent
                // Taken per frame, so that callers of Seen or Configure can get in between frames
                // of a long burst.
                std::lock_guard lock(mutex_);
                Forward(side, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size),
                        Clock::now());
            }
        }
    }
}

}  // namespace kuv::media::bench
