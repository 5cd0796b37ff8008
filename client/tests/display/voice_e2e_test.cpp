// Voice messages between two clients under a private Xvfb, with the SOAP test
// service and Kamailio inside a network namespace the test makes. Both log on
// through the service's user data. Alice clicks the voice link of her address
// book: the record dialog records from the file sound device up to
// voicerecmaxtime seconds, plays the recording back in a loop and Send uploads
// it. The service announces each message to Bob as NewVoice; his play dialog
// downloads and decodes it and plays it by hand, automatically in a loop, or
// once and closes by itself. A message the service does not have gives its
// box. Neither client leaves a file in its private temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "phone_network.h"
#include "private_network.h"
#include "sound/wav.h"
#include "testing/desktop_client.h"
#include "testing/mm_test_support.h"
#include "testing/soap_service.h"
#include "voice-codec/ymel2.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kuv::sound::testing::ReadAll;
using kuv::sound::testing::Samples;

namespace {

constexpr const char* kTitle = kuv_test::kClientTitle;
constexpr const char* kRecordTitle = "Sending voice";
constexpr const char* kPlayTitle = "Play voice";
constexpr const char* kBobUri = "sip:bob@127.0.0.2";

struct Account {
    const char* user;
    const char* name;
    const char* password;
    unsigned short sipPort;
};
// Alice uses the proxy's usual port; Bob his own, on which the proxy listens too.
constexpr Account kAlice{"alice", "Alice", "wonderland", 5060};
constexpr Account kBob{"bob", "Bob", "builder", 5068};
constexpr std::uint32_t kRate = 11025;
constexpr int kMaxSeconds = 5;  // the shortest voicerecmaxtime the settings allow
constexpr auto kStep = 20s;
constexpr int kBobLeft = 400;  // where Bob's main window stands, beside Alice's

// The record dialog's buttons and the play dialog's, as grid cells.
struct Cells {
    int x, y, w, h;
};
constexpr Cells kRecord{6, 10, 28, 5};  // Record and Stop recording
constexpr Cells kSend{6, 16, 28, 5};
constexpr Cells kPlayBack{6, 22, 28, 5};  // Play and Stop playing
constexpr Cells kPlay{6, 10, 28, 5};      // Play and Stop of the play dialog
constexpr Cells kClose{6, 16, 28, 5};
// The Contacts button of the waiting page.
constexpr int kContactsX = 120, kContactsY = 106;

// Samples written so far into a 16-bit WAV file that is still being written.
std::size_t SamplesIn(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_size < 44) return 0;
    return static_cast<std::size_t>(info.st_size - 44) / 2;
}

std::vector<std::int16_t> WavSamples(const std::string& bytes, kuv::sound::WavInfo* info) {
    return Samples(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), info);
}

// The samples of a WAV file that has been closed.
std::vector<std::int16_t> FileSamples(const std::string& path) {
    kuv::sound::WavInfo info{};
    return Samples(ReadAll(path), &info);
}

// Whether `played` is `sound` begun at least `rounds` times over, the last
// round possibly cut short.
::testing::AssertionResult Repeats(const std::vector<std::int16_t>& played,
                                   const std::vector<std::int16_t>& sound, std::size_t rounds) {
    if (sound.empty()) return ::testing::AssertionFailure() << "no sound to compare with";
    if (played.size() < (rounds - 1) * sound.size() + 1) {
        return ::testing::AssertionFailure()
               << played.size() << " samples played, " << sound.size() << " in the sound";
    }
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (played[i] != sound[i % sound.size()]) {
            return ::testing::AssertionFailure() << "sample " << i << " of " << played.size()
                                                 << " differs (sound of " << sound.size() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The files in a folder and below it.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_directory()) files.push_back(it->path().string());
    }
    return files;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

