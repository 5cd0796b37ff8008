// Calls between our SIP stack and media engine and baresip, in both
// directions, inside a private network namespace of the test process (baresip
// refuses media on a loopback-only host). Our side sends a 1 kHz tone from a
// WAV file through the media engine's file devices, baresip a 600 Hz tone; each
// side's received audio must be mostly the other's tone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio_check.h"
#include "baresip_peer.h"
#include "media/nsk_engine.h"
#include "private_network.h"
#include "sdp_media.h"
#include "stack_driver.h"

namespace kuv_e2e {
namespace {

using namespace std::chrono_literals;
using siplib_test::HeaderSetBuilder;
using siplib_test::StackDriver;
using Order = std::vector<std::string>;

constexpr unsigned short kOurSipPort = 5060;
constexpr unsigned short kPeerSipPort = 5070;  // its TLS listener takes 5071
// Neither tone is a multiple of the other, so a side that recorded its own tone, or a harmonic of
// it, cannot pass for one that heard the other side.
constexpr int kOurTone = 1000;
constexpr int kPeerTone = 600;
// At the 8000 samples per second of G.711 this is about 20000 samples, well over the 8000 that
// each recording must exceed, so a late start of the audio does not fail a test.
constexpr auto kTalk = 2500ms;
constexpr int kPeerLifeSeconds = 30;

// The media engine of the process, with its file devices, for one test.
class OurMedia {
public:
    // The engine is set up through environment variables, so both are set before NskEngInitialize
    // runs. The result is kept in ready_ because a constructor cannot return it; a test must check
    // Ready() before it uses a channel.
    explicit OurMedia(const kuv::media::testing::TempDir& dir) : heard_(dir.File("heard.wav")) {
        const std::string tone = dir.File("tone.wav");
        kuv::media::testing::WriteToneWav(tone, kOurTone, 5.0);
        ::setenv("KUV_SOUND_CAPTURE_FILE", tone.c_str(), 1);
        ::setenv("KUV_SOUND_PLAY_FILE", heard_.c_str(), 1);
        ready_ = NskEngInitialize(nullptr, nullptr) == NSKENG_OK;
    }
    // The engine is shut down while its file variables are still set; removing them afterwards
    // keeps these paths from the next test in the process.
    ~OurMedia() {
        NskEngCleanup();
        ::unsetenv("KUV_SOUND_CAPTURE_FILE");
        ::unsetenv("KUV_SOUND_PLAY_FILE");
    }
    bool Ready() const { return ready_; }

