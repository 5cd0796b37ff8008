// Voice messages between the document and the SOAP test service inside a
// private network namespace of the test: the media page's URL, a recording
// uploaded and fetched back through the codec, and every way a download can
// fail leaving no file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client_doc.h"
#include "private_network.h"
#include "sound/wav.h"
#include "testing/peer_process.h"
#include "testing/soap_service.h"
#include "testing/subprocess.h"
#include "ui-base/kuv_wave.h"
#include "voice-codec/ymel2.h"
#include "voice_media.h"
#include "win/module.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kuv_test::SoapAnswer;
using kuv_test::SoapService;

constexpr const char* kMediaPath = "/KUVSERVER/KuvGetMedia/Default.aspx";

// Only the file name is encoded. The user id and password are expected to arrive as Base64 already
// and go in unchanged, with their "/" and "+". A space becomes %20 and not "+", the byte 0xE9
// becomes %E9, and "-_.~" stay as they are.
TEST(VoiceMediaUrl, KeysInOrderWithTheFileNamePercentEncoded) {
    const struct {
        const char* file;
        const char* url;
    } cases[] = {
        {"voice.wav",
         "http://host/KUVSERVER/KuvGetMedia/Default.aspx?userid=YT4/&passwd=fn5+&file=voice.wav"},
        {"a&b c.wav",
         "http://host/KUVSERVER/KuvGetMedia/"
         "Default.aspx?userid=YT4/&passwd=fn5+&file=a%26b%20c.wav"},
        {"-_.~%?=/\xe9",
         "http://host/KUVSERVER/KuvGetMedia/"
         "Default.aspx?userid=YT4/&passwd=fn5+&file=-_.~%25%3F%3D%2F%E9"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(KuvMediaUrl("host", "YT4/", "fn5+", c.file), c.url) << c.file;
    }
}

// One second of a 16-bit mono tone at 11025 Hz, as the recorder writes it.
std::string ToneWav() {
    kuv::sound::StreamFormat format;
    format.rate = 11025;
    std::string samples;
    for (int i = 0; i < 11025; ++i) {
        // The remainder runs from 0 to 1999, so samples lie between -8000 and 7992 and fit 16
        // bits. At i = 28 the product is 1036, which gives 36 * 8 = 288.
        const auto value = static_cast<std::int16_t>(((i * 37) % 2000 - 1000) * 8);
        // WAV samples are little-endian, so the low byte goes first whatever the byte order of the
        // machine. The whole tone is 22050 bytes of samples.
        samples += static_cast<char>(value & 0xff);
        samples += static_cast<char>((value >> 8) & 0xff);
    }
    std::uint8_t header[44];
    kuv::sound::BuildWavHeader(format, static_cast<std::uint32_t>(samples.size()), header);
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + samples;
}

// A 16-bit mono WAV file of `bytes` bytes in all.
std::string WavOfSize(std::size_t bytes) {
    kuv::sound::StreamFormat format;
    format.rate = 11025;
    std::uint8_t header[44];
    // The header is told the size of the samples alone. `bytes` must be at least 44, since the
    // unsigned subtraction would wrap round below that.
    kuv::sound::BuildWavHeader(format, static_cast<std::uint32_t>(bytes - sizeof header), header);
    std::string wav(reinterpret_cast<const char*>(header), sizeof header);
    // Fills up with zero samples, which are silence, to exactly the size asked for.
    wav.resize(bytes, '\0');
    return wav;
}

class VoiceExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once. The test body then does not run but TearDown still does,
        // so TearDown must not rely on service_ or doc_ being set.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        // A folder of its own for TMPDIR keeps the recording and the played file, which lie
        // directly in dir_, out of what TemporaryFiles counts.
        temp_ = dir_.path() + "/tmp";
        fs::create_directories(temp_);
        ::setenv("TMPDIR", temp_.c_str(), 1);
        const std::string folder = dir_.path() + "/program";
        fs::create_directories(folder);
        fs::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so", folder + "/libKuvCoop.so");
        win::SetProgramFolderForTesting(folder);
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        kuv_test::SoapServiceOptions options;
        options.lifetime = 50s;
        std::string why;
        service_ = kuv_test::StartPrivateSoapService(options, &why);
        ASSERT_NE(service_, nullptr) << why;
        // Made after the program folder and XDG_CONFIG_HOME are redirected, because the
        // constructor reads the settings from there. The assignments below then override what it
        // loaded.
        doc_ = std::make_unique<CKuvClientDoc>();
        doc_->m_bServer = 1;
        doc_->m_strServer = kuv_e2e::kPeerHost;
        // Both texts are three bytes long, so their Base64 has no padding, and between them they
        // yield "/" and "+", the characters that would show if the URL escaped them.
        doc_->m_strId = "a>?";      // Base64 YT4/
        doc_->m_strPasswd = "~~~";  // Base64 fn5+
        doc_->m_strVoice = "/Voice";
        doc_->m_strNamespace = "server";  // the service's namespace host
        destination_ = dir_.path() + "/played.wav";
    }
    void TearDown() override { win::SetProgramFolderForTesting(""); }

    // Files left in the private temporary folder.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(temp_)) {
            // Looks into subfolders too, so a file in a nested temporary folder counts as left
            // behind, while an empty folder does not.
            if (!entry.is_directory()) files.push_back(entry.path().filename().string());
        }
        return files;
    }

    std::string WriteRecording() const {
        const std::string path = dir_.path() + "/recorded.wav";
        kuv_test::WriteFile(path, ToneWav());
        return path;
    }

    kuv_test::TempDir dir_;
    std::string temp_;
    std::string destination_;
    std::unique_ptr<SoapService> service_;
    std::unique_ptr<CKuvClientDoc> doc_;
};