class VoiceE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = headless_phone::MissingPrerequisite();
        if (missing.empty()) missing = kuv_test::MissingDesktopTool();
        if (!missing.empty()) GTEST_SKIP() << missing;
        const std::string failed = net_.Start("", {kBob.sipPort});
        ASSERT_TRUE(failed.empty()) << failed;

        kuv_test::SoapServiceOptions options;
        options.host = kuv_e2e::kPeerHost;
        options.sipProxy =
            std::string(headless_phone::kProxyIp) + ":" + std::to_string(headless_phone::kSipPort);
        options.users["alice"] = {"sip:alice@127.0.0.2", "Alice"};
        options.lifetime = 280s;
        service_ = std::make_unique<kuv_test::SoapService>(options);
        ASSERT_EQ(service_->Start(), "");

        // Alice's microphone: a ramp longer than any recording, so every
        // sample tells its place.
        kuv::sound::StreamFormat format;
        format.rate = kRate;
        source_ = kuv::sound::testing::Ramp(kRate * (kMaxSeconds + 3));
        capture_ = net_.Folder() + "/microphone.wav";
        ASSERT_TRUE(kuv::sound::testing::WriteBytes(
            capture_, kuv::sound::testing::WavImage(format, source_)));

        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok());
        alice_ = std::make_unique<kuv_test::DesktopClient>(xvfb_->display());
        ASSERT_TRUE(alice_->ok());
        bob_ = std::make_unique<kuv_test::DesktopClient>(xvfb_->display());
        ASSERT_TRUE(bob_->ok());
        alicePlayed_ = net_.Folder() + "/alice-played.wav";
        bobPlayed_ = net_.Folder() + "/bob-played.wav";
    }

    void TearDown() override {
        // Bob's environment goes first: it restores Alice's, then hers the test's.
        bob_.reset();
        alice_.reset();
        xvfb_.reset();
        service_.reset();
    }

    int Count(const std::string& operation) const {
        int n = 0;
        for (const auto& request : service_->Requests()) n += request.operation == operation;
        return n;
    }

    // The user data the service gives at the next log-on.
    void UserData(const Account& account, const std::string& more) {
        const std::string user = account.user;
        service_->Script("/Regist", kuv_test::SoapAnswer::Result(
                                        "[KUV]\r\ncmd=info\r\nname=" + std::string(account.name) +
                                        "\r\nuri=sip:" + user + "@127.0.0.2\r\nsipuserid=" + user +
                                        "\r\nsippasswd=" + account.password +
                                        "\r\nkeepaliveinterval=60\r\n" + more));
    }

    // Writes the client's settings (the service configured), starts it with
    // its own sound devices, its main window `left` pixels from the screen's
    // left edge, and logs on through the service's user data.
    void Start(kuv_test::DesktopClient& client, const Account& account, const std::string& played,
               const std::string& userData, int left) {
        const std::string user = account.user;
        const unsigned short sipPort = account.sipPort;
        client.WriteSettings(
            "SIPPort=" + std::to_string(sipPort) + "\nRTPPort=" + std::to_string(sipPort - 1000) +
                "\nSIPRegServer=127.0.0.2\nSIPProxyServer=127.0.0.2\ntransport=2\nT1Timer=200\n",
            "[KUV]\r\nuri=sip:" + user + "@127.0.0.2\r\nsipuserid=" + user +
                "\r\nuselogoffdlg=0\r\n[KUVSERVICE]\r\nserver=" + kuv_e2e::kPeerHost +
                "\r\nnamespace=server\r\nRegist=/Regist\r\nHistory=/History\r\nText=/Text\r\n"
                "Voice=/Voice\r\n");
        if (&client == alice_.get()) WriteAddressBook();
        client.Use();
        setenv("KUV_SOUND_CAPTURE_FILE", capture_.c_str(), 1);
        setenv("KUV_SOUND_PLAY_FILE", played.c_str(), 1);
        ASSERT_TRUE(client.Start()) << client.Log();
        // Side by side, as two phones on a desk: clicks reach the one meant.
        ASSERT_TRUE(kuv_test::Xdotool(
            {"windowmove", std::to_string(client.Window(kTitle).id), std::to_string(left), "0"},
            net_.Folder() + "/move.log"));
        LogOn(client, account, userData);
    }

    void LogOn(kuv_test::DesktopClient& client, const Account& account,
               const std::string& userData) {
        UserData(account, userData);
        const int before = Count("GetKuvUserData");
        ASSERT_TRUE(client.LogOn(account.user, account.password)) << client.Log();
        ASSERT_TRUE(kuv_test::WaitUntil([&] { return Count("GetKuvUserData") > before; }, kStep))
            << client.Log();
        std::this_thread::sleep_for(3s);  // registered
    }

    // Bob logs off and on again, with this user data.
    void LogOnAgain(const std::string& userData) {
        ASSERT_TRUE(bob_->Deliver("kuv://kuv.cmd/?cmd=Unregist")) << bob_->Log();
        std::this_thread::sleep_for(2s);
        LogOn(*bob_, kBob, userData);
    }

    std::string PrivateTemp(const kuv_test::DesktopClient& client) const {
        return client.environment().tempDir() + "/kuv-tmp-" + std::to_string(geteuid());
    }
    std::string Recording() const { return PrivateTemp(*alice_) + "/SendTemp.wav"; }

    void Snapshot(const kuv_test::DesktopClient& client, const char* title,
                  const std::string& name) {
        EXPECT_TRUE(client.Snapshot(title, std::string(KUV_SCREENSHOT_DIR) + "/" + name)) << name;
    }
    bool Click(const kuv_test::DesktopClient& client, const char* title, Cells cells) {
        return client.ClickCells(title, cells.x, cells.y, cells.w, cells.h);
    }

    // Alice's address book: her contact Bob, whose voice link fills the
    // middle of the page.
    void WriteAddressBook() {
        alice_->folder().Write(
            "HTML/Address.htm",
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Contacts</title>\n"
            "<link rel=\"stylesheet\" href=\"style.css\">\n<style>a.voice{position:fixed;"
            "left:8px;right:8px;top:48px;bottom:8px;display:flex;align-items:center;"
            "justify-content:center;border:1px solid}</style></head>\n<body><ul><li>Bob<br>"
            "<a class=\"voice\" href=\"kuv://kuv.cmd/?cmd=SendVoice?name=Bob?uri=" +
                std::string(kBobUri) + "\">Voice message</a></li></ul></body></html>\n");
    }

    // Alice clicks the voice link on her address book (after the waiting
    // page's Contacts button, where the log-on left her): the record dialog
    // opens.
    void OpenRecorder(bool fromWaitingPage) {
        if (fromWaitingPage) {
            ASSERT_TRUE(alice_->Click(kTitle, kContactsX, kContactsY)) << alice_->Log();
            std::this_thread::sleep_for(1500ms);  // the page has loaded
        }
        Snapshot(*alice_, kTitle, "voice-e2e-address.png");
        ASSERT_TRUE(alice_->ClickAt(kTitle, 0.5, 0.5)) << alice_->Log();
        ASSERT_TRUE(alice_->WaitShown(kRecordTitle, kStep)) << alice_->Log();
        std::this_thread::sleep_for(500ms);
    }

    // Records until the recorder stops itself; the recording's bytes.
    std::string Record(const std::string& shot) {
        EXPECT_TRUE(Click(*alice_, kRecordTitle, kRecord));
        std::this_thread::sleep_for(2500ms);
        if (!shot.empty()) Snapshot(*alice_, kRecordTitle, shot + "-recording.png");
        // The file's sizes stay 0 until the recorder stopped at its limit.
        EXPECT_TRUE(kuv_test::WaitUntil([this] { return !FileSamples(Recording()).empty(); },
                                        std::chrono::seconds(kMaxSeconds) + kStep))
            << alice_->Log();
        std::this_thread::sleep_for(500ms);
        if (!shot.empty()) Snapshot(*alice_, kRecordTitle, shot + "-recorded.png");
        const auto bytes = ReadAll(Recording());
        return std::string(bytes.begin(), bytes.end());
    }

    // Send; the dialog closes once the service took the message. The message
    // the service keeps.
    kuv_test::StoredVoice Send() {
        const std::size_t before = service_->Voices().size();
        EXPECT_TRUE(Click(*alice_, kRecordTitle, kSend));
        EXPECT_TRUE(kuv_test::WaitUntil([&] { return service_->Voices().size() > before; }, kStep))
            << alice_->Log();
        EXPECT_TRUE(alice_->WaitGone(kRecordTitle, kStep)) << alice_->Log();
        const auto voices = service_->Voices();
        return voices.size() > before ? voices.back() : kuv_test::StoredVoice{};
    }

    // The samples of the message as the codec itself decodes what the media
    // page serves.
    std::vector<std::int16_t> Decoded(const kuv_test::StoredVoice& voice) {
        const std::string encoded = net_.Folder() + "/" + voice.file;
        const std::string decoded = encoded + ".wav";
        EXPECT_TRUE(kuv::sound::testing::WriteBytes(
            encoded, std::vector<std::uint8_t>(voice.encoded.begin(), voice.encoded.end())));
        EXPECT_NE(yMel2DecodeFileToFile(encoded.c_str(), decoded.c_str()), 0);
        return FileSamples(decoded);
    }

    // The queries of the media page's requests, in order.
    std::vector<std::string> MediaQueries() const {
        std::vector<std::string> queries;
        for (const auto& request : service_->Requests()) {
            if (request.method == "GET" && request.path == service_->options().mediaPath)
                queries.push_back(request.query);
        }
        return queries;
    }

    // How the service's announcement of the message went.
    std::string Delivery(const kuv_test::StoredVoice& voice) const {
        for (const auto& request : service_->Requests()) {
            if (!voice.file.empty() && request.voiceFile == voice.file) return request.delivery;
        }
        return "no upload";
    }

    // The announcement of the message reached Bob: the play dialog shows.
    void WaitForBobsDialog(const kuv_test::StoredVoice& voice) {
        ASSERT_TRUE(bob_->WaitShown(kPlayTitle, kStep)) << Delivery(voice) << bob_->Log();
        EXPECT_EQ(Delivery(voice), "sent");
    }

    // Waits until the player writing into `played` has begun the second
    // round of a sound of `samples`.
    bool WaitForSecondRound(const std::string& played, std::size_t samples) {
        return kuv_test::WaitUntil([&] { return SamplesIn(played) > samples + kRate / 2; },
                                   std::chrono::seconds(3 * kMaxSeconds + 10));
    }

    void ExpectNoTemporaryFile() {
        for (const kuv_test::DesktopClient* client : {alice_.get(), bob_.get()}) {
            EXPECT_TRUE(fs::is_directory(PrivateTemp(*client))) << PrivateTemp(*client);
            EXPECT_EQ(Listed(FilesIn(PrivateTemp(*client))), "");
        }
    }

    headless_phone::PhoneNetwork net_;
    std::unique_ptr<kuv_test::SoapService> service_;
    std::vector<std::int16_t> source_;
    std::string capture_;
    std::string alicePlayed_;
    std::string bobPlayed_;
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
    std::unique_ptr<kuv_test::DesktopClient> alice_;
    std::unique_ptr<kuv_test::DesktopClient> bob_;
};

