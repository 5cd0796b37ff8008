// The call screens end to end: the client under a private Xvfb against
// Kamailio and baresip (bob), all inside a network namespace the test makes.
// A call to bob shows the calling and then the in-call dialog, which hangs up;
// bob's calls ring in the incoming-call dialog, which answers and rejects; a
// call that bob gives up leaves the missed-call notice; a call to nobody is
// refused; the History page then lists the calls and their marker files
// lie under History/alice/. An attended transfer with sipp as transferee and
// target, and a busy baresip, with the calling, hold and busy tones found in
// what the client played.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "alice_and_bob.h"
#include "audio_check.h"
#include "phone_network.h"
#include "private_network.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
constexpr auto kStep = 20s;

// Samples written so far into a 16-bit mono WAV file.
std::size_t SamplesIn(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_size < 44) return 0;
    return static_cast<std::size_t>(info.st_size - 44) / 2;
}

// The root mean square of the second of samples that ends at `end`.
double Loudness(const std::vector<std::int16_t>& samples, std::size_t end) {
    if (end > samples.size() || end < 8000) return -1;
    double sum = 0;
    for (std::size_t i = end - 8000; i < end; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / 8000);
}

// A sipp peer at `ip` (inside the test's namespace) running one of the test's scenarios once;
// its messages are written to <folder>/<ip>-messages.log.
std::unique_ptr<kuv_test::PeerProcess> StartSipp(const std::string& folder, const char* scenario,
                                                 const char* ip) {
    auto peer = std::make_unique<kuv_test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/sipp", "-sf",
                                 std::string(KUV_CALL_SCENARIOS) + "/" + scenario, "-i", ip, "-ci",
                                 ip, "-p", "5060", "-m", "1", "-timeout", "90s", "-trace_msg",
                                 "-message_file", folder + "/" + ip + "-messages.log"},
        folder + "/" + ip + "-sipp.log");
    EXPECT_TRUE(kuv_test::WaitForUdp(ip, 5060, 5s)) << ip;
    return peer;
}

// The value of a header of the first message in a sipp message log whose start
// line begins with `startLine`; empty when there is none.
std::string HeaderOf(const std::string& messages, const std::string& startLine,
                     const std::string& header) {
    const std::size_t start = messages.find(startLine);
    if (start == std::string::npos) return {};
    const std::size_t at = messages.find("\n" + header + ":", start);
    if (at == std::string::npos) return {};
    const std::size_t from = messages.find_first_not_of(' ', at + header.size() + 2);
    return messages.substr(from, messages.find_first_of("\r\n", from) - from);
}

// The text with its %XX escapes decoded.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The cadence of 8 kHz samples: one character for each tenth of a second,
// "#" where it sounds (a root mean square over 300), "." where it is quiet.
std::string Cadence(const std::vector<std::int16_t>& samples) {
    std::string cadence;
    for (std::size_t end = 800; end <= samples.size(); end += 800) {
        double sum = 0;
        for (std::size_t i = end - 800; i < end; ++i) sum += double(samples[i]) * samples[i];
        cadence += std::sqrt(sum / 800) > 300 ? '#' : '.';
    }
    return cadence;
}

// Whether the cadence matches the pattern (a regular expression) from its start.
bool Sounds(const std::vector<std::int16_t>& samples, const char* pattern) {
    return std::regex_search(Cadence(samples), std::regex(std::string("^") + pattern));
}

class CallsE2E : public kuv_e2e::AliceAndBob {
protected:
    void SetUp() override {
        AliceAndBob::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteAliceSettings("", "usedial=1\r\nusedtmf=1\r\n");
        sound_ = PlayedFile();
    }

    bool ClickIn(const char* title, int x, int y) { return alice_->Click(title, x, y); }
    void Snapshot(const char* title, const std::string& name) {
        const kuv_test::XWindowInfo window = alice_->Window(title);
        EXPECT_NE(window.id, 0u) << title;
        EXPECT_LE(window.width, 240) << title;
        EXPECT_LE(window.height, 320) << title;
        EXPECT_TRUE(alice_->Snapshot(title, std::string(KUV_SCREENSHOT_DIR) + "/" + name));
    }

