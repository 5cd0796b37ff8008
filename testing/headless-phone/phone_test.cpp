// The headless phone (call state controller and, through it, the SIP control plug-in, the
// stack and the media engine with file sound devices) against Kamailio as registrar and proxy
// and baresip as the far end, all inside the test's own network namespace. Each step checks
// the state ids and the KUVUI_* records the controller posts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio_check.h"
#include "headless_phone.h"
#include "phone_network.h"
#include "private_network.h"
#include "raw_sip_peer.h"
#include "state-controller/kuv_ui_notify.h"
#include "testing/peer_process.h"

namespace headless_phone {
namespace {

using namespace std::chrono_literals;

constexpr int kOurTone = 1000;
constexpr int kBobTone = 600;
constexpr auto kStep = 10s;

// Line states.
constexpr int kInitializing = 1, kWaiting = 2, kCalling = 3, kReceiving = 4, kConnected = 5,
              kWaitingWithHolding = 6, kHolding = 7, kCallingWithHolding = 10,
              kConnectedWithHolding = 11;

class phone_Headless : public testing::Test {
protected:
    void SetUp() override {
        std::string missing = MissingPrerequisite();
        if (!missing.empty()) GTEST_SKIP() << missing;
        std::string failed = network_.Start(extraConfig_);
        ASSERT_TRUE(failed.empty()) << failed;
        tone_ = network_.Folder() + "/tone.wav";
        heard_ = network_.Folder() + "/heard.wav";
        kuv::media::testing::WriteToneWav(tone_, kOurTone, 30.0);
        setenv("KUV_SOUND_CAPTURE_FILE", tone_.c_str(), 1);
        setenv("KUV_SOUND_PLAY_FILE", heard_.c_str(), 1);
        std::string why;
        bob_ = network_.StartBaresip("bob", "builder", 5070, kBobTone, &why);
        ASSERT_TRUE(bob_.peer) << why;
        phone_ = std::make_unique<HeadlessPhone>(network_.ProgramFolder(), "KuvSipRoviv.dll");
        ASSERT_TRUE(phone_->Ready());
        LogOn();
    }

    void TearDown() override {
        phone_.reset();
        bob_ = {};
        unsetenv("KUV_SOUND_CAPTURE_FILE");
        unsetenv("KUV_SOUND_PLAY_FILE");
    }

    void LogOn() {
        ASSERT_TRUE(phone_->Do(
            [](IKuvMethod& m) { return m.Init(kAliceUri, "Alice", "wonderland", "alice"); }));
        ASSERT_TRUE(phone_->WaitState(kInitializing, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_REGISTERD, 1, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
    }

    // An outgoing call to bob, answered by baresip.
    void CallBob() {
        ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Call(kBobUri, "Bob", 3); }));
        ASSERT_TRUE(phone_->WaitState(kCalling, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_ANSWERD, 1, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitState(kConnected, kStep)) << Transcript();
        ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    }

    // This side hangs up; the line is back to waiting and baresip saw the end.
    void HangUp() {
        ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Disconnect(); }));
        ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_DISCONNECTED, 1, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
        ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    }

    // What each side heard must be mostly the other side's tone.
    void ExpectToneBothWays() {
        std::vector<std::int16_t> ours;
        for (int i = 0; i < 50 && ours.size() < 8000; ++i) {
            ours = kuv::media::testing::ReadWavSamples(heard_);
            if (ours.size() < 8000) std::this_thread::sleep_for(100ms);
        }
        std::vector<std::int16_t> bobs = bob_.peer->Heard();
        ASSERT_GT(ours.size(), 8000u) << "the phone heard nothing";
        ASSERT_GT(bobs.size(), 8000u) << "baresip heard nothing";
        EXPECT_GT(kuv::media::testing::ToneShare(ours, kBobTone), 0.5);
        EXPECT_GT(kuv::media::testing::ToneShare(bobs, kOurTone), 0.5);
    }

    // Holds the connected call and resumes it, with the records and states of each step.
    void HoldAndResume() {
        ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Hold(); }));
        ASSERT_TRUE(phone_->WaitState(kWaitingWithHolding, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_HOLDED, 1, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitState(kHolding, kStep)) << Transcript();
        ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Unhold(); }));
        ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_UNHOLDED, 1, kStep)) << Transcript();
        ASSERT_TRUE(phone_->WaitState(kConnected, kStep)) << Transcript();
    }

    std::string Transcript() {
        return "records:\n" + phone_->Transcript() + "baresip events:\n" +
               (bob_.control ? bob_.control->Transcript() : std::string());
    }

    std::string extraConfig_;
    PhoneNetwork network_;
    PhoneNetwork::Baresip bob_;
    std::unique_ptr<HeadlessPhone> phone_;
    std::string tone_;
    std::string heard_;
};

