// Figures of a burst of text messages at the plug-in (not a test): 1000 MESSAGEs sent as fast
// as a socket takes them at the plug-in's SIP socket with three receive buffers, a few rounds
// each: the one the stack asks for (1 MiB, granted doubled where net.core.rmem_max allows), the
// same ask capped by a stock rmem_max of 212992 bytes, and the kernel's default. For each
// round: how long the sending took, how many were answered before the sender first resent
// (RFC 3261 timer E, 500 ms doubling to 4 s), how many datagrams the kernel dropped, and when
// the last answer came. Run as root (it makes its own network namespace):
//   sip_flood_figures [rounds]
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calls_note_window.h"
#include "private_network.h"
#include "raw_sip_peer.h"
#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "testing/peer_process.h"
#include "win/module.h"

namespace {

using adaptor_testing::RawSipPeer;
using adaptor_testing::SipRequestText;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 1000;
constexpr std::chrono::seconds kGiveUp{40};
constexpr unsigned short kSipPort = 5070;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The namespace's count of UDP datagrams dropped for want of receive buffer.
long ReceiveBufferErrors() {
    std::ifstream in("/proc/net/snmp");
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        if (line.rfind("Udp: ", 0) != 0) continue;
        std::istringstream fields(line.substr(5));
        std::vector<std::string> values;
        for (std::string f; fields >> f;) values.push_back(f);
        if (names.empty()) {
            names = values;
            continue;
        }
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
            if (names[i] == "RcvbufErrors") return std::atol(values[i].c_str());
        }
    }
    return -1;
}

struct Round {
    double sendMs = 0;
    int firstTry = 0;
    int answered = 0;
    long dropped = 0;
    double lastMs = 0;
};

Round Flood(RawSipPeer& peer, int round) {
    std::vector<SipRequestText> requests;
    for (int i = 0; i < kMessages; ++i) {
        SipRequestText r;
        r.method = "MESSAGE";
        r.requestUri = "sip:alice@127.0.0.1:5070";
        r.fromHost = "127.0.0.2:5060";
        r.callId = "flood-" + std::to_string(round) + "-" + std::to_string(i);
        r.from = "<sip:bob@127.0.0.2:5060>;tag=f" + std::to_string(i);
        r.toUri = "sip:alice@127.0.0.1:5070";
        r.contentType = "text/plain";
        r.body = "message " + std::to_string(i) + " of a burst";
        requests.push_back(r);
    }
    std::vector<std::string> texts;
    for (const SipRequestText& r : requests) texts.push_back(r.Text());
    std::map<std::string, bool> answered;
    Round result;
    long droppedBefore = ReceiveBufferErrors();
    Clock::time_point start = Clock::now();
    for (const std::string& text : texts) peer.Send(text, "127.0.0.1", kSipPort);
    result.sendMs = Ms(Clock::now() - start);
    auto resendAfter = std::chrono::milliseconds(500);
    Clock::time_point nextResend = start + resendAfter;
    bool resent = false;
    while (static_cast<int>(answered.size()) < kMessages && Clock::now() - start < kGiveUp) {
        if (Clock::now() >= nextResend) {
            resent = true;
            for (int i = 0; i < kMessages; ++i) {
                if (!answered.count(requests[i].callId)) peer.Send(texts[i], "127.0.0.1", kSipPort);
            }
            resendAfter = std::min(resendAfter * 2, std::chrono::milliseconds(4000));
            nextResend = Clock::now() + resendAfter;
        }
        auto got = peer.Receive(std::chrono::milliseconds(5));
        if (!got || got->status < 200 || got->method != "MESSAGE") continue;
        if (answered.emplace(got->callId, true).second) {
            if (!resent) ++result.firstTry;
            result.lastMs = Ms(Clock::now() - start);
        }
    }
    result.answered = static_cast<int>(answered.size());
    result.dropped = ReceiveBufferErrors() - droppedBefore;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (!adaptor_testing::EnterPrivateNetwork()) {
        std::fprintf(stderr, "needs root: no private network namespace\n");
        return 1;
    }
    setenv("KUV_SOUND_DEVICE", "null", 1);
    kuv_test::TempDir folder;
    std::string plugin = std::string(FIGURES_PROGRAM_DIR) + "/libKuvSipRoviv.so";
    if (symlink(plugin.c_str(), (folder.path() + "/libKuvSipRoviv.so").c_str()) != 0) return 1;
    win::SetProgramFolderForTesting(folder.path());
    kuv_test::WriteFile(folder.path() + "/config.ini", "SIPPort=5070\nRTPPort=4002\ntransport=2\n");
    calls_testing::NoteWindow window;
    int code = 0;
    {
        CKuvSipFactory factory;
        CKuvSip* sip = factory.CreateSipControl("KuvSipRoviv.dll");
        CKuvSipEvent poster(window.Handle(), 1000);
        if (sip == nullptr || sip->InitSipControl(&poster) != 1) return 1;
        RawSipPeer peer("127.0.0.2", 5060);
        std::vector<int> sockets = kuv_test::OwnUdpSockets("127.0.0.1", kSipPort);
        if (!peer.ok() || sockets.size() != 1) return 1;
        int asked = 0;
        socklen_t length = sizeof asked;
        getsockopt(sockets[0], SOL_SOCKET, SO_RCVBUF, &asked, &length);
        long rmemDefault = 0;
        std::ifstream("/proc/sys/net/core/rmem_default") >> rmemDefault;
        std::printf(
            "%d MESSAGEs a round; receive buffer as the stack asks: %d bytes, kernel "
            "default: %ld bytes\n",
            kMessages, asked, rmemDefault);
        std::printf("%-10s %5s %10s %10s %9s %9s %12s\n", "buffer", "round", "send ms", "first try",
                    "dropped", "answered", "last ms");
        // The kernel doubles what it is given: half of a granted size gives that size again.
        const int kStockRmemMax = 212992;
        const int wanted[] = {asked / 2, kStockRmemMax, static_cast<int>(rmemDefault / 2)};
        for (int round = 0; round < 3 * rounds; ++round) {
            setsockopt(sockets[0], SOL_SOCKET, SO_RCVBUF, &wanted[round % 3], sizeof(int));
            int granted = 0;
            length = sizeof granted;
            getsockopt(sockets[0], SOL_SOCKET, SO_RCVBUF, &granted, &length);
            Round r = Flood(peer, round);
            std::printf("%-10d %5d %10.2f %10d %9ld %9d %12.1f\n", granted, round / 3 + 1, r.sendMs,
                        r.firstTry, r.dropped, r.answered, r.lastMs);
            if (r.answered != kMessages) code = 2;
            // The user's side releases the messages it received before the next round.
            window.Pump();
            for (const calls_testing::Note& note : window.Take()) {
                if (note.code == KUV_IMRECEIVENOTIFY)
                    sip->DestroyKuvIM(static_cast<CKuvIM*>(note.control));
            }
            while (peer.Receive(std::chrono::milliseconds(200))) {
            }
        }
        sip->EndSipControl();
        delete sip;
    }
    window.Pump();
    win::SetProgramFolderForTesting("");
    return code;
}