    // A channel on our host; its port, or 0.
    unsigned short Prepare() {
        // Only a positive result counts as a channel. Otherwise port stays 0, which the tests take
        // as failure.
        channel_ = NskEngPrepare(-1, -1, kOurHost, 0, 0, NSKENG_ADDRESS_FAMILY_IPV4);
        unsigned short port = 0;
        if (channel_ > 0) NskEngGetLocalAddress(channel_, nullptr, 0, &port, 0);
        return port;
    }
    // Needs an earlier Prepare(), which sets channel_, and the peer's parsed description, which
    // gives the destination and payload type.
    int Start(const RemoteAudio& remote) {
        return NskEngStart(channel_, remote.payloadType, remote.address.c_str(), remote.port, 0);
    }
    int Stop() { return NskEngStop(channel_); }
    // Reads the file that the engine plays into, so the tests call it only after Stop().
    std::vector<std::int16_t> Heard() const { return kuv::media::testing::ReadWavSamples(heard_); }

private:
    std::string heard_;
    int channel_ = 0;
    bool ready_ = false;
};

// Skips without root or baresip; else enters the private network.
#define ENTER_PRIVATE_NETWORK_OR_SKIP()                                             \
    do {                                                                            \
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace"; \
        if (!BaresipPeer::Installed()) GTEST_SKIP() << "baresip is not installed";  \
        const std::string failed = EnterPrivateNetwork();                           \
        ASSERT_TRUE(failed.empty()) << failed;                                      \
    } while (0)

// The callbacks seen, without the provisional responses (baresip may or may
// not send 180 before it answers by itself).
Order WithoutProvisional(const Order& order) {
    // For example, {"prov", "accept", "connect"} becomes {"accept", "connect"}; the order of the
    // rest is kept, so the result can be compared with an exact list.
    Order out;
    std::copy_if(order.begin(), order.end(), std::back_inserter(out),
                 [](const std::string& what) { return what != "prov"; });
    return out;
}

// We are the caller here: our offer goes out with the call, baresip's answer comes back in the
// "accept" event, and our media starts only when that answer has told us where to send.
TEST(e2e_stand_ins_Call, OurCallToBaresipCarriesToneBothWays) {
    // This comes before any socket is opened, because a socket stays in the network namespace in
    // which it was made. As a macro it can skip or fail the test itself.
    ENTER_PRIVATE_NETWORK_OR_SKIP();
    // Declared first and so destroyed last: the folder outlives the engine and baresip, which both
    // work with files in it.
    kuv::media::testing::TempDir dir;
    StackDriver sip(kOurHost, kOurSipPort);
    ASSERT_TRUE(sip.ok());
    OurMedia media(dir);
    ASSERT_TRUE(media.Ready());
    BaresipPeer peer(dir.File("baresip"), kPeerHost, kPeerSipPort, kPeerTone);
    ASSERT_TRUE(peer.Start("", kPeerLifeSeconds)) << peer.Log();

    // The channel is prepared before the offer is written, since the offer must name the port on
    // which we receive.
    const unsigned short ourPort = media.Prepare();
    ASSERT_NE(ourPort, 0);
    std::string offer = AudioDescription(kOurHost, ourPort);
    ASSERT_FALSE(offer.empty());
    HeaderSetBuilder id;
    id.withFromTo("sip:a@" + std::string(kOurHost), peer.Uri());
    unsigned long call = 0;
    ASSERT_EQ(SipCreateCall(&call, SIP_SESSION_CALL, &id.set), 0);
    // The body points into offer and does not own the text, so offer must stay alive and unchanged
    // while the call is placed.
    _SSipContent body{const_cast<char*>("application/sdp"), offer.size(), offer.data()};
    ASSERT_EQ(SipPlaceCall(call, nullptr, peer.Uri().c_str(), nullptr, &body), 0);

    const auto accept = sip.waitFor("accept", 1, 10s);
    ASSERT_NE(accept, nullptr) << peer.Log();
    EXPECT_EQ(accept->status, 200u);
    // Without an address there is nowhere to send, so that check ends the test, while a different
    // address or payload type is only recorded as a failure.
    const RemoteAudio remote = ParseRemoteAudio(accept->body);
    ASSERT_FALSE(remote.address.empty()) << accept->body;
    EXPECT_EQ(remote.address, kPeerHost);
    EXPECT_EQ(remote.payloadType, NSKENG_PT_PCMU);
    // The session handle arrives with the "accept" event; the acknowledgement and the later
    // hang-up both need it. "connect" is expected only after this step.
    ASSERT_EQ(SipAckCall(call, accept->hSession, nullptr, nullptr), 0);
    const auto connect = sip.waitFor("connect", 1, 5s);
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->result, 0);

    ASSERT_EQ(media.Start(remote), NSKENG_OK);
    std::this_thread::sleep_for(kTalk);
    ASSERT_EQ(media.Stop(), NSKENG_OK);
    ASSERT_EQ(SipHangupCall(call, accept->hSession, nullptr, nullptr, nullptr), 0);
    const auto end = sip.waitFor("disconnect", 1, 10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->result, SIP_END_NORMAL);
    // The session ended with our BYE; baresip's answer still comes.
    ASSERT_NE(sip.waitFor("respond-bye", 1, 10s), nullptr);
    // Compares the complete history, so an additional or repeated callback fails the test as well
    // as a missing one.
    EXPECT_EQ(WithoutProvisional(sip.order()),
              (Order{"accept", "connect", "disconnect", "respond-bye"}));
    EXPECT_EQ(SipDeleteCall(call), 0);
    // baresip is stopped before its recording is read below.
    peer.Stop();

    const auto ourHeard = media.Heard();
    EXPECT_GT(ourHeard.size(), 8000u);
    // More than half of what we recorded must be the 600 Hz tone, which leaves room for silence or
    // noise at the edges of the call.
    EXPECT_GT(kuv::media::testing::ToneShare(ourHeard, kPeerTone), 0.5)
        << "baresip's tone reaches our engine";
    const auto peerHeard = peer.Heard();
    EXPECT_GT(peerHeard.size(), 8000u) << peer.Log();
    EXPECT_GT(kuv::media::testing::ToneShare(peerHeard, kOurTone), 0.5)
        << "our tone reaches baresip";
}

// The roles are reversed: baresip's offer arrives with the "incoming" event, so the destination is
// known before we answer, and our own description travels in the 200 response.
TEST(e2e_stand_ins_Call, BaresipCallingUsCarriesToneBothWays) {
    ENTER_PRIVATE_NETWORK_OR_SKIP();
    kuv::media::testing::TempDir dir;
    StackDriver sip(kOurHost, kOurSipPort);
    ASSERT_TRUE(sip.ok());
    OurMedia media(dir);
    ASSERT_TRUE(media.Ready());
    BaresipPeer peer(dir.File("baresip"), kPeerHost, kPeerSipPort, kPeerTone);
    // baresip gets this address to call, with our port written out.
    const std::string ourUri = "sip:a@" + std::string(kOurHost) + ":" + std::to_string(kOurSipPort);
    ASSERT_TRUE(peer.Start(ourUri, kPeerLifeSeconds)) << peer.Log();

    const auto incoming = sip.waitFor("incoming", 1, 10s);
    ASSERT_NE(incoming, nullptr) << peer.Log();
    EXPECT_NE(incoming->fromUri.find("sip:b@"), std::string::npos) << incoming->fromUri;
    const RemoteAudio remote = ParseRemoteAudio(incoming->body);
    ASSERT_FALSE(remote.address.empty()) << incoming->body;
    EXPECT_EQ(remote.payloadType, NSKENG_PT_PCMU);
    // As in the other direction, the port must exist before the description that names it; here
    // that is the answer.
    const unsigned short ourPort = media.Prepare();
    ASSERT_NE(ourPort, 0);
    ASSERT_EQ(SipProvCall(incoming->hSip, incoming->hSession, 180, "Ringing", nullptr, nullptr), 0);
    std::string answer = AudioDescription(kOurHost, ourPort);
    ASSERT_FALSE(answer.empty());
    _SSipContent body{const_cast<char*>("application/sdp"), answer.size(), answer.data()};
    ASSERT_EQ(SipAcceptCall(incoming->hSip, incoming->hSession, 200, "OK", nullptr, &body), 0);
    // Both descriptions are settled once the 200 is sent, so media can start without waiting for
    // "connect".
    ASSERT_EQ(media.Start(remote), NSKENG_OK);
    const auto connect = sip.waitFor("connect", 1, 5s);
    ASSERT_NE(connect, nullptr) << peer.Log();
    EXPECT_EQ(connect->result, 0);

    std::this_thread::sleep_for(kTalk);
    ASSERT_EQ(media.Stop(), NSKENG_OK);
    ASSERT_EQ(SipHangupCall(incoming->hSip, incoming->hSession, nullptr, nullptr, nullptr), 0);
    const auto end = sip.waitFor("disconnect", 1, 10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->result, SIP_END_NORMAL);
    ASSERT_NE(sip.waitFor("respond-bye", 1, 10s), nullptr);
    // No filter is needed: we send the provisional response ourselves, and the called side sees
    // "ack" where the caller saw "accept".
    EXPECT_EQ(sip.order(), (Order{"incoming", "ack", "connect", "disconnect", "respond-bye"}));
    // The call handle came with the "incoming" event, not from SipCreateCall, but the test still
    // has to delete it.
    EXPECT_EQ(SipDeleteCall(incoming->hSip), 0);
    peer.Stop();

    const auto ourHeard = media.Heard();
    EXPECT_GT(ourHeard.size(), 8000u);
    EXPECT_GT(kuv::media::testing::ToneShare(ourHeard, kPeerTone), 0.5)
        << "baresip's tone reaches our engine";
    const auto peerHeard = peer.Heard();
    EXPECT_GT(peerHeard.size(), 8000u) << peer.Log();
    EXPECT_GT(kuv::media::testing::ToneShare(peerHeard, kOurTone), 0.5)
        << "our tone reaches baresip";
}

}  // namespace
}  // namespace kuv_e2e