TEST_F(VoiceExchange, TheMediaPageIsAskedWithTheKeysInOrderAndOneFileParameter) {
    service_->Script(kMediaPath, SoapAnswer::Raw(200, ToneWav()));
    EXPECT_NE(doc_->GetMedia("a&b c.wav", destination_.c_str()), 0);
    const auto requests = service_->Requests();
    // Exactly one request: a retry or a second lookup would fail here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, kMediaPath);
    EXPECT_EQ(requests[0].query, "userid=YT4/&passwd=fn5+&file=a%26b%20c.wav");
    // A plain WAV file is copied as it came.
    EXPECT_EQ(kuv_test::ReadFile(destination_), ToneWav());
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(VoiceExchange, AnUploadIsTheRecordingAndComesBackAsTheCodecDecodesIt) {
    const std::string recording = WriteRecording();
    EXPECT_EQ(doc_->SendVoice("sip:bob@example", "Bob", recording.c_str()), TRUE);
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Each problem the service noted about the request becomes a failure of its own, without
    // stopping the test.
    for (const std::string& problem : requests[0].problems) ADD_FAILURE() << problem;
    EXPECT_EQ(requests[0].operation, "SendVoice");
    EXPECT_EQ(requests[0].Field("strTargetSipUri"), "sip:bob@example");
    const auto voices = service_->Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].uploaded, ToneWav());
    // If the service stored the recording unchanged, the comparison at the end would also pass
    // without any decoding.
    ASSERT_NE(voices[0].encoded, voices[0].uploaded);

    ASSERT_NE(doc_->GetMedia(voices[0].file.c_str(), destination_.c_str()), 0);
    const std::string encoded = dir_.path() + "/encoded";
    const std::string decoded = dir_.path() + "/decoded.wav";
    kuv_test::WriteFile(encoded, voices[0].encoded);
    // Decodes the stored bytes directly with the codec for the comparison. The download is
    // measured against this and not against the original recording, so the test does not require
    // the codec to be lossless.
    ASSERT_NE(yMel2DecodeFileToFile(encoded.c_str(), decoded.c_str()), 0);
    EXPECT_EQ(kuv_test::ReadFile(destination_), kuv_test::ReadFile(decoded));
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(VoiceExchange, AnAnswerThatIsNoWholeVoiceMessageFailsAndLeavesNoFile) {
    const std::string recording = WriteRecording();
    ASSERT_EQ(doc_->SendVoice("sip:bob@example", "Bob", recording.c_str()), TRUE);
    const std::string stored = service_->Voices().at(0).file;
    const std::string encoded = service_->Voices().at(0).encoded;
    // The row without a script comes first, before this test has scripted the media page, so the
    // service itself answers for a name it does not hold. The last row is one byte above the
    // player's limit, the smallest size that must be refused.
    const struct {
        const char* what;
        bool scripted;
        SoapAnswer answer;
        std::string file;
    } cases[] = {
        {"missing file", false, {}, "voice99.kvm"},
        {"error page 404", true, SoapAnswer::ErrorPage(404), stored},
        {"error page 500", true, SoapAnswer::ErrorPage(500), stored},
        {"cut short", true, SoapAnswer::CutShort(encoded), stored},
        {"redirect elsewhere", true, SoapAnswer::RedirectTo("http://127.0.0.9/voice1.kvm"), stored},
        {"larger than the player takes", true,
         SoapAnswer::Raw(200, WavOfSize(CKuvPlayWave::kMaxImageBytes + 1)), stored},
    };
    for (const auto& c : cases) {
        if (c.scripted) service_->Script(kMediaPath, c.answer);
        // An older file at the destination shows that a failed download also removes what was
        // there, and does not merely avoid creating a file.
        kuv_test::WriteFile(destination_, "old");
        EXPECT_EQ(doc_->GetMedia(c.file.c_str(), destination_.c_str()), 0) << c.what;
        EXPECT_FALSE(fs::exists(destination_)) << c.what;
        EXPECT_TRUE(TemporaryFiles().empty()) << c.what;
    }
    // With the server flag off the call must fail before it reaches the network, which the
    // unchanged number of requests proves.
    const std::size_t asked = service_->Requests().size();
    doc_->m_bServer = 0;
    EXPECT_EQ(doc_->GetMedia(stored.c_str(), destination_.c_str()), 0);
    EXPECT_EQ(service_->Requests().size(), asked);
}