    // Where the dialogs' big button (cells 2, 9, 37, 8) and the lower wide
    // button (cells 2, 18, 37, 5) lie.
    static constexpr int kBigX = 100, kBigY = 85;
    static constexpr int kLowX = 100, kLowY = 125;
    // The in-call dialog's Hold (cells 2, 18, 18, 5) and DTMF (21, 24, 18, 5).
    static constexpr int kHoldX = 55, kHoldY = 125;
    static constexpr int kDtmfX = 150, kDtmfY = 155;

    std::string sound_;
};

TEST_F(CallsE2E, CallsAnswersRejectsMissesAndListsTheHistory) {
    StartAndLogOn();
    const std::string bobUri = headless_phone::kBobUri;

    // Our call: the calling dialog, then bob answers and the in-call dialog counts.
    Deliver("kuv://kuv.cmd/?cmd=SendCall?uri=" + bobUri + "?name=Bob");
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Calling") || Shown("In call"); }, kStep))
        << Log();
    // bob answers at once: the calling dialog may already be gone.
    alice_->Snapshot("Calling", std::string(KUV_SCREENSHOT_DIR) + "/call-calling.png");
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep))
        << Transcript() << bob_.peer->Log();
    EXPECT_FALSE(Shown("Calling")) << "the in-call screen replaced the calling dialog";
    std::this_thread::sleep_for(2500ms);
    Snapshot("In call", "call-talk.png");
    ASSERT_TRUE(ClickIn("In call", kBigX, kBigY));  // Disconnect
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("In call"); }, kStep));

    // Bob calls: it rings, Answer connects.
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Recieving"); }, kStep)) << Transcript();
    std::this_thread::sleep_for(1500ms);
    Snapshot("Recieving", "call-receive.png");
    ASSERT_TRUE(ClickIn("Recieving", kBigX, kBigY));  // Answer
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep)) << Log();
    ASSERT_TRUE(bob_.control->Command("hangup"));
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("In call"); }, kStep))
        << "the peer's hang-up ends the in-call screen";

    // Bob calls again: Reject. (A marker file is named by the second of its
    // call, so calls of one kind are a second apart.)
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Recieving"); }, kStep)) << Transcript();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(ClickIn("Recieving", kLowX, kLowY));  // Reject
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("Recieving"); }, kStep));

    // Bob calls and gives up: the missed-call notice stays.
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Recieving"); }, kStep)) << Transcript();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(bob_.control->Command("hangup"));
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Missed call"); }, kStep)) << Log();
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(Shown("Missed call")) << "the waiting line leaves the notice open";
    Snapshot("Missed call", "call-missed.png");
    ASSERT_TRUE(ClickIn("Missed call", kLowX, kLowY));  // Close
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("Missed call"); }, kStep));

    // A call to nobody, whom the registrar refuses: Close ends the failed call.
    Deliver("kuv://kuv.cmd/?cmd=SendCall?uri=sip:nobody@127.0.0.2?name=Nobody");
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Calling"); }, kStep)) << Log();
    std::this_thread::sleep_for(3s);
    Snapshot("Calling", "call-tied-up.png");
    ASSERT_TRUE(ClickIn("Calling", kBigX, kBigY));  // Close
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("Calling"); }, kStep)) << Log();

    // The History page and the marker files.
    std::this_thread::sleep_for(500ms);
    Deliver("kuv://kuv.cmd/?cmd=Display?target=hist");
    std::this_thread::sleep_for(1500ms);
    Snapshot(kTitle, "client-history-calls.png");
    int sent = 0, received = 0, missed = 0;
    std::string names;
    const fs::path history = fs::path(alice_->folder().path()) / "History" / "alice";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(history, error)) {
        const std::string name = entry.path().filename().string();
        names += name + "\n";
        sent += name.ends_with(".kuvsnd");
        received += name.ends_with(".kuvrcv");
        missed += name.ends_with(".kuvlev");
    }
    EXPECT_FALSE(error) << history;
    EXPECT_EQ(sent, 2) << "bob and nobody; " << received << " received, " << missed << " missed";
    EXPECT_EQ(received + missed, 3) << names;
    EXPECT_GE(missed, 1);
}

