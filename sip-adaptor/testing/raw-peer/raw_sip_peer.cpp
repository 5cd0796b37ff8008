/*
 * Exchanges SIP messages as plain text over one bound UDP socket, so that a test controls and sees
 * the exact wording. SipRequestText::Text builds a request, Send passes it on as one datagram, and
 * Receive turns incoming datagrams into SipText through ParseSipText. SipText keeps the raw text
 * beside the parsed fields, and Header searches it on demand. fd_ is set only once the bind has
 * succeeded.
 */
#include "raw_sip_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace adaptor_testing {

namespace {

sockaddr_in Address(const std::string& ip, unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    return address;
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Starts at the first line break, which skips the start line, and stops at the empty line, so the
// body is not searched. Names match without regard to case, and the first match wins. A missing
// header and an empty one both give an empty string; compact names such as "i" for Call-ID are not
// matched.
std::string SipText::Header(const std::string& name) const {
    std::size_t at = text.find("\r\n");
    while (at != std::string::npos) {
        std::size_t start = at + 2;
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        std::string line = text.substr(start, end - start);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos &&
            strcasecmp(Trim(line.substr(0, colon)).c_str(), name.c_str()) == 0) {
            return Trim(line.substr(colon + 1));
        }
        at = end;
    }
    return {};
}

// A value of "<sip:b@h>;tag=x1;p=2" gives "x1": 5 is the length of ";tag=", and the tag ends at
// the next semicolon or at the end of the value.
std::string SipText::ToTag() const {
    std::string to = Header("To");
    std::size_t at = to.find(";tag=");
    if (at == std::string::npos) return {};
    std::string tag = to.substr(at + 5);
    return tag.substr(0, tag.find(';'));
}

// Rejects only text without a line break. "SIP/2.0 180 Ringing" gives status 180, read from offset
// 8, and "CSeq: 2 INVITE" makes INVITE the method, so a response carries the method of its
// request. For a request the method is the first word of the start line.
std::optional<SipText> ParseSipText(const std::string& text) {
    std::size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string::npos) return std::nullopt;
    SipText message;
    // Must be set before the calls to Header below, which search this copy.
    message.text = text;
    std::string start = text.substr(0, lineEnd);
    if (start.rfind("SIP/2.0 ", 0) == 0) {
        message.status = std::atoi(start.c_str() + 8);
        std::string cseq = message.Header("CSeq");
        message.method = cseq.substr(cseq.find(' ') + 1);
    } else {
        message.method = start.substr(0, start.find(' '));
    }
    message.callId = message.Header("Call-ID");
    std::size_t bodyAt = text.find("\r\n\r\n");
    // Takes everything after the first empty line; Content-Length is not consulted.
    if (bodyAt != std::string::npos) message.body = text.substr(bodyAt + 4);
    return message;
}

RawSipPeer::RawSipPeer(const std::string& ip, unsigned short port) : ip_(ip), port_(port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Room for the answers to a burst of requests.
    int buffer = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in address = Address(ip, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

RawSipPeer::~RawSipPeer() {
    if (fd_ >= 0) close(fd_);
}

// True means that the socket accepted the whole datagram, not that it arrived.
bool RawSipPeer::Send(const std::string& text, const std::string& ip, unsigned short port) {
    sockaddr_in target = Address(ip, port);
    return sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&target),
                  sizeof target) == static_cast<ssize_t>(text.size());
}

// The deadline is fixed at the start, so datagrams that do not parse use up the limit instead of
// renewing it. The remaining time is held at 0 or more, because a negative timeout would make poll
// wait without end. A limit of 0 still returns a message that is already queued.
std::optional<SipText> RawSipPeer::Receive(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) continue;
        std::optional<SipText> message =
            ParseSipText(std::string(buffer, static_cast<std::size_t>(got)));
        if (message) return message;
    }
}

// Empties the queue first, so only messages arriving from now on count. Each message that does not
// match starts a new gap: with a gap of 500 ms, responses every 400 ms keep the wait going.
bool RawSipPeer::ReceivesAnotherRequest(const std::string& method, std::chrono::milliseconds gap) {
    while (Receive(std::chrono::milliseconds(0))) {
    }
    while (std::optional<SipText> message = Receive(gap)) {
        if (message->status == 0 && message->method == method) return true;
    }
    return false;
}

// With call id "c1", cseq 1 and INVITE the default branch is "z9hG4bK-c1-1-INVITE"; the prefix is
// the one RFC 3261 requires. Building the same request again gives the same branch, so it counts
// as a retransmission; a test that wants a new transaction changes cseq or sets branch.
std::string SipRequestText::Text() const {
    std::string via =
        branch.empty() ? "z9hG4bK-" + callId + "-" + std::to_string(cseq) + "-" + method : branch;
    std::string text = method + " " + requestUri + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP " + fromHost + ";branch=" + via + "\r\n";
    text += "Max-Forwards: 70\r\n";
    text += "From: " + from + "\r\n";
    text += "To: <" + toUri + ">" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n";
    text += "Call-ID: " + callId + "\r\n";
    text += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    text += "Contact: <sip:peer@" + fromHost + ">\r\n";
    if (!body.empty()) text += "Content-Type: " + contentType + "\r\n";
    // The length counts the body's bytes and is written even when it is 0; the empty line after it
    // ends the headers.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    return text;
}

}  // namespace adaptor_testing
