/*
 * Builds the surroundings a test phone needs and reports a failed step as text. Start comes first:
 * it enters the network namespace, fills the program folder and ports_, and launches Kamailio
 * through StartKamailio. StartBaresip then adds peers, which need Kamailio running to register.
 * Settings, run files and logs go under folder_.
 */
#include "phone_network.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "private_network.h"

namespace headless_phone {
namespace {

constexpr const char* kKamailio = "/usr/sbin/kamailio";
// The phone's settings: registrar and proxy Kamailio, UDP, short retransmission timer.
constexpr const char* kConfig =
    "SIPPort=5060\nRTPPort=4002\nSIPRegServer=127.0.0.2\nSIPProxyServer=127.0.0.2\n"
    "transport=2\nT1Timer=200\n";

}  // namespace

std::string MissingPrerequisite() {
    if (geteuid() != 0) return "needs root for a network namespace";
    if (!kuv_e2e::BaresipPeer::Installed()) return "baresip is not installed";
    if (access(kKamailio, X_OK) != 0) return "kamailio is not installed";
    return {};
}

PhoneNetwork::PhoneNetwork() = default;

PhoneNetwork::~PhoneNetwork() {
    if (kamailio_) kamailio_->Stop();
}

std::string PhoneNetwork::Start(const std::string& extraConfig,
                                const std::vector<unsigned short>& morePorts) {
    // First, because a network namespace belongs to a thread and is inherited by the processes and
    // threads it starts afterwards.
    std::string failed = kuv_e2e::EnterPrivateNetwork();
    if (!failed.empty()) return failed;
    program_ = folder_.path() + "/program";
    std::error_code error;
    std::filesystem::create_directories(program_, error);
    if (error) return "cannot make the program folder";
    std::string plugin = std::string(PHONE_PROGRAM_DIR) + "/libKuvSipRoviv.so";
    // symlink fails when the name exists, so a second Start on the same object does not succeed.
    if (symlink(plugin.c_str(), (program_ + "/libKuvSipRoviv.so").c_str()) != 0) {
        return "cannot link the plug-in";
    }
    // extraConfig follows the last newline of kConfig. The temporary stream is closed at the end
    // of the statement, so the file is complete before a phone reads it.
    std::ofstream(program_ + "/config.ini") << kConfig << extraConfig;
    std::filesystem::create_directories(folder_.path() + "/kamailio", error);
    // Kept in a member so that StartKamailio can open the same sockets after a stop.
    ports_ = {kSipPort};
    ports_.insert(ports_.end(), morePorts.begin(), morePorts.end());
    return StartKamailio();
}

std::string PhoneNetwork::StartKamailio() {
    std::string run = folder_.path() + "/kamailio";
    std::vector<std::string> args{kKamailio, "-DD", "-E", "-f", PHONE_PROXY_CONFIG};
    for (unsigned short port : ports_) {
        args.insert(args.end(),
                    {"-l", std::string("udp:") + kProxyIp + ":" + std::to_string(port)});
    }
    args.insert(args.end(),
                {"-Y", run, "-P", run + "/kamailio.pid", "-m", "16", "-M", "4", "-w", run});
    kamailio_ = std::make_unique<kuv_test::PeerProcess>(args, run + "/kamailio.log");
    if (!kamailio_->started()) return "kamailio did not start: " + KamailioLog();
    // A started process may not listen yet, so each port is waited for; with two ports the limits
    // add up to ten seconds.
    for (unsigned short port : ports_) {
        if (!kuv_test::WaitForUdp(kProxyIp, port, std::chrono::seconds(5))) {
            return "kamailio did not start: " + KamailioLog();
        }
    }
    return {};
}

void PhoneNetwork::StopKamailio() {
    if (kamailio_) kamailio_->Stop();
}

std::string PhoneNetwork::KamailioLog() const {
    return kuv_test::ReadFile(folder_.path() + "/kamailio/kamailio.log");
}

PhoneNetwork::Baresip PhoneNetwork::StartBaresip(const std::string& user,
                                                 const std::string& password, unsigned short port,
                                                 int toneHz, std::string* why) {
    Baresip b;
    b.peer = std::make_unique<kuv_e2e::BaresipPeer>(folder_.path() + "/baresip-" + user,
                                                    kuv_e2e::kPeerHost, port, toneHz);
    b.peer->SetAccount(
        "sip:" + user + "@" + kDomain,
        ";auth_pass=" + password + ";regint=600;answermode=auto;audio_codecs=PCMU/8000/1;ptime=20");
    b.peer->TraceSip();
    // Port 5070 gets control port 5170; the sum must stay within 65535 or the cast wraps it.
    b.peer->ListenForControl(static_cast<unsigned short>(port + 100));
    b.peer->AddContact(std::string("\"Alice\" <") + kAliceUri + ">");
    // The log is copied into *why before the return destroys b and its peer.
    if (!b.peer->Start("", 100)) {
        *why = "baresip did not start: " + b.peer->Log();
        return {};
    }
    b.control = std::make_unique<kuv_e2e::BaresipControl>();
    if (!b.control->Connect(kuv_e2e::kPeerHost, static_cast<unsigned short>(port + 100),
                            std::chrono::seconds(5))) {
        *why = "no control connection to baresip: " + b.peer->Log();
        return {};
    }
    // Registered once it logs the binding (the event may come before the connection).
    bool registered = false;
    // At most 100 rounds with 50 ms pauses, about five seconds; the whole log is searched each
    // round, so a line written earlier counts.
    for (int i = 0; i < 100 && !registered; ++i) {
        registered = b.peer->Log().find(" binding]") != std::string::npos;
        if (!registered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Kamailio's log is added since the registrar's side may hold the reason.
    if (!registered) {
        *why = "baresip did not register: " + b.peer->Log() + KamailioLog();
        return {};
    }
    return b;
}

}  // namespace headless_phone