TEST_F(CallsE2E, HoldsResumesSendsDigitsTurnsDownHearsTonesAndRejectsByItself) {
    StartAndLogOn();
    Deliver(std::string("kuv://kuv.cmd/?cmd=SendCall?uri=") + headless_phone::kBobUri +
            "?name=Bob");
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep)) << Log();
    std::this_thread::sleep_for(2s);

    // Hold: bob is offered a stream that we only send (or no address), the
    // screen shows the held call; then resume.
    ASSERT_TRUE(ClickIn("In call", kHoldX, kHoldY));
    EXPECT_TRUE(kuv_test::WaitUntil(
        [this] {
            const std::string log = bob_.peer->Log();
            return log.find("a=sendonly") != std::string::npos ||
                   log.find("c=IN IP4 0.0.0.0") != std::string::npos;
        },
        kStep))
        << bob_.peer->Log();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Shown("In call")) << "the screen follows the hold";
    // Forward leaves the held call to the main window, whose Return button
    // brings the in-call screen back.
    ASSERT_TRUE(ClickIn("In call", kHoldX, 155));  // Forward (cells 2, 24, 18, 5)
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return !Shown("In call"); }, kStep)) << Log();
    std::this_thread::sleep_for(1s);
    const kuv_test::XWindowInfo main = alice_->Window(kTitle);
    EXPECT_TRUE(
        alice_->Snapshot(kTitle, std::string(KUV_SCREENSHOT_DIR) + "/client-held-return.png"));
    ASSERT_TRUE(ClickIn(kTitle, 24, main.height - 11));  // Return
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep)) << Log();
    std::this_thread::sleep_for(500ms);
    const std::size_t held = bob_.peer->Log().size();
    ASSERT_TRUE(ClickIn("In call", kHoldX, kHoldY));
    EXPECT_TRUE(kuv_test::WaitUntil(
        [this, held] { return bob_.peer->Log().find("a=sendrecv", held) != std::string::npos; },
        kStep))
        << bob_.peer->Log().substr(held);
    std::this_thread::sleep_for(1s);

    // The key pad: "159#" typed on the keyboard reaches bob.
    ASSERT_TRUE(ClickIn("In call", kDtmfX, kDtmfY));
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("DTMF"); }, kStep)) << Log();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(alice_->Focus("DTMF"));
    ASSERT_TRUE(alice_->Type("159#", 300));
    EXPECT_TRUE(kuv_test::WaitUntil(
        [this] { return bob_.control->Params("CALL_DTMF_START").size() >= 4; }, kStep))
        << bob_.control->Transcript();
    std::string digits;
    for (const std::string& key : bob_.control->Params("CALL_DTMF_START")) digits += key;
    EXPECT_EQ(digits, "159#");
    ASSERT_TRUE(ClickIn("DTMF", 100, 22 + 5 * 32));  // Close (cells 1, 30, 38, 5)
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("DTMF"); }, kStep));

    // The volume dialog turns the call down at our end: the left arrow to 0.
    std::this_thread::sleep_for(1500ms);
    const std::size_t loud = SamplesIn(sound_);
    ASSERT_TRUE(ClickIn("In call", 150, 125));  // Volume (cells 21, 18, 18, 5)
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Volume"); }, kStep)) << Log();
    ASSERT_TRUE(alice_->Focus("Volume"));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(alice_->Key("Left"));
    std::this_thread::sleep_for(1500ms);
    const std::size_t quiet = SamplesIn(sound_);
    ASSERT_TRUE(ClickIn("Volume", 72, 80));  // Close (cells 5, 9, 19, 5)
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("Volume"); }, kStep));

    // Bob heard our tone; we heard bob's.
    ASSERT_TRUE(bob_.control->Command("hangup"));
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("In call"); }, kStep));
    EXPECT_GT(kuv::media::testing::ToneShare(bob_.peer->Heard(), 1000), 0.5);
    const std::vector<std::int16_t> played = kuv::media::testing::ReadWavSamples(sound_);
    EXPECT_GT(kuv::media::testing::ToneShare(played, 440), 0.2);
    const double before = Loudness(played, loud);
    const double after = Loudness(played, quiet);
    EXPECT_GT(before, 300) << "bob's tone at full volume";
    EXPECT_LT(after, before / 10) << "turned down: " << before << " -> " << after;

    // Auto-reject from the status bar's toggle: bob's call ends with no dialog.
    ASSERT_TRUE(ClickIn(kTitle, 37, main.height - 11));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(bob_.control->Command("dial", headless_phone::kAliceUri));
    ASSERT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
    EXPECT_FALSE(Shown("Recieving"));
}

