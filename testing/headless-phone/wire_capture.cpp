/*
 * Reads IPv4 packets from a packet socket on lo in a background thread and keeps the UDP ones
 * whose payload has a first line ended by CRLF, each with its addresses, Call-ID, CSeq method and
 * receive time. Start must succeed before anything is recorded. The reader appends under the
 * mutex, and Find repeatedly searches the copies that Snapshot takes under the same mutex, in
 * capture order.
 */
#include "wire_capture.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace headless_phone {
namespace {

// Takes the address in network byte order, just as it stands in the IP header, so no swap is
// needed.
std::string Dotted(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

// Asking for the CRLF before the name keeps the first line and the tails of longer names from
// matching. The name must match in case; a missing header gives an empty string.
std::string Header(const std::string& message, const std::string& name) {
    std::size_t at = message.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    at += name.size() + 3;
    std::size_t end = message.find("\r\n", at);
    std::string value = message.substr(at, end == std::string::npos ? end : end - at);
    std::size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first);
}

}  // namespace

WireCapture::~WireCapture() {
    // The reader uses the descriptor until it ends, so it is joined before the close. It notices
    // the flag within one poll timeout, about 50 ms.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
}

bool WireCapture::Start() {
    // SOCK_DGRAM removes the link-layer header, so each packet read starts at its IP header.
    fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd_ < 0) return false;
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_IP);
    link.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    int on = 1;
    if (link.sll_ifindex == 0 || bind(fd_, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0 ||
        setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        // The descriptor stays open here and the destructor closes it.
        return false;
    }
    reader_ = std::thread([this] { Read(); });
    return true;
}

void WireCapture::Read() {
    std::vector<unsigned char> buffer(65536);
    char control[256];
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        sockaddr_ll from{};
        iovec io{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd_, &msg, 0);
        // A socket bound to one protocol sees packets as lo delivers them, each once.
        if (n <= 0 || from.sll_pkttype != PACKET_HOST) continue;
        // Used only if the packet carries no kernel timestamp; reading the clock here would
        // include this thread's wake-up delay.
        auto at = std::chrono::system_clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                at = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(stamp.tv_sec) +
                        std::chrono::nanoseconds(stamp.tv_nsec)));
            }
        }
        std::size_t length = static_cast<std::size_t>(n);
        if (length < sizeof(iphdr)) continue;
        iphdr ip{};
        std::memcpy(&ip, buffer.data(), sizeof ip);
        // ihl counts 32-bit words: 5 means 20 bytes, which puts the payload at offset 28 after the
        // 8-byte UDP header.
        std::size_t ipLength = static_cast<std::size_t>(ip.ihl) * 4;
        // The length test also keeps the payload size below from wrapping around.
        if (ip.protocol != IPPROTO_UDP || length < ipLength + sizeof(udphdr)) continue;
        std::string payload(reinterpret_cast<const char*>(buffer.data()) + ipLength + 8,
                            length - ipLength - 8);
        std::size_t lineEnd = payload.find("\r\n");
        if (lineEnd == std::string::npos) continue;
        WireMessage m;
        m.at = at;
        m.source = Dotted(ip.saddr);
        m.destination = Dotted(ip.daddr);
        m.firstLine = payload.substr(0, lineEnd);
        m.callId = Header(payload, "Call-ID");
        std::string cseq = Header(payload, "CSeq");
        // "1 INVITE" gives "INVITE"; a value without a space is kept whole.
        m.cseqMethod = cseq.substr(cseq.find(' ') == std::string::npos ? 0 : cseq.find(' ') + 1);
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(m));
    }
}

std::vector<WireMessage> WireCapture::Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

}  // namespace headless_phone
