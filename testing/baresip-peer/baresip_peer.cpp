/*
 * Runs baresip as a child process that plays a known sound into its calls and records what it
 * hears. Start writes the config, accounts and contacts files into the peer's folder from the
 * settings held in the object, then launches baresip on that folder, so settings must be made
 * before it. Recordings and the log land in the same folder, where the reading methods look them
 * up afterwards.
 */
#include "baresip_peer.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "audio_check.h"

namespace kuv_e2e {
namespace {

constexpr const char* kBaresip = "/usr/bin/baresip";
constexpr const char* kSox = "/usr/bin/sox";

// The newest-named file in `folder` ending in `suffix`, or empty.
std::string FindFile(const std::string& folder, const std::string& suffix) {
    // Comparing against the empty string lets the first match win, and later ones replace it only
    // if their name sorts higher. A folder that can't be opened gives an empty result.
    std::string found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), std::string::npos, suffix) == 0 &&
            folder + "/" + name > found)
            found = folder + "/" + name;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

// Looks for baresip alone; sox is needed only when Start has to make the tone itself.
bool BaresipPeer::Installed() {
    return ::access(kBaresip, X_OK) == 0;
}

BaresipPeer::BaresipPeer(std::string folder, std::string host, unsigned short port, int toneHz)
    : folder_(std::move(folder)), host_(std::move(host)), port_(port), toneHz_(toneHz) {}

BaresipPeer::~BaresipPeer() {
    Stop();
}

// Takes effect at the next Start. The parameters are written directly after the closing bracket of
// the address, so they must bring their own leading semicolon.
void BaresipPeer::SetAccount(const std::string& aor, const std::string& params) {
    aor_ = aor;
    accountParams_ = params;
}

bool BaresipPeer::Start(const std::string& dial, int lifeSeconds) {
    std::error_code error;
    std::filesystem::create_directories(folder_ + "/recordings", error);
    if (error) return false;
    // A given source file is played as it is; otherwise a sine tone is generated.
    const std::string tone = source_.empty() ? folder_ + "/tone.wav" : source_;
    if (source_.empty()) {
        // The tone is 8000 Hz mono, matching the sample rates in the config below. It lasts five
        // seconds longer than baresip runs, so a life of 30 gives a 35-second file that can't run
        // out first.
        kuv_test::PeerProcess sox(
            {kSox, "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth",
             std::to_string(lifeSeconds + 5), "sine", std::to_string(toneHz_), "vol", "0.25"},
            folder_ + "/sox.log");
        if (!sox.started() || sox.Wait(std::chrono::seconds(10)) != 0) return false;
    }
    {
        // The inner block closes the three streams at its end, which flushes the files before
        // baresip is launched to read them.
        std::ofstream config(folder_ + "/config");
        config << "sip_listen " << host_ << ":" << port_ << "\n"
               << "audio_player aubridge,nil\naudio_alert aubridge,nil\n"
               << "audio_source aufile," << tone << "\n"
               << "ausrc_srate 8000\nauplay_srate 8000\n"
               << "module_path /usr/lib/baresip/modules\n"
               << "module g711.so\nmodule aufile.so\nmodule aubridge.so\nmodule menu.so\n"
               << "module account.so\nmodule sndfile.so\n"
               << "snd_path " << folder_ << "/recordings\n";
        if (controlPort_ != 0) {
            config << "module ctrl_tcp.so\nctrl_tcp_listen " << host_ << ":" << controlPort_
                   << "\n";
        }
        if (maxCalls_ != 0) config << "call_max_calls " << maxCalls_ << "\n";
        if (!contacts_.empty()) config << "module contact.so\n";
        for (const std::string& module : modules_) config << "module " << module << "\n";
        std::ofstream accounts(folder_ + "/accounts");
        // Without an account the peer doesn't register (regint=0) and answers calls by itself,
        // using PCMU in 20 ms packets.
        if (aor_.empty()) {
            accounts << "<" << Uri()
                     << ">;regint=0;answermode=auto;audio_codecs=PCMU/8000/1;ptime=20\n";
        } else {
            accounts << "<" << aor_ << ">" << accountParams_ << "\n";
        }
        // Written even with no contacts, so entries from an earlier Start in this folder don't
        // linger.
        std::ofstream contacts(folder_ + "/contacts");
        for (const std::string& line : contacts_) contacts << line << "\n";
        if (!config || !accounts || !contacts) return false;
    }
    // The -t option makes baresip quit by itself after lifeSeconds, even if Stop is never called.
    std::vector<std::string> argv{kBaresip, "-f", folder_, "-t", std::to_string(lifeSeconds)};
    if (traceSip_) argv.push_back("-s");
    if (!dial.empty()) {
        // Passed as a command for baresip to run at startup, so the call needs no control
        // connection.
        argv.push_back("-e");
        argv.push_back("/dial " + dial);
    }
    process_ = std::make_unique<kuv_test::PeerProcess>(argv, folder_ + "/baresip.log");
    // A launched process may not be listening yet, so this allows up to five seconds for the UDP
    // port. On failure process_ stays set and Stop can still end it.
    return process_->started() &&
           kuv_test::WaitForUdp(host_, port_, std::chrono::milliseconds(5000));
}

void BaresipPeer::Stop() {
    // Nothing to do when Start never got as far as launching, which also keeps the destructor
    // valid then.
    if (process_) process_->Stop();  // SIGTERM, then SIGKILL after 3 s
}

void BaresipPeer::Kill() {
    if (process_) process_->Kill();
}

std::vector<std::int16_t> BaresipPeer::Heard() const {
    return kuv::media::testing::ReadWavSamples(HeardFile());
}

std::string BaresipPeer::HeardFile() const {
    // The -dec files hold the decoded incoming audio. With several calls recorded, the highest
    // name is chosen.
    return FindFile(folder_ + "/recordings", "-dec.wav");
}

std::string BaresipPeer::Log() const {
    return kuv_test::ReadFile(folder_ + "/baresip.log");
}

std::string BaresipPeer::Uri() const {
    return "sip:b@" + host_ + ":" + std::to_string(port_);
}

}  // namespace kuv_e2e