TEST_F(VoiceE2E, AliceRecordsListensAndSendsAndBobPlaysTheMessageByHand) {
    Start(*alice_, kAlice, alicePlayed_, "voicerecmaxtime=" + std::to_string(kMaxSeconds) + "\r\n",
          0);
    Start(*bob_, kBob, bobPlayed_, "useautoplay=0\r\n", kBobLeft);
    for (const auto& request : service_->Requests()) {
        for (const std::string& problem : request.problems) ADD_FAILURE() << problem;
    }

    OpenRecorder(true);
    const std::string recorded = Record("voice-e2e-send");
    // The recording is the microphone's first seconds: the limit's whole
    // buffers of a second, and what the second buffer held when the device
    // was reset.
    kuv::sound::WavInfo info{};
    const std::vector<std::int16_t> samples = WavSamples(recorded, &info);
    EXPECT_EQ(info.rate, kRate);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sample, kuv::sound::SampleFormat::S16);
    EXPECT_GE(samples.size(), kMaxSeconds * kRate);
    EXPECT_LT(samples.size(), (kMaxSeconds + 1) * kRate);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), source_.begin()));

    // Play: the recording over and over until Stop playing.
    ASSERT_TRUE(Click(*alice_, kRecordTitle, kPlayBack));
    EXPECT_TRUE(WaitForSecondRound(alicePlayed_, samples.size()));
    ASSERT_TRUE(Click(*alice_, kRecordTitle, kPlayBack));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Repeats(FileSamples(alicePlayed_), samples, 2));

    // Send: the service keeps exactly the recording and announces it to Bob.
    const kuv_test::StoredVoice voice = Send();
    EXPECT_EQ(voice.uploaded, recorded);
    EXPECT_EQ(voice.targetUri, kBobUri);
    EXPECT_EQ(voice.senderId, "alice");
    EXPECT_FALSE(fs::exists(Recording()));

    // Bob's dialog fetched and decoded it; Play plays it in a loop until Stop.
    WaitForBobsDialog(voice);
    const std::vector<std::int16_t> decoded = Decoded(voice);
    ASSERT_FALSE(decoded.empty());
    EXPECT_TRUE(fs::exists(PrivateTemp(*bob_) + "/RecvTemp.wav"));
    std::this_thread::sleep_for(500ms);
    Snapshot(*bob_, kPlayTitle, "voice-e2e-play.png");
    ASSERT_TRUE(Click(*bob_, kPlayTitle, kPlay));
    EXPECT_TRUE(WaitForSecondRound(bobPlayed_, decoded.size())) << SamplesIn(bobPlayed_);
    Snapshot(*bob_, kPlayTitle, "voice-e2e-playing.png");
    ASSERT_TRUE(Click(*bob_, kPlayTitle, kPlay));  // Stop
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Repeats(FileSamples(bobPlayed_), decoded, 2));
    ASSERT_TRUE(Click(*bob_, kPlayTitle, kClose));
    EXPECT_TRUE(bob_->WaitGone(kPlayTitle, kStep));

    EXPECT_EQ(MediaQueries(),
              std::vector<std::string>{"userid=Ym9i&passwd=YnVpbGRlcg==&file=" + voice.file});
    ExpectNoTemporaryFile();
}