TEST_F(phone_Headless, RegistersAndLogsOff) {
    ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Isloggedin(); }));
    ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.DeleteUser(); }));
    ASSERT_TRUE(phone_->WaitState(kInitializing, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_UNREGISTERD, 1, kStep)) << Transcript();
    // The registrar no longer knows alice: a call to her is not found.
    ASSERT_TRUE(bob_.control->Command("dial", kAliceUri));
    kuv_e2e::BaresipEvent closed;
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep, &closed)) << Transcript();
    EXPECT_NE(closed.param.find("404"), std::string::npos) << closed.param;
    EXPECT_EQ(phone_->State(), kInitializing);
}

TEST_F(phone_Headless, OutgoingCallCarriesToneBothWays) {
    CallBob();
    std::this_thread::sleep_for(2500ms);
    HangUp();
    ExpectToneBothWays();
}

TEST_F(phone_Headless, IncomingCallFromBaresipIsAnswered) {
    ASSERT_TRUE(bob_.control->Command("dial", kAliceUri));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_RECEIVED, -1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kReceiving, kStep)) << Transcript();
    ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Answer(); }));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_ANSWERD, 1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kConnected, kStep)) << Transcript();
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    std::this_thread::sleep_for(2500ms);
    // baresip hangs up this time.
    ASSERT_TRUE(bob_.control->Command("hangup"));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_DISCONNECTED, 1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    ExpectToneBothWays();
}

// The default hold offers the address 0.0.0.0; baresip takes the hold and the resume.
TEST_F(phone_Headless, HoldAndResumeAreSeenByBaresip) {
    CallBob();
    HoldAndResume();
    HangUp();
    // baresip's trace: the re-INVITE with 0.0.0.0 answered 200, then one with our address.
    std::string log = bob_.peer->Log();
    std::size_t hold = log.find("c=IN IP4 0.0.0.0");
    ASSERT_NE(hold, std::string::npos) << log;
    std::size_t answer = log.find("SIP/2.0 200 OK", hold);
    ASSERT_NE(answer, std::string::npos) << log;
    EXPECT_NE(log.find("c=IN IP4 127.0.0.1", answer), std::string::npos) << log;
}

class phone_HeadlessSendonlyHold : public phone_Headless {
protected:
    phone_HeadlessSendonlyHold() { extraConfig_ = "hold=2\n"; }
};

// With hold=2 the hold offers a=sendonly: baresip answers recvonly, and sendrecv after the
// resume.
TEST_F(phone_HeadlessSendonlyHold, HoldAndResumeAreSeenByBaresip) {
    CallBob();
    HoldAndResume();
    HangUp();
    std::string log = bob_.peer->Log();
    std::size_t hold = log.find("a=sendonly");
    ASSERT_NE(hold, std::string::npos) << log;
    std::size_t answer = log.find("a=recvonly", hold);
    ASSERT_NE(answer, std::string::npos) << log;
    EXPECT_NE(log.find("a=sendrecv", answer), std::string::npos) << log;
}

TEST_F(phone_Headless, DtmfDigitsReachBaresip) {
    CallBob();
    const std::string digits = "159#";
    for (char digit : {1, 5, 9, 11}) {
        ASSERT_TRUE(phone_->Do([digit](IKuvMethod& m) { return m.SendDTMF(digit); }));
        std::this_thread::sleep_for(400ms);
    }
    for (int i = 0; i < 30 && bob_.control->Params("CALL_DTMF_START").size() < digits.size(); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    std::string received;
    for (const std::string& key : bob_.control->Params("CALL_DTMF_START")) received += key;
    EXPECT_EQ(received, digits) << Transcript();
    HangUp();
}

TEST_F(phone_Headless, TextMessagesBothWaysThroughKamailio) {
    ASSERT_TRUE(phone_->Do(
        [](IKuvMethod& m) { return m.SendIM(kBobUri, "Bob", "hello bob, from the phone"); }));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_IM_SENDED, 1, kStep)) << Transcript();
    bool shown = false;
    for (int i = 0; i < 50 && !shown; ++i) {
        shown = bob_.peer->Log().find("hello bob, from the phone") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << bob_.peer->Log();
    ASSERT_TRUE(bob_.control->Command("contact_next"));
    ASSERT_TRUE(bob_.control->Command("message", "hello alice, from baresip"));
    Seen received;
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_IM_RECEIVED, -1, kStep, &received)) << Transcript();
    EXPECT_EQ(received.text, "hello alice, from baresip");
    EXPECT_EQ(phone_->State(), kWaiting);
}

// baresip vanishes during the call: killed, with a silent socket of the test in its place, so
// our BYE gets no answer at all (not even an ICMP error). One hang-up returns the line to
// waiting while the BYE is still being repeated to the silent address.
TEST_F(phone_Headless, HangUpAfterThePeerVanishedReturnsTheLineAtOnce) {
    CallBob();
    bob_.peer->Kill();
    adaptor_testing::RawSipPeer silent(kuv_e2e::kPeerHost, 5070);
    ASSERT_TRUE(silent.ok());
    ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Disconnect(); }));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_DISCONNECTED, 1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
    // What reached the silent address until now is set aside: a BYE that still comes is
    // one repeated after the line was back.
    EXPECT_TRUE(silent.ReceivesAnotherRequest("BYE", 8s))
        << "the BYE goes on unanswered" << Transcript();
    EXPECT_EQ(phone_->State(), kWaiting);
}

