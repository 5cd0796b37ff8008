// A sipp peer of the client's end-to-end tests, run inside the test's network
// namespace: a scenario on one address and port, its control socket on the
// namespace's loopback, and a log of every message it took and sent, read back
// as the requests it received (each transaction once, whatever the
// retransmissions).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peer_process.h"

namespace kuv_e2e {

// One request as the peer received it.
struct ReceivedRequest {
    std::string requestLine;  // e.g. "MESSAGE sip:count@10.99.0.2:5094 SIP/2.0"
    std::string branch;       // of its top Via: the transaction
    std::string text;         // the whole request
};

class SippPeer {
public:
    // Runs sipp with the scenario file on ip:port in `folder`; `more` adds to its arguments.
    SippPeer(const std::string& folder, const std::string& scenario, const std::string& ip,
             unsigned short port, unsigned short controlPort,
             const std::vector<std::string>& more = {});
    ~SippPeer();
    SippPeer(const SippPeer&) = delete;
    SippPeer& operator=(const SippPeer&) = delete;

    // Whether it listens (waits up to a few seconds).
    bool ok() const { return ok_; }
    // The requests of this method received so far, one per transaction, in order.
    std::vector<ReceivedRequest> Requests(const std::string& method) const;
    // What it logged, for failure messages (at most the last `limit` characters).
    std::string Log(std::size_t limit = 4000) const;

private:
    std::string log_;
    std::string output_;
    std::unique_ptr<kuv_test::PeerProcess> process_;
    bool ok_ = false;
};

// The bytes a Base64 text stands for (the cooperation library's decoder);
// empty when it is not Base64.
std::string Base64Decoded(const std::string& base64);

// The texts of the client's text messages among the requests: each request's
// command text carries its message in Base64 ("message=..."); the decoded text
// and how many transactions carried it.
std::map<std::string, int> MessageTexts(const std::vector<ReceivedRequest>& requests);

// The local default's echo service (tools/local-default/echo.xml): answers every
// call and sends back the sound it gets. Like the local default's, it is on a
// loopback address (the client's media is on 127.0.0.1); its number is 600.
inline constexpr const char* kEchoHost = "127.0.0.4";
std::unique_ptr<SippPeer> StartEchoService(const std::string& folder, unsigned short port,
                                           unsigned short mediaPort, unsigned short controlPort);
// The URI that calls it.
std::string EchoUri(unsigned short port);
// A recipient that answers every MESSAGE with 200.
std::unique_ptr<SippPeer> StartMessageRecipient(const std::string& folder, const std::string& ip,
                                                unsigned short port, unsigned short controlPort);

// Whether the registrar (Kamailio of the phone network) holds a binding for
// the user: the answer to a query REGISTER with the user's credentials, sent
// from 127.0.0.3 by a sipp run in `folder`.
bool RegistrarBinds(const std::string& folder, const std::string& user,
                    const std::string& password);

}  // namespace kuv_e2e
