// A small driver over the stack for tests: it starts and stops the stack and records every
// callback in order, with the fields the tests look at.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "siplib/siplib.h"

namespace siplib_test {

struct Seen {
    std::string what;  // "incoming", "prov", "accept", ...
    unsigned long hSip = 0;
    unsigned long hSession = 0;
    unsigned int status = 0;
    int kind = 0;
    long result = 0;  // connect and disconnect result, announce reason
    std::string body;
    std::string contentType;
    std::string fromUri, fromTag, toTag, callId;
    std::string referTo;          // Refer-To URI
    std::string referToReplaces;  // its Replaces URI header, decoded
    int contacts = 0;
    std::string firstContact;
    unsigned long expires = 0;   // Expires header, or 0
    _SSipChallenge challenge{};  // first challenge (texts copied below)
    std::string realm, nonce, opaque;
    bool qopAuth = false;
    int challengeKind = 0;
    bool hasChallenge = false;
};

class StackDriver {
public:
    // Starts the stack listening on ip (UDP and TCP on port).
    StackDriver(const std::string& ip, unsigned short port, unsigned long t1 = 500);
    ~StackDriver();

    bool ok() const { return ok_; }
    // Waits for the n-th callback of that name (counting from 1); nullptr on time-out.
    std::shared_ptr<const Seen> waitFor(
        const std::string& what, int n = 1,
        std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
    std::vector<std::string> order();
    std::vector<Seen> all();
    size_t count(const std::string& what);

    static void record(Seen seen);

private:
    bool ok_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<const Seen>> seen_;
};

// Helpers to build records.
struct HeaderSetBuilder {
    _SSipHeaderSet set{};
    _SSipAddress from{}, to{};
    _SSipContactEntry contact{};
    _SSipContactList contacts{};
    _SSipTime expires{};
    _SSipCredentials credentials{};
    _SSipCredentialsList credentialsList{};
    _SSipQopList qop{};
    std::string storage[12];

    HeaderSetBuilder& withFromTo(const std::string& fromUri, const std::string& toUri);
    HeaderSetBuilder& withContact(const std::string& uri);
    HeaderSetBuilder& withExpires(unsigned long seconds);
    HeaderSetBuilder& withCredentials(const Seen& challenge, const std::string& user,
                                      const std::string& password);
};

std::string sdpOffer(const std::string& ip, unsigned short port, const char* direction = nullptr,
                     bool nullAddress = false);

}  // namespace siplib_test
