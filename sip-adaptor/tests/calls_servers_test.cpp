// The plug-in against what real servers and peers do: a provider's Kamailio whose digest realm
// is unlike the user's domain, offers and answers of every shape, requests that no dialog or
// scheme allows, and a crowd of idle TCP connections. Everything runs in the test's own
// network namespace; the peers are sipp, Kamailio and sockets of the test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "calls_sipp_fixture.h"
#include "sip_wire.h"

namespace {

using calls_testing::CallsSipp;
using calls_testing::kPeerIp;
using calls_testing::kSecondPeerIp;
using calls_testing::kUs;
using calls_testing::Note;
using calls_testing::Ours;
using kuv_test::PeerProcess;
using kuv_test::ReadFile;
using kuv_test::WaitForUdp;
using namespace std::chrono_literals;

// ---- a provider whose realm is not the user's domain -------------------------------------

constexpr const char* kCarrierIp = "127.0.0.4";
constexpr unsigned short kCarrierPort = 5070;  // configured servers are reached at SIPPort

class CallsCarrier : public CallsSipp {
protected:
    CallsCarrier()
        : CallsSipp(std::string("SIPPort=5070\nRTPPort=4002\ntransport=2\nT1Timer=100\n") +
                        "SIPRegServer=" + kCarrierIp + "\nSIPProxyServer=" + kCarrierIp + "\n",
                    std::string("sip:alice@") + kCarrierIp) {}

    void StartServers() override {
        kamailio_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{
                "/usr/sbin/kamailio", "-DD", "-E", "-f", KAMAILIO_CARRIER_CONFIG, "-l",
                std::string("udp:") + kCarrierIp + ":" + std::to_string(kCarrierPort), "-Y",
                peers_.path(), "-P", peers_.path() + "/kamailio.pid", "-m", "16", "-M", "4", "-w",
                peers_.path()},
            peers_.path() + "/kamailio.log");
        ASSERT_TRUE(WaitForUdp(kCarrierIp, kCarrierPort, 5s)) << KamailioLog();
    }

    std::string KamailioLog() { return ReadFile(peers_.path() + "/kamailio.log"); }

    std::unique_ptr<PeerProcess> kamailio_;
};

TEST_F(CallsCarrier, RegistersCallsAndSendsAMessageWithTheProvidersRealm) {
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1)) << KamailioLog();

    // The call goes through the proxy, which challenges it with its realm and passes it on.
    {
        auto peer = Sipp(Ours("uas_answer_static.xml"), kPeerIp);
        CKuvCall* call = Dial("sip:bob@carrier.test");
        ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << KamailioLog() << Messages(kPeerIp);
        EXPECT_EQ(call->CallEnd(), 1);
        EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
        EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
    }
    auto peer = Sipp(Ours("uas_message.xml"), kPeerIp);
    CKuvIM* im = sip_->CreateKuvIM();
    ASSERT_NE(im, nullptr);
    ims_.push_back(im);
    ASSERT_EQ(im->SendIM(user_.c_str(), "Alice", "sip:bob@carrier.test", "Bob", "hello there"), 1);
    ASSERT_TRUE(WaitFor(KUV_IMSENDNOTIFY, 1)) << KamailioLog() << Messages(kPeerIp);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

TEST_F(CallsCarrier, PeerReachedDirectlyGetsNoCredentials) {
    ASSERT_TRUE(WaitFor(KUV_REGISTERNOTIFY, 1)) << KamailioLog();
    auto peer = Sipp(Ours("uas_challenge_only.xml"), kSecondPeerIp);
    Dial("sip:bob@127.0.0.3:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 0)) << Messages(kSecondPeerIp);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kSecondPeerIp);
    std::string messages = Messages(kSecondPeerIp);
    EXPECT_EQ(messages.find("CSeq: 2 INVITE"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("Authorization:"), std::string::npos) << messages;
}

// ---- offers and answers ---------------------------------------------------------------------

class CallsSessionVersion : public CallsSipp {
protected:
    CallsSessionVersion()
        : CallsSipp(std::string(calls_testing::kConfig) + "SessionVersion=12\n") {}
};

// sipp checks that the offer starts with "v=0".
TEST_F(CallsSessionVersion, OfferStaysValidSdp) {
    auto peer = Sipp(Ours("uas_answer_static.xml"), kPeerIp);
    CKuvCall* call = Dial("sip:bob@127.0.0.2:5060");
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    ASSERT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
    EXPECT_EQ(Messages(kPeerIp).find("Session-Expires"), std::string::npos) << "no session timer";
    EXPECT_EQ(Messages(kPeerIp).find("Min-SE"), std::string::npos);
}

// The peer's INVITE has no offer: the 200 carries ours, the ACK the answer, and the media
// goes where the answer says.
TEST_F(CallsSipp, InviteWithoutOfferIsAnsweredWithOursAndTheAckAnswers) {
    constexpr unsigned short kAnswerPort = 6010;
    sip_wire::UdpSocket media(kPeerIp, kAnswerPort);
    ASSERT_TRUE(media.ok());
    auto peer = Sipp(Ours("uac_invite_no_offer.xml"), kPeerIp, kUs,
                     {"answer_port", std::to_string(kAnswerPort)});
    Note offered;
    ASSERT_TRUE(WaitFor(KUV_CALLNOTIFY, 0, &offered)) << Messages(kPeerIp);
    auto* call = static_cast<CKuvCall*>(offered.control);
    calls_.push_back(call);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    // RTP version 2 with the payload type of the answer (PCMA).
    std::string packet = media.Receive(3000);
    ASSERT_GE(packet.size(), 12u) << "no media at the answer's port";
    EXPECT_EQ(static_cast<unsigned char>(packet[0]) >> 6, 2);
    EXPECT_EQ(static_cast<unsigned char>(packet[1]) & 0x7f, 8);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1));
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

class CallsBadAnswerPort : public CallsSipp, public testing::WithParamInterface<const char*> {};

// An answer whose port is out of range, signed or not a number cannot be used: the call ends
// as a failed answer (ACK, then BYE), and no media goes to another port.
TEST_P(CallsBadAnswerPort, EndsTheCall) {
    auto peer = Sipp(Ours("uas_answer_port.xml"), kPeerIp, "", {"answer_port", GetParam()});
    Dial("sip:bob@127.0.0.2:5060");
    Note end;
    ASSERT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 0, &end)) << Messages(kPeerIp);
    EXPECT_EQ(end.result, 5);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

