// SIP over plain sockets, for tests that send what no well-behaved peer would: request texts
// with placeholders, a UDP peer, a TCP client, and a crowd of idle TCP connections held by a
// child process of their own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// The headers every request of these tests carries. In the text: $a is the sender's
// "ip:port", $b a token unique to the request, $l the length of the body.
#define SIP_WIRE_HEADERS(transport, method) \
    "Via: SIP/2.0/" transport               \
    " $a;branch=z9hG4bK$b;rport\r\n"        \
    "From: <sip:peer@$a>;tag=$b\r\n"        \
    "To: <sip:alice@127.0.0.1:5070>\r\n"    \
    "Call-ID: $b@wire.test\r\n"             \
    "CSeq: 1 " method                       \
    "\r\n"                                  \
    "Max-Forwards: 70\r\n"
#define SIP_WIRE_COMMON(method) SIP_WIRE_HEADERS("UDP", method)
#define SIP_WIRE_COMMON_TCP(method) SIP_WIRE_HEADERS("TCP", method)
// An INVITE with extra header lines and an audio offer at the given port text.
#define SIP_WIRE_INVITE(extra, port)                                                             \
    "INVITE sip:alice@127.0.0.1:5070 SIP/2.0\r\n" SIP_WIRE_COMMON(                               \
        "INVITE") "Contact: <sip:peer@$a>\r\n" extra                                             \
                  "Content-Length: $l\r\n\r\n"                                                   \
                  "v=0\r\no=peer 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n" \
                  "m=audio " port " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"

namespace sip_wire {

// The text with its placeholders filled in for a sender at address ("ip:port").
std::string Fill(const std::string& text, const std::string& address);

// The number of files this process has open; the largest size_t when none is left to count
// them with.
std::size_t OpenFiles();

class UdpSocket {
public:
    UdpSocket(const char* ip, unsigned short port);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    bool ok() const { return fd_ >= 0; }
    // One datagram, or empty after timeoutMs.
    std::string Receive(int timeoutMs);
    // Sends text and returns the first final response (status 200 or more), or empty;
    // pump runs while waiting.
    std::string Request(const std::string& text, const char* ip, unsigned short port, int timeoutMs,
                        const std::function<void()>& pump);

private:
    int fd_ = -1;
};

class TcpClient {
public:
    TcpClient(const char* localIp, const char* ip, unsigned short port);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;
    std::string LocalAddress() const;
    // As UdpSocket::Request, on this connection.
    std::string Request(const std::string& text, int timeoutMs, const std::function<void()>& pump);
    // True when the other end closed the connection within timeoutMs.
    bool WaitClosed(int timeoutMs, const std::function<void()>& pump);

private:
    int fd_ = -1;
};

// count TCP connections from localIp to ip:port, opened by a child process that then keeps
// them open without a word until the object goes.
class ConnectionCrowd {
public:
    ConnectionCrowd(const char* localIp, const char* ip, unsigned short port, int count);
    ~ConnectionCrowd();
    ConnectionCrowd(const ConnectionCrowd&) = delete;
    ConnectionCrowd& operator=(const ConnectionCrowd&) = delete;
    bool started() const { return pid_ > 0; }
    // True once the child tried every connection.
    bool WaitOpened(int timeoutMs);

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

}  // namespace sip_wire
