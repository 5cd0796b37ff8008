// What the headless phone's tests and benchmark run in: a private network namespace (veth
// pair 10.99.0.1 / 10.99.0.2, loopback up), Kamailio as registrar and proxy on the
// namespace's loopback (127.0.0.2:5060) with the stack's registrar fixture, a program folder
// with the phone's config.ini and the SIP control plug-in, and baresip peers registered with
// Kamailio as bob (10.99.0.2:5070) and carol (10.99.0.2:5080).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "baresip_control.h"
#include "baresip_peer.h"
#include "testing/peer_process.h"

namespace headless_phone {

inline constexpr const char* kProxyIp = "127.0.0.2";
inline constexpr unsigned short kSipPort = 5060;
inline constexpr const char* kDomain = "127.0.0.2";
inline constexpr const char* kAliceUri = "sip:alice@127.0.0.2";
inline constexpr const char* kBobUri = "sip:bob@127.0.0.2";

// Empty when the machine can run the phone's peers, else why not (for GTEST_SKIP).
std::string MissingPrerequisite();

class PhoneNetwork {
public:
    PhoneNetwork();
    ~PhoneNetwork();
    PhoneNetwork(const PhoneNetwork&) = delete;
    PhoneNetwork& operator=(const PhoneNetwork&) = delete;

    // Enters the namespace (before any thread is started) and starts Kamailio; empty on
    // success, else what failed. extraConfig: lines added to the phone's config.ini;
    // morePorts: further UDP ports Kamailio listens on at kProxyIp (a SIP control uses
    // its own SIP port toward its servers, so a second phone on another port needs one).
    std::string Start(const std::string& extraConfig = "",
                      const std::vector<unsigned short>& morePorts = {});
    // The program folder with config.ini and the plug-in.
    const std::string& ProgramFolder() const { return program_; }
    const std::string& Folder() const { return folder_.path(); }
    std::string KamailioLog() const;
    // Stops Kamailio (its registrations are lost with it) and starts it again with the same
    // sockets; StartKamailio is empty on success, else what failed.
    void StopKamailio();
    std::string StartKamailio();

    // A baresip registered as `user` (password from the registrar's table) on 10.99.0.2:port,
    // sending `toneHz`, controlled on port + 100; it has alice as its one contact. Returns
    // null when it did not start or register within a few seconds (why in *why).
    struct Baresip {
        std::unique_ptr<kuv_e2e::BaresipPeer> peer;
        std::unique_ptr<kuv_e2e::BaresipControl> control;
    };
    Baresip StartBaresip(const std::string& user, const std::string& password, unsigned short port,
                         int toneHz, std::string* why);

private:
    kuv_test::TempDir folder_;
    std::string program_;
    std::vector<unsigned short> ports_;
    std::unique_ptr<kuv_test::PeerProcess> kamailio_;
};

}  // namespace headless_phone
