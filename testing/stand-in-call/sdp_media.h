// Session descriptions of the call through the stack's media-list functions,
// as the call layer above the stack makes and reads them.
#pragma once

#include <string>

namespace kuv_e2e {

// An audio offer or answer: G.711 mu-law and A-law on `port` of `address`,
// 20 ms packets, origin user "kuv".
std::string AudioDescription(const std::string& address, unsigned short port);

// The peer's audio: where to send and with which G.711 payload type.
struct RemoteAudio {
    std::string address;
    unsigned short port = 0;
    int payloadType = -1;
};
// Empty address when the text has no usable audio stream.
RemoteAudio ParseRemoteAudio(const std::string& sdp);

}  // namespace kuv_e2e
