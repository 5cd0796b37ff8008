// The fixture of the calls through the plug-in, the real stack and media engine against sipp
// (and Kamailio) in the test's own network namespace: the plug-in started with a config.ini
// of the test, the user logged on, sipp peers at 127.0.0.x and the notifications taken from
// a window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calls_note_window.h"
#include "plugin_chain.h"
#include "private_network.h"
#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "testing/peer_process.h"
#include "win/module.h"

namespace calls_testing {

constexpr const char* kPeerIp = "127.0.0.2";
constexpr const char* kSecondPeerIp = "127.0.0.3";
constexpr unsigned short kPeerPort = 5060;
constexpr const char* kUs = "127.0.0.1:5070";
// The registrar never answers: registering only stores the credentials for challenges of
// the user's realm, the domain of the registered URI.
constexpr const char* kConfig =
    "SIPPort=5070\nRTPPort=4002\nSIPRegServer=127.0.0.5\ntransport=2\nT1Timer=100\n";

class CallsSipp : public adaptor_testing::PluginChain<NoteWindow> {
protected:
    // config: the plug-in's config.ini; user: the URI the user logs on with.
    explicit CallsSipp(std::string config = kConfig, std::string user = "sip:alice@peers.test")
        : config_(std::move(config)), user_(std::move(user)) {}

    void SetUp() override {
        if (!adaptor_testing::InPrivateNetwork()) GTEST_SKIP() << "needs a private network";
        setenv("KUV_SOUND_DEVICE", "null", 1);
        ASSERT_NO_FATAL_FAILURE(StartServers());
        ASSERT_NO_FATAL_FAILURE(LinkPlugin(CALLS_PROGRAM_DIR));
        ASSERT_NO_FATAL_FAILURE(StartPlugin(config_));
        ASSERT_EQ(sip_->RegisterUser("alice", "wonderland", user_.c_str(), "Alice"), 1);
    }

    // Servers that must run before the plug-in starts (none here).
    virtual void StartServers() {}

    void TearDown() override {
        if (sip_ != nullptr) {
            window_.Pump();
            for (CKuvCall* call : calls_) sip_->DestroyKuvCall(call);
            for (CKuvIM* im : ims_) sip_->DestroyKuvIM(im);
            window_.Pump();
            sip_->EndSipControl();
            delete sip_;
            sip_ = nullptr;
        }
        window_.Pump();
        poster_.reset();
        factory_.reset();
        win::SetProgramFolderForTesting("");
    }

    // sipp with one scenario; remote empty: it waits at ip (and port) as a server.
    std::unique_ptr<kuv_test::PeerProcess> Sipp(const std::string& scenario, const char* ip,
                                                const std::string& remote = "",
                                                const std::vector<std::string>& keys = {},
                                                unsigned short port = kPeerPort) {
        std::string log = peers_.path() + "/" + ip + "-messages.log";
        std::vector<std::string> argv = {
            "/usr/bin/sipp",      "-sf", scenario, "-i",       ip,    "-p",
            std::to_string(port), "-m",  "1",      "-timeout", "20s", "-trace_msg",
            "-message_file",      log};
        for (std::size_t i = 0; i + 1 < keys.size(); i += 2) {
            argv.insert(argv.end(), {"-key", keys[i], keys[i + 1]});
        }
        if (!remote.empty()) {
            argv.insert(argv.begin() + 1, remote);
            argv.insert(argv.end(), {"-s", "alice"});
        }
        auto peer =
            std::make_unique<kuv_test::PeerProcess>(argv, peers_.path() + "/" + ip + "-sipp.log");
        if (remote.empty()) {
            EXPECT_TRUE(kuv_test::WaitForUdp(ip, port, std::chrono::seconds(5)));
        }
        return peer;
    }
    std::string Messages(const char* ip) {
        return kuv_test::ReadFile(peers_.path() + "/" + ip + "-messages.log");
    }

    // Pumps until a notification of this code (and result, when not 0) arrived.
    bool WaitFor(int code, int result, Note* out = nullptr,
                 std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Note& note : window_.Take()) {
                seen_.push_back(note);
            }
            for (std::size_t i = 0; i < seen_.size(); ++i) {
                if (seen_[i].code == code && (result == 0 || seen_[i].result == result)) {
                    if (out != nullptr) *out = seen_[i];
                    seen_.erase(seen_.begin() + static_cast<long>(i));
                    return true;
                }
            }
            usleep(5000);
        }
        return false;
    }

    CKuvCall* Dial(const std::string& to) {
        CKuvCall* call = sip_->CreateKuvCall(0);
        EXPECT_NE(call, nullptr);
        calls_.push_back(call);
        EXPECT_EQ(call->Call("sip:alice@peers.test", "Alice", to.c_str(), "Bob", 3), 1)
            << std::hex << sip_->GetErrorNo();
        return call;
    }

    std::string config_;
    std::string user_;
    std::vector<CKuvCall*> calls_;
    std::vector<CKuvIM*> ims_;
    std::vector<Note> seen_;
};

inline std::string Ours(const char* name) {
    return std::string(CALLS_SCENARIOS) + "/" + name;
}
inline std::string Stacks(const char* name) {
    return std::string(STACK_SCENARIOS) + "/" + name;
}

}  // namespace calls_testing
