// A SIP peer of the tests' own on one UDP socket: it sends request and response texts as the
// test writes them, hostile ones included, and reads back whatever the other side sends.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace adaptor_testing {

// One message as received: its text, and the few parts the tests look at.
struct SipText {
    std::string text;
    int status = 0;      // a response's status code; 0 for a request
    std::string method;  // a request's method, or the method of a response's CSeq
    std::string callId;
    std::string body;
    // The value of the first header of this name (compared without regard to case), or "".
    std::string Header(const std::string& name) const;
    // The tag parameter of the To header, or "".
    std::string ToTag() const;
};

class RawSipPeer {
public:
    // Binds ip:port; ok() tells whether it could.
    RawSipPeer(const std::string& ip, unsigned short port);
    ~RawSipPeer();
    RawSipPeer(const RawSipPeer&) = delete;
    RawSipPeer& operator=(const RawSipPeer&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& ip() const { return ip_; }
    unsigned short port() const { return port_; }

    bool Send(const std::string& text, const std::string& ip, unsigned short port);
    // The next message that arrives within limit.
    std::optional<SipText> Receive(std::chrono::milliseconds limit);
    // Sets aside what has arrived so far, then waits for a request of this
    // method, each other message no more than `gap` after the one before:
    // whether one came (a retransmission shows the other side still sends it).
    bool ReceivesAnotherRequest(const std::string& method, std::chrono::milliseconds gap);

private:
    int fd_ = -1;
    std::string ip_;
    unsigned short port_;
};

// Parses one message text; nothing when it has no start line.
std::optional<SipText> ParseSipText(const std::string& text);

// The texts of requests the tests send from a peer at fromHost ("ip:port") to a target.
struct SipRequestText {
    std::string method;
    std::string requestUri;
    std::string fromHost;
    std::string callId;
    unsigned cseq = 1;
    std::string from;   // the From header's value, tag included
    std::string toTag;  // empty outside a dialog
    std::string toUri;
    std::string contentType;  // with a body
    std::string body;
    std::string branch;  // of the Via; made from the Call-ID and CSeq when empty

    std::string Text() const;
};

}  // namespace adaptor_testing