TEST_F(VoiceExchange, AFailedUploadTellsItsStep) {
    const std::string recording = WriteRecording();
    const struct {
        const char* what;
        std::string path;
        SoapAnswer answer;
        const char* box;  // the end of the box's text
    } cases[] = {
        {"no file", dir_.path() + "/none.wav", SoapAnswer::Result("TRUE"), "\r\n[CreateFile]"},
        {"empty answer", recording, SoapAnswer::Empty(), "\r\n[Soap.ReadRequest]"},
        {"fault", recording, SoapAnswer::Fault("Bad user"), "Bad user"},
        {"refused", recording, SoapAnswer::Result("FALSE"), ""},
    };
    for (const auto& c : cases) {
        service_->Script("/Voice", c.answer);
        // Replaces the text left by the previous case, so that what is read below comes from this
        // SendVoice.
        doc_->PostMessageBox("", 0);
        EXPECT_EQ(doc_->SendVoice("sip:bob@example", "Bob", c.path.c_str()), FALSE) << c.what;
        const std::string box = doc_->GetPendingBoxText().GetString();
        const std::string end = c.box;
        // An empty end would match any text in the check below, so this case asks for an empty box
        // explicitly.
        if (end.empty()) {
            EXPECT_EQ(box, "") << c.what;
        }
        // The size is compared first because the subtraction would wrap round for a box shorter
        // than the expected end.
        EXPECT_TRUE(box.size() >= end.size() &&
                    box.compare(box.size() - end.size(), end.size(), end) == 0)
            << c.what << ": " << box;
        // Only the cases that name a step in brackets must also open with the general message and
        // an error code; the fault is checked by its end alone.
        if (std::string(c.box).rfind("\r\n[", 0) == 0) {
            EXPECT_EQ(box.rfind("Failed to send voice\r\n[0x", 0), 0u) << box;
        }
    }
    EXPECT_EQ(service_->Voices().size(), 0u);
}

}  // namespace
