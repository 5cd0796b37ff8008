// Voice messages through the whole session on the headless backend, with the
// scripted SIP control and the SOAP test service inside a private network
// namespace of the test: SendVoice opens the record dialog in the operating
// state, a recording from the file sound device is sent and the dialog ends
// with the operation; NewVoice fetches, decodes and plays the message once and
// the line is waiting again. No temporary file stays behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "modal_step.h"
#include "private_network.h"
#include "resource.h"
#include "session_fixture.h"
#include "sound/device.h"
#include "testing/mm_test_support.h"
#include "testing/soap_service.h"
#include "voice_dialogs.h"

namespace client_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kuv::sound::testing::PumpUntil;

constexpr DWORD kRate = 11025;

std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> files;
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || !fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.push_back(entry.path().filename().string());
    }
    return files;
}

class VoiceFlow : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        kuv_test::SoapServiceOptions options;
        options.lifetime = 50s;
        std::string why;
        service_ = kuv_test::StartPrivateSoapService(options, &why);
        ASSERT_NE(service_, nullptr) << why;
        kuv::sound::StreamFormat format;
        format.rate = kRate;
        source_ = kuv::sound::testing::Ramp(kRate * 8);
        capture_ = sounds_.File("capture.wav");
        ASSERT_TRUE(kuv::sound::testing::WriteBytes(
            capture_, kuv::sound::testing::WavImage(format, source_)));
        session_ = std::make_unique<Session>();
        ASSERT_TRUE(session_->ok());
        // Set after the session's environment, which restores them at its end.
        ::setenv(kuv::sound::kEnvCaptureFile, capture_.c_str(), 1);
        ::setenv(kuv::sound::kEnvDevice, "null", 1);
        ASSERT_TRUE(session_->LogOn());
        // The web service, as the user's data would name it.
        CKuvClientDoc& doc = session_->Doc();
        doc.m_bServer = 1;
        doc.m_strServer = kuv_e2e::kPeerHost;
        doc.m_strNamespace = "server";
        doc.m_strVoice = "/Voice";
        doc.m_nKeepAliveInterval = 0;
    }
    void TearDown() override { session_.reset(); }

    kuv::sound::testing::TempDir sounds_;
    std::string capture_;
    std::vector<std::int16_t> source_;
    std::unique_ptr<kuv_test::SoapService> service_;
    std::unique_ptr<Session> session_;
};

TEST_F(VoiceFlow, SendVoiceRecordsAndUploadsTheRecordingThenTheLineWaitsAgain) {
    CKuvClientDoc& doc = session_->Doc();
    doc.m_nVoiceRecMaxTime = 1;
    // Inside the dialog: Record, wait for the recorder's limit, Send.
    CStepper stepper;
    ASSERT_TRUE(stepper.Make());
    int step = 0;
    bool recorded = false;
    stepper.step = [&](HWND) {
        auto* dialog = dynamic_cast<CKuvSendVoiceDialog*>(doc.GetOpenDialog());
        if (dialog == nullptr || dialog->m_hWnd == nullptr) {
            if (step < 100) stepper.PostMessage(WM_APP + 1);
            ++step;
            return;
        }
        EXPECT_EQ(doc.GetCallState(), 9);
        ::SendMessage(dialog->m_hWnd, WM_COMMAND, 32929, 0);  // Record
        recorded = PumpUntil([&] { return !dialog->m_btnRecord.IsChecked(); }, 4s);
        ::SendMessage(dialog->m_hWnd, WM_COMMAND, 32930, 0);  // Send
    };
    stepper.PostMessage(WM_APP + 1);
    doc.OpenSendVoice("Bob", "sip:bob@example");
    session_->Pump();
    EXPECT_TRUE(recorded);
    EXPECT_EQ(doc.GetOpenDialog(), nullptr) << "the operation's end closed the dialog";
    EXPECT_EQ(doc.GetCallState(), 2);

    const auto voices = service_->Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].targetUri, "sip:bob@example");
    // The upload is the recording: a WAV of the captured samples from the start.
    kuv::sound::WavInfo info{};
    const std::vector<std::uint8_t> image(voices[0].uploaded.begin(), voices[0].uploaded.end());
    const std::vector<std::int16_t> samples = kuv::sound::testing::Samples(image, &info);
    EXPECT_EQ(info.rate, kRate);
    EXPECT_EQ(info.channels, 1);
    ASSERT_GE(samples.size(), kRate);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), source_.begin()));
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(VoiceFlow, NewVoicePlaysTheFetchedMessageOnceAndTheLineWaitsAgain) {
    const auto tone = kuv::sound::testing::WavImage(
        [] {
            kuv::sound::StreamFormat format;
            format.rate = kRate;
            return format;
        }(),
        kuv::sound::testing::Ramp(kRate));
    service_->Script("/KUVSERVER/KuvGetMedia/Default.aspx",
                     kuv_test::SoapAnswer::Raw(200, std::string(tone.begin(), tone.end())));
    CKuvClientDoc& doc = session_->Doc();
    doc.m_nUseAutoPlay = 1;
    doc.m_nUseAutoClose = 1;
    const auto started = std::chrono::steady_clock::now();
    doc.NewVoice("voice1.kvm", "Alice", "2026/12/19 07:00", 0);
    session_->Pump();
    PumpUntil([&] { return doc.GetCallState() == 2 && doc.GetOpenDialog() == nullptr; }, 5s);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "the second was played";
    EXPECT_EQ(doc.GetCallState(), 2);
    EXPECT_EQ(doc.GetOpenDialog(), nullptr);
    EXPECT_EQ(doc.m_nNewVoice, 0);
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "userid=YWxpY2U=&passwd=c2VjcmV0&file=voice1.kvm");
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(VoiceFlow, AMissingMessageShowsItsBoxAndTheLineWaitsAgain) {
    CKuvClientDoc& doc = session_->Doc();
    doc.PlayVoice("gone.kvm", "Alice", "", 0, 0);
    session_->Pump();
    PumpUntil([&] { return doc.GetCallState() == 2; }, 3s);
    session_->Pump();
    EXPECT_EQ(doc.GetCallState(), 2);
    EXPECT_EQ(doc.GetOpenDialog(), nullptr);
    ASSERT_FALSE(session_->App().boxes.empty());
    EXPECT_NE(session_->App().boxes.back().find("Failed to get voice\r\n[0x"), std::string::npos)
        << session_->App().boxes.back();
    EXPECT_TRUE(TemporaryFiles().empty());
}

}  // namespace
}  // namespace client_test