// An attended transfer through the screens, with sipp as the transferee and as
// the target: the transferee rings (the calling tone plays), answers and is
// held (the hold tone plays); Forward leaves it to the main window, from which
// the target is called; it answers, and the in-call screen of the second call
// transfers with its big button. The transferee gets a REFER naming the
// target's dialog in a Replaces header, its NOTIFYs are answered, both calls
// end and the line is free for the next call. The target either waits for our
// BYE or leaves the consultation call itself once it is replaced.
struct TargetCase {
    const char* name;
    const char* scenario;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class CallsTransferE2E : public CallsE2E, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CallsTransferE2E, TransfersTheHeldCallToTheSecondCallAndPlaysTheCallingAndHoldTones) {
    const std::string folder = net_.Folder();
    auto transferee = StartSipp(folder, "uas_transferee.xml", "127.0.0.3");
    auto target = StartSipp(folder, GetParam().scenario, "127.0.0.4");
    auto messages = [&folder](const char* ip) {
        return kuv_test::ReadFile(folder + "/" + ip + "-messages.log");
    };
    StartAndLogOn();

    Deliver("kuv://kuv.cmd/?cmd=SendCall?uri=sip:transferee@127.0.0.3:5060?name=Transferee");
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Calling"); }, kStep)) << Log();
    std::this_thread::sleep_for(2500ms);
    const std::vector<std::int16_t> calling = kuv::media::testing::ReadWavSamples(sound_);
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep))
        << Log() << messages("127.0.0.3");
    // The calling tone: a second of 425 Hz, then two quiet seconds.
    EXPECT_TRUE(Sounds(calling, "#{9,11}\\.{9}")) << Cadence(calling);
    EXPECT_GT(kuv::media::testing::ToneShare(calling, 425), 0.9) << Cadence(calling);

    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(ClickIn("In call", kHoldX, kHoldY));  // Hold
    std::this_thread::sleep_for(4s);
    const std::vector<std::int16_t> holding = kuv::media::testing::ReadWavSamples(sound_);
    // The hold tone: two notes of 660 and 880 Hz, then a pause of 1.4 seconds.
    EXPECT_TRUE(Sounds(holding, "#{5,7}\\.{13,15}#")) << Cadence(holding);
    EXPECT_GT(kuv::media::testing::ToneShare(holding, 660), 0.1) << Cadence(holding);
    EXPECT_GT(kuv::media::testing::ToneShare(holding, 880), 0.1) << Cadence(holding);
    ASSERT_TRUE(ClickIn("In call", kHoldX, 155));  // Forward
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return !Shown("In call"); }, kStep)) << Log();

    Deliver("kuv://kuv.cmd/?cmd=SendCall?uri=sip:target@127.0.0.4:5060?name=Target");
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Calling"); }, kStep)) << Log();
    std::this_thread::sleep_for(1s);
    Snapshot("Calling", "call-calling-holding.png");
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep))
        << Log() << messages("127.0.0.4");
    std::this_thread::sleep_for(1500ms);
    Snapshot("In call", "call-transfer.png");
    ASSERT_TRUE(ClickIn("In call", kBigX, kBigY));  // Disconnect, here: transfer

    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("In call"); }, kStep)) << Log();
    EXPECT_EQ(transferee->Wait(20s), 0) << messages("127.0.0.3");
    EXPECT_EQ(target->Wait(20s), 0) << messages("127.0.0.4");
    const std::string referred = messages("127.0.0.3");
    const std::string consulted = messages("127.0.0.4");
    const std::string referTo = HeaderOf(referred, "REFER ", "Refer-To");
    EXPECT_EQ(HeaderOf(referred, "REFER ", "Referred-By"), "<sip:alice@127.0.0.2>");
    // The Replaces header names the consultation call's dialog: its Call-ID, the
    // target's tag and ours.
    const std::string callId = HeaderOf(consulted, "INVITE sip:target", "Call-ID");
    const std::string from = HeaderOf(consulted, "INVITE sip:target", "From");
    const std::string ourTag = from.substr(from.find(";tag=") + 5);
    EXPECT_EQ(PercentDecoded(referTo),
              "\"Target\" <sip:target@127.0.0.4:5060?Replaces=" + callId +
                  ";to-tag=target;from-tag=" + ourTag.substr(0, ourTag.find(';')) + ">")
        << referred;

    // The line is free: the main window waits, and a call to bob goes through.
    std::this_thread::sleep_for(1s);
    Snapshot(kTitle, "client-transferred.png");
    Deliver(std::string("kuv://kuv.cmd/?cmd=SendCall?uri=") + headless_phone::kBobUri +
            "?name=Bob");
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript();
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("In call"); }, kStep)) << Log();
    ASSERT_TRUE(ClickIn("In call", kBigX, kBigY));  // Disconnect
    EXPECT_TRUE(bob_.control->WaitFor("CALL_CLOSED", kStep)) << Transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Target, CallsTransferE2E,
    ::testing::Values(TargetCase{"WaitsForOurBye", "uas_transfer_target.xml"},
                      TargetCase{"LeavesOnceReplaced", "uas_replaced_target.xml"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

// A busy peer: a baresip that takes one call at a time is in a call with bob
// when we call it. It refuses us with 486; the calling dialog stays with "The
// line is busy" and the busy tone, and its Close ends it.
TEST_F(CallsE2E, ABusyPeerGivesTheBusyScreenAndTheBusyTone) {
    kuv_e2e::BaresipPeer carol(net_.Folder() + "/carol", kuv_e2e::kPeerHost, 5080, 600);
    carol.LimitCalls(1);
    carol.TraceSip();
    ASSERT_TRUE(carol.Start("", 100)) << carol.Log();
    ASSERT_TRUE(bob_.control->Command("dial", carol.Uri()));
    ASSERT_TRUE(bob_.control->WaitFor("CALL_ESTABLISHED", kStep)) << Transcript() << carol.Log();
    StartAndLogOn();

    Deliver("kuv://kuv.cmd/?cmd=SendCall?uri=" + carol.Uri() + "?name=Carol");
    ASSERT_TRUE(kuv_test::WaitUntil([this] { return Shown("Calling"); }, kStep)) << Log();
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&carol] { return carol.Log().find("SIP/2.0 486") != std::string::npos; }, kStep))
        << carol.Log();
    std::this_thread::sleep_for(3500ms);
    const std::vector<std::int16_t> busy = kuv::media::testing::ReadWavSamples(sound_);
    EXPECT_TRUE(Shown("Calling")) << "the busy screen stays";
    Snapshot("Calling", "call-busy-peer.png");
    // The busy tone: half a second of 425 Hz, half a second quiet.
    EXPECT_TRUE(Sounds(busy, "#{4,6}\\.{4,6}#{4,6}\\.{4,6}")) << Cadence(busy);
    EXPECT_GT(kuv::media::testing::ToneShare(busy, 425), 0.9) << Cadence(busy);
    ASSERT_TRUE(ClickIn("Calling", kBigX, kBigY));  // Close
    EXPECT_TRUE(kuv_test::WaitUntil([this] { return !Shown("Calling"); }, kStep)) << Log();
    ASSERT_TRUE(bob_.control->Command("hangup"));
}

}  // namespace