// Registrations granted for 4 s, and the first pause before registering again after a loss
// of half a second.
class phone_HeadlessShortRegistration : public phone_Headless {
protected:
    phone_HeadlessShortRegistration() {
        extraConfig_ = "SndExpires=4\n";
        setenv("KUV_REGISTER_RETRY_MS", "500", 1);
    }
    ~phone_HeadlessShortRegistration() override { unsetenv("KUV_REGISTER_RETRY_MS"); }
};

// Kamailio stops during the session: the line shows that it registers (state 1, and no
// record of a failed log-on, which would end the SIP control); once Kamailio is back the
// plug-in registers by itself, the line waits again and bob's call reaches it.
TEST_F(phone_HeadlessShortRegistration, LostRegistrationIsShownAndRegainedByItself) {
    network_.StopKamailio();
    ASSERT_TRUE(phone_->WaitState(kInitializing, kStep)) << Transcript();
    std::this_thread::sleep_for(3s);  // attempts that fail meanwhile are not reported
    EXPECT_EQ(phone_->State(), kInitializing);
    const std::string failed = network_.StartKamailio();
    ASSERT_TRUE(failed.empty()) << failed;
    Seen registered;
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_REGISTERD, -1, kStep, &registered)) << Transcript();
    EXPECT_EQ(registered.result, 1) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
    ASSERT_TRUE(bob_.control->Command("dial", kAliceUri));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_RECEIVED, -1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kReceiving, kStep)) << Transcript();
    ASSERT_TRUE(bob_.control->Command("hangup"));
    ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
}

// An attended transfer made by the phone with sipp peers reached through Kamailio: the call
// to the transferee is held, a consultation call to the target placed and answered, then
// Transfer holds it and refers the transferee to the target with Replaces; the target leaves
// the consultation call when it is replaced, and the line is free again.
TEST_F(phone_Headless, AttendedTransferOfTheHeldCall) {
    auto sipp = [this](const char* scenario, const char* ip) {
        std::string log = network_.Folder() + "/" + ip + "-messages.log";
        auto peer = std::make_unique<kuv_test::PeerProcess>(
            std::vector<std::string>{
                "/usr/bin/sipp", "-sf", std::string(PHONE_SCENARIOS) + "/" + scenario, "-i", ip,
                "-p", "5060", "-m", "1", "-timeout", "30s", "-trace_msg", "-message_file", log},
            network_.Folder() + "/" + ip + "-sipp.log");
        EXPECT_TRUE(kuv_test::WaitForUdp(ip, 5060, 5s));
        return peer;
    };
    auto messages = [this](const char* ip) {
        return kuv_test::ReadFile(network_.Folder() + "/" + ip + "-messages.log");
    };
    auto transferee = sipp("uas_transferee.xml", "127.0.0.3");
    auto target = sipp("uas_transfer_target.xml", "127.0.0.4");

    ASSERT_TRUE(phone_->Do(
        [](IKuvMethod& m) { return m.Call("sip:transferee@127.0.0.3:5060", "Transferee", 3); }));
    ASSERT_TRUE(phone_->WaitState(kCalling, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_ANSWERD, 1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kConnected, kStep)) << Transcript();
    ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Hold(); }));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_HOLDED, 1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kHolding, kStep)) << Transcript();
    ASSERT_TRUE(
        phone_->Do([](IKuvMethod& m) { return m.Call("sip:target@127.0.0.4:5060", "Target", 3); }));
    ASSERT_TRUE(phone_->WaitState(kCallingWithHolding, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_ANSWERD, 1, kStep)) << Transcript();
    ASSERT_TRUE(phone_->WaitState(kConnectedWithHolding, kStep)) << Transcript();
    ASSERT_TRUE(phone_->Do([](IKuvMethod& m) { return m.Transfer(); }));
    ASSERT_TRUE(phone_->WaitFor(KUVUI_CODE_TRANSFERD, 1, kStep))
        << Transcript() << messages("127.0.0.3") << messages("127.0.0.4");
    ASSERT_TRUE(phone_->WaitState(kWaiting, kStep)) << Transcript();
    EXPECT_EQ(target->Wait(10s), 0) << messages("127.0.0.4");
    EXPECT_EQ(transferee->Wait(10s), 0) << messages("127.0.0.3");
    // The REFER named the target's dialog, the target's tag as the to-tag.
    std::string referred = messages("127.0.0.3");
    EXPECT_NE(referred.find("<sip:target@127.0.0.4:5060?Replaces="), std::string::npos) << referred;
    EXPECT_NE(referred.find("%3Bto-tag%3Dtarget%3B"), std::string::npos) << referred;
}

}  // namespace
}  // namespace headless_phone