INSTANTIATE_TEST_SUITE_P(Ports, CallsBadAnswerPort, testing::Values("65540", "-4", "x7"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string("Case") + std::to_string(info.index);
                         });

TEST_F(CallsSipp, ReferWithTwoTargetsIsRefused) {
    auto peer = Sipp(Ours("uac_refer_two_targets.xml"), kPeerIp, kUs);
    Note offered;
    ASSERT_TRUE(WaitFor(KUV_CALLNOTIFY, 0, &offered)) << Messages(kPeerIp);
    auto* call = static_cast<CKuvCall*>(offered.control);
    calls_.push_back(call);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    ASSERT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(peer->Wait(10s), 0) << Messages(kPeerIp);
}

// ---- requests and offers that nothing allows ------------------------------------------------

struct RefusalCase {
    const char* name;
    const char* request;  // its text, with $ for the sender's address
    const char* status;   // the final status line's start
    const char* header;   // a header line the answer must hold, or empty
};

// clang-format off
const RefusalCase kRefusals[] = {
    {"MessageToATelUri",
     "MESSAGE tel:+15550100 SIP/2.0\r\n" SIP_WIRE_COMMON("MESSAGE")
     "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi",
     "SIP/2.0 416", ""},
    {"CancelWithoutTransaction",
     "CANCEL sip:alice@127.0.0.1:5070 SIP/2.0\r\n" SIP_WIRE_COMMON("CANCEL")
     "Content-Length: 0\r\n\r\n",
     "SIP/2.0 481", ""},
    {"OfferedPortAbove65535", SIP_WIRE_INVITE("Content-Type: application/sdp\r\n", "65540"),
     "SIP/2.0 488", ""},
    {"OfferedPortNegative", SIP_WIRE_INVITE("Content-Type: application/sdp\r\n", "-4"),
     "SIP/2.0 488", ""},
    {"OfferedPortNotANumber", SIP_WIRE_INVITE("Content-Type: application/sdp\r\n", "x7"),
     "SIP/2.0 488", ""},
    {"RequireOfAnUnknownExtension",
     SIP_WIRE_INVITE("Content-Type: application/sdp\r\nRequire: replaces, 100rel\r\n", "6004"),
     "SIP/2.0 420", "Unsupported: 100rel"},
};
// clang-format on

class CallsRefusals : public CallsSipp, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CallsRefusals, AnsweredAsStatedAndThePhoneGoesOn) {
    const RefusalCase& c = GetParam();
    sip_wire::UdpSocket peer(kPeerIp, 5062);
    ASSERT_TRUE(peer.ok());
    std::string answer = peer.Request(sip_wire::Fill(c.request, "127.0.0.2:5062"), "127.0.0.1",
                                      5070, 5000, [this] { window_.Pump(); });
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
    if (c.header[0] != '\0') {
        EXPECT_NE(answer.find(std::string("\r\n") + c.header + "\r\n"), std::string::npos)
            << answer;
    }
    // Still alive: an OPTIONS is answered.
    std::string options =
        peer.Request(sip_wire::Fill("OPTIONS sip:alice@127.0.0.1:5070 SIP/2.0\r\n" SIP_WIRE_COMMON(
                                        "OPTIONS") "Content-Length: 0\r\n\r\n",
                                    "127.0.0.2:5062"),
                     "127.0.0.1", 5070, 5000, [this] { window_.Pump(); });
    EXPECT_EQ(options.rfind("SIP/2.0 200", 0), 0u) << options;
}