TEST_F(VoiceE2E, BobPlaysNewMessagesInALoopOrOnceAndAMissingOneGivesItsBox) {
    Start(*alice_, kAlice, alicePlayed_, "voicerecmaxtime=" + std::to_string(kMaxSeconds) + "\r\n",
          0);
    Start(*bob_, kBob, bobPlayed_, "useautoplay=1\r\nuseautoclose=0\r\n", kBobLeft);

    // Played automatically, in a loop until Stop.
    OpenRecorder(true);
    Record("");
    const kuv_test::StoredVoice first = Send();
    WaitForBobsDialog(first);
    const std::vector<std::int16_t> firstDecoded = Decoded(first);
    ASSERT_FALSE(firstDecoded.empty());
    EXPECT_TRUE(WaitForSecondRound(bobPlayed_, firstDecoded.size())) << SamplesIn(bobPlayed_);
    ASSERT_TRUE(Click(*bob_, kPlayTitle, kPlay));  // Stop
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Repeats(FileSamples(bobPlayed_), firstDecoded, 2));
    ASSERT_TRUE(Click(*bob_, kPlayTitle, kClose));
    EXPECT_TRUE(bob_->WaitGone(kPlayTitle, kStep));

    // With auto-close too: played once, then the dialog closes by itself.
    LogOnAgain("useautoplay=1\r\nuseautoclose=1\r\n");
    OpenRecorder(false);
    Record("");
    const kuv_test::StoredVoice second = Send();
    WaitForBobsDialog(second);
    const std::vector<std::int16_t> secondDecoded = Decoded(second);
    EXPECT_TRUE(bob_->WaitGone(kPlayTitle, std::chrono::seconds(kMaxSeconds) + kStep));
    EXPECT_EQ(FileSamples(bobPlayed_), secondDecoded);

    // A message the service does not have: the failure's box, and no dialog.
    ASSERT_TRUE(bob_->Deliver(
        "kuv://kuv.cmd/?cmd=PlayVoice?file=voice99.kvm?name=Alice?time=2026/12/19%2008:00"));
    const unsigned long mainWindow = bob_->Window(kTitle).id;
    unsigned long box = 0;
    ASSERT_TRUE(kuv_test::WaitUntil(
        [&] {
            const std::vector<kuv_test::XWindowInfo> windows = bob_->Windows(kTitle);
            if (windows.size() > 1)
                box = windows.front().id != mainWindow ? windows.front().id : windows.back().id;
            return box != 0;
        },
        kStep))
        << bob_->Log();
    EXPECT_FALSE(bob_->Shown(kPlayTitle));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(
        kuv_test::SnapshotXWindow(box, std::string(KUV_SCREENSHOT_DIR) + "/voice-e2e-missing.png"));
    const std::vector<std::string> asked = MediaQueries();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked.back(), "userid=Ym9i&passwd=YnVpbGRlcg==&file=voice99.kvm");
    ExpectNoTemporaryFile();
}

}  // namespace
