// The call screens end to end: the client under a private Xvfb against
// Kamailio and baresip (bob), all inside a network namespace the test makes.
// A call to bob shows the calling and then the in-call dialog, which hangs up;
// bob's calls ring in the incoming-call dialog, which answers and rejects; a
// call that bob gives up leaves the missed-call notice; a call to nobody is
// refused; the History page then lists the calls and their marker files
// lie under History/alice/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_check.h"
#include "phone_network.h"
#include "testing/desktop_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
constexpr const char* kPassword = "wonderland";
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

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CallsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = headless_phone::MissingPrerequisite();
        if (missing.empty()) missing = kuv_test::MissingDesktopTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
        const std::string failed = net_.Start();
        ASSERT_TRUE(failed.empty()) << failed;
        std::string why;
        bob_ = net_.StartBaresip("bob", "builder", 5070, 440, &why);
        ASSERT_TRUE(bob_.peer) << why;
        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok());
        alice_ = std::make_unique<kuv_test::DesktopClient>(xvfb_->display());
        ASSERT_TRUE(alice_->ok());
        // Our microphone sends a 1 kHz tone; what we play is written to a file.
        sound_ = net_.Folder() + "/played.wav";
        const std::string tone = net_.Folder() + "/tone.wav";
        kuv_test::PeerProcess sox({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone,
                                   "synth", "120", "sine", "1000"},
                                  net_.Folder() + "/sox.log");
        ASSERT_EQ(sox.Wait(20s), 0);
        setenv("KUV_SOUND_PLAY_FILE", sound_.c_str(), 1);
        setenv("KUV_SOUND_CAPTURE_FILE", tone.c_str(), 1);
        alice_->WriteSettings(ReadText(net_.ProgramFolder() + "/config.ini"),
                              "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n"
                              "usedial=1\r\nusedtmf=1\r\n");
    }

    void TearDown() override {
        alice_.reset();
        xvfb_.reset();
        bob_ = {};
    }

    std::string Log() const { return alice_->Log(); }
    std::string Transcript() { return bob_.control->Transcript() + "\n" + Log(); }
    bool Shown(const char* title) const { return alice_->Shown(title); }

    void StartAndLogOn() {
        ASSERT_TRUE(alice_->Start()) << Log();
        ASSERT_TRUE(alice_->WaitReady()) << Log();
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(alice_->LogOn("alice", kPassword, "")) << Log();
        // The waiting page shows once the registrar accepted.
        std::this_thread::sleep_for(3s);
    }

    void Deliver(const std::string& url) { EXPECT_TRUE(alice_->Deliver(url)) << Log(); }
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

    headless_phone::PhoneNetwork net_;
    headless_phone::PhoneNetwork::Baresip bob_;
    std::string sound_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::DesktopClient> alice_;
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

}  // namespace