INSTANTIATE_TEST_SUITE_P(Table, CallsRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- idle TCP connections ----------------------------------------------------------------

// The file limit of this process while a test runs, put back afterwards.
class FileLimit {
public:
    explicit FileLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

// With 400 files left to the process, 1100 connections are opened at the SIP TCP port by
// another process and left idle: the phone keeps its connections under its cap (the oldest
// closed first), spends next to no CPU, and still answers a call over UDP and a request on a
// new TCP connection.
class CallsIdleConnections : public CallsSipp {
protected:
    void StartServers() override {
        fileLimit_ = sip_wire::OpenFiles() + kFreeFiles;
        limit_ = std::make_unique<FileLimit>(fileLimit_);
    }
    std::size_t fileLimit_ = 0;
    static constexpr std::size_t kFreeFiles = 400;
    std::unique_ptr<FileLimit> limit_;
};

TEST_F(CallsIdleConnections, CrowdOfIdleConnectionsIsBounded) {
    ASSERT_TRUE(limit_->ok());
    sip_wire::ConnectionCrowd crowd(kSecondPeerIp, "127.0.0.1", 5070, 1100);
    ASSERT_TRUE(crowd.started());
    ASSERT_TRUE(crowd.WaitOpened(20000)) << "the crowd could not open its connections";
    // Let the phone work through them: it accepts, closes the oldest above its cap, and
    // accepts again until the listen queue is empty.
    for (int i = 0; i < 160; ++i) {
        window_.Pump();
        usleep(50000);
    }
    // Connections still being retried by the crowd's kernel come in bursts between two
    // trims: the fewest files seen while measuring is what the phone keeps.
    std::size_t files = sip_wire::OpenFiles();
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) {
        window_.Pump();
        usleep(50000);
        files = std::min(files, sip_wire::OpenFiles());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double cpu = static_cast<double>(after.tv_sec - before.tv_sec) +
                 static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
    std::printf("idle crowd: %zu files open, %.3f s CPU in %.3f s\n", files, cpu, wall);
    EXPECT_LT(files + 50, fileLimit_) << "connections are kept well under the file limit";
    // A spinning stack thread would take the whole wall time.
    EXPECT_LT(cpu, wall / 2) << "CPU while the connections stay idle";

    sip_wire::TcpClient fresh("127.0.0.3", "127.0.0.1", 5070);
    std::string options = fresh.Request(
        sip_wire::Fill(
            "OPTIONS sip:alice@127.0.0.1:5070;transport=tcp SIP/2.0\r\n" SIP_WIRE_COMMON_TCP(
                "OPTIONS") "Content-Length: 0\r\n\r\n",
            fresh.LocalAddress()),
        10000, [this] { window_.Pump(); });
    EXPECT_EQ(options.rfind("SIP/2.0 200", 0), 0u) << "a new TCP connection is served: " << options;

    auto caller = Sipp(Ours("uac_invite_no_offer.xml"), kPeerIp, kUs, {"answer_port", "6012"});
    Note offered;
    ASSERT_TRUE(WaitFor(KUV_CALLNOTIFY, 0, &offered)) << Messages(kPeerIp);
    auto* call = static_cast<CKuvCall*>(offered.control);
    calls_.push_back(call);
    ASSERT_EQ(call->CallAnswer(1, 3), 1);
    EXPECT_TRUE(WaitFor(KUV_ANSWERNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(call->CallEnd(), 1);
    EXPECT_TRUE(WaitFor(KUV_CALLENDNOTIFY, 1)) << Messages(kPeerIp);
    EXPECT_EQ(caller->Wait(10s), 0) << Messages(kPeerIp);
}

// A connection nobody uses is closed by the phone after the idle time (60 s in production,
// 500 ms here).
class CallsIdleTimeOut : public CallsSipp {
protected:
    void StartServers() override { setenv("KUV_SIP_TCP_IDLE_MS", "500", 1); }
    void TearDown() override {
        CallsSipp::TearDown();
        unsetenv("KUV_SIP_TCP_IDLE_MS");
    }
};

TEST_F(CallsIdleTimeOut, UnusedConnectionsAreClosed) {
    // One that never says a word, one that sent a request.
    sip_wire::TcpClient silent("127.0.0.3", "127.0.0.1", 5070);
    sip_wire::TcpClient used("127.0.0.3", "127.0.0.1", 5070);
    ASSERT_FALSE(silent.LocalAddress().empty());
    std::string options = used.Request(
        sip_wire::Fill(
            "OPTIONS sip:alice@127.0.0.1:5070;transport=tcp SIP/2.0\r\n" SIP_WIRE_COMMON_TCP(
                "OPTIONS") "Content-Length: 0\r\n\r\n",
            used.LocalAddress()),
        5000, [this] { window_.Pump(); });
    EXPECT_EQ(options.rfind("SIP/2.0 200", 0), 0u) << options;
    EXPECT_TRUE(silent.WaitClosed(5000, [this] { window_.Pump(); })) << "silent one still open";
    EXPECT_TRUE(used.WaitClosed(5000, [this] { window_.Pump(); })) << "used one still open";
}

}  // namespace
