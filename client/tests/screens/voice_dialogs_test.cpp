// The voice-message dialogs on the headless backend: recording from a file
// sound device up to the configured limit, playing the recording back in a
// loop, and the play dialog's three ways of playing a message fetched from the
// SOAP test service (inside a private network namespace of the test), its
// failure box, and the temporary files gone when a dialog has ended.
#include "voice_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "private_network.h"
#include "resource.h"
#include "run_modal.h"
#include "screens_app.h"
#include "sound/device.h"
#include "testing/mm_test_support.h"
#include "testing/soap_service.h"

namespace screens_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kuv::sound::testing::PumpUntil;

// Sample rate of the test tones. With 16-bit mono samples one second takes 22050 bytes, which the
// size check of the recording relies on.
constexpr DWORD kRate = 11025;

// The length is given in frames, so kRate * 8 is eight seconds and kRate one.
std::vector<std::uint8_t> Tone(std::size_t frames) {
    kuv::sound::StreamFormat format;
    format.rate = kRate;
    return kuv::sound::testing::WavImage(format, kuv::sound::testing::Ramp(frames));
}

bool Visible(const CWnd& control) {
    return control.IsWindowVisible() != FALSE;
}

bool Enabled(const CWnd& control) {
    return control.IsWindowEnabled() != FALSE;
}

// SendMessage returns only after the button has handled the click, so a test can check the outcome
// on its next line.
void Click(const CWnd& button) {
    ::SendMessage(button.m_hWnd, BM_CLICK, 0, 0);
}

// Files left in the private temporary folder.
std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> files;
    const char* folder = std::getenv("TMPDIR");
    // An unset or absent folder counts as holding no files.
    if (folder == nullptr || !fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Only files are listed, at any depth; an empty subfolder left behind is not reported.
        if (!entry.is_directory()) files.push_back(entry.path().filename().string());
    }
    return files;
}

class SendVoiceDialog : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        capture_ = sounds_.File("capture.wav");
        // Eight seconds of input is longer than any limit set in these tests, so a recording ends
        // through its limit or a stop and not because the input ran out.
        ASSERT_TRUE(kuv::sound::testing::WriteBytes(capture_, Tone(kRate * 8)));
        ::setenv(kuv::sound::kEnvCaptureFile, capture_.c_str(), 1);
        ::setenv(kuv::sound::kEnvDevice, "null", 1);
    }

    // Records until the recorder ends by itself or `limit` passes.
    static bool WaitForRecorded(CKuvSendVoiceDialog& dialog, std::chrono::milliseconds limit) {
        // A checked Record button stands for a recording under way. The result is false when the
        // limit passes first, which the callers assert on.
        return PumpUntil([&] { return !dialog.m_btnRecord.IsChecked(); }, limit);
    }

    // Owns the folder of the capture file and so has to live as long as the test that records from
    // it.
    kuv::sound::testing::TempDir sounds_;
    std::string capture_;
};

TEST_F(SendVoiceDialog, RecordsUpToTheLimitAndThenOffersPlayAndSend) {
    doc_->m_nVoiceRecMaxTime = 2;
    CKuvSendVoiceDialog dialog(doc_);
    dialog.m_strTargetUri = "sip:bob@example";
    std::size_t recordedBytes = 0;
    RunModal(dialog, {[&](HWND) {
                          int low = -1;
                          int high = -1;
                          dialog.m_progress.GetRange(low, high);
                          EXPECT_EQ(low, 0);
                          // The progress range runs in seconds, from 0 to the configured limit of
                          // 2.
                          EXPECT_EQ(high, 2);
                          EXPECT_TRUE(Visible(dialog.m_btnRecord));
                          EXPECT_FALSE(Visible(dialog.m_btnStopRecording));
                          EXPECT_FALSE(Visible(dialog.m_btnStopPlaying));
                          EXPECT_FALSE(Enabled(dialog.m_btnPlay));
                          EXPECT_FALSE(Enabled(dialog.m_btnSend));
                          Click(dialog.m_btnRecord);
                      },
                      [&](HWND) {
                          // This step runs after the messages posted by the click have been
                          // handled, so the dialog is already in its recording state.
                          EXPECT_TRUE(dialog.m_btnRecord.IsChecked());
                          EXPECT_FALSE(Visible(dialog.m_btnRecord));
                          EXPECT_TRUE(Visible(dialog.m_btnStopRecording));
                          EXPECT_STREQ(dialog.m_strStatus, "Recording ...");
                          // Six seconds is three times the recording limit; reaching it means the
                          // recorder did not stop by itself.
                          ASSERT_TRUE(WaitForRecorded(dialog, 6s));
                          EXPECT_EQ(dialog.m_progress.GetPos(), 2);
                          EXPECT_TRUE(Visible(dialog.m_btnRecord));
                          EXPECT_FALSE(Visible(dialog.m_btnStopRecording));
                          EXPECT_TRUE(Enabled(dialog.m_btnPlay));
                          EXPECT_TRUE(Enabled(dialog.m_btnSend));
                          // After a good recording the focus is on Send; after one stopped too
                          // early, as in the next test, it is on Record.
                          EXPECT_EQ(::GetFocus(), dialog.m_btnSend.m_hWnd);
                          // The size has to be read while the dialog is open, because the file is
                          // gone once it has ended, as the last check of this test requires.
                          recordedBytes = fs::file_size(dialog.m_strFile.GetString());
                      }});
    // Two seconds of 16-bit mono samples after the header, and at most the
    // part of a buffer that was under way when the recorder stopped itself.
    EXPECT_GE(recordedBytes, 44u + 2u * kRate * 2u);
    // The lower bound is 44 + 2 * 11025 * 2 = 44144 bytes. The upper one adds 11025 bytes, half a
    // second of sound, and gives 55169.
    EXPECT_LT(recordedBytes, 44u + 2u * kRate * 2u + kRate);
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SendVoiceDialog, AStopBeforeTheFirstSecondLeavesNothingToSend) {
    CKuvSendVoiceDialog dialog(doc_);
    RunModal(dialog, {[&](HWND) { Click(dialog.m_btnRecord); },
                      [&](HWND) {
                          Click(dialog.m_btnStopRecording);
                          ASSERT_TRUE(WaitForRecorded(dialog, 2s));
                          // The progress counts whole seconds, so a recording stopped at once
                          // stays at 0 and leaves Send disabled.
                          EXPECT_EQ(dialog.m_progress.GetPos(), 0);
                          EXPECT_FALSE(Enabled(dialog.m_btnSend));
                          EXPECT_EQ(::GetFocus(), dialog.m_btnRecord.m_hWnd);
                          // Send does nothing then, not even end the operation.
                          ::SendMessage(dialog.m_hWnd, WM_COMMAND, 32930, 0);
                      }});
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SendVoiceDialog, CancelBeforeAnyRecordingOnlyEndsTheOperation) {
    CKuvSendVoiceDialog dialog(doc_);
    // Taken inside the step, because RunModal closes the dialog after the last step and it would
    // look closed from out here in any case.
    bool open = false;
    RunModal(dialog, {[&](HWND hwnd) {
                 ::SendMessage(hwnd, WM_COMMAND, 32928, 0);
                 ::SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
                 // The dialog waits for the line's state change to end.
                 open = dialog.ContinueModal() != FALSE;
             }});
    EXPECT_TRUE(open);
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(SendVoiceDialog, PlayBackLoopsUntilStoppedAndRecordingAgainStartsOver) {
    // One second keeps the recording shorter than the 1.5 s of playing below, which is what makes
    // the loop visible.
    doc_->m_nVoiceRecMaxTime = 1;
    CKuvSendVoiceDialog dialog(doc_);
    // The click and the wait are separate steps, so whatever the click posts is handled before the
    // waiting begins.
    RunModal(dialog, {[&](HWND) { Click(dialog.m_btnRecord); },
                      [&](HWND) { ASSERT_TRUE(WaitForRecorded(dialog, 4s)); },
                      [&](HWND) {
                          Click(dialog.m_btnPlay);
                          EXPECT_TRUE(dialog.m_btnPlay.IsChecked());
                          EXPECT_TRUE(Visible(dialog.m_btnStopPlaying));
                          EXPECT_FALSE(Visible(dialog.m_btnPlay));
                          // Send and Record are both locked while the recording plays and come
                          // back once it stops.
                          EXPECT_FALSE(Enabled(dialog.m_btnSend));
                          EXPECT_FALSE(Enabled(dialog.m_btnRecord));
                          // Longer than the recording: still playing.
                          PumpUntil([] { return false; }, 1500ms);
                          // 1.5 s have passed on a recording of about one second, so a button
                          // still checked means that playing started over.
                          EXPECT_TRUE(dialog.m_btnPlay.IsChecked());
                          ::SendMessage(dialog.m_hWnd, WM_COMMAND, 32931, 0);  // Play again stops
                          EXPECT_FALSE(dialog.m_btnPlay.IsChecked());
                          EXPECT_TRUE(Visible(dialog.m_btnPlay));
                          EXPECT_TRUE(Enabled(dialog.m_btnSend));
                          EXPECT_TRUE(Enabled(dialog.m_btnRecord));
                      },
                      [&](HWND) {
                          ::SendMessage(dialog.m_hWnd, WM_COMMAND, 32929, 0);  // Record
                          // Checked straight after the command: the old progress and the right to
                          // send are dropped when the new recording starts, not when it ends.
                          EXPECT_EQ(dialog.m_progress.GetPos(), 0);
                          EXPECT_FALSE(Enabled(dialog.m_btnSend));
                          ASSERT_TRUE(WaitForRecorded(dialog, 4s));
                          // Back at the limit of one second, so the second recording ran its full
                          // length too.
                          EXPECT_EQ(dialog.m_progress.GetPos(), 1);
                      }});
    EXPECT_TRUE(TemporaryFiles().empty());
}

// The play dialog against the test service in a network namespace.
class PlayVoiceDialog : public ScreensFixture {
protected:
    void SetUp() override {
        // The skip comes before the application is started. TearDown then finds a null frame and
        // closes nothing.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        kuv_test::SoapServiceOptions options;
        options.lifetime = 50s;
        std::string why;
        // A null result means the service did not start; the reason is in why and goes into the
        // failure message.
        service_ = kuv_test::StartPrivateSoapService(options, &why);
        ASSERT_NE(service_, nullptr) << why;
        ScreensFixture::SetUp();
        ::setenv(kuv::sound::kEnvDevice, "null", 1);
        doc_->m_bServer = 1;
        doc_->m_strServer = kuv_e2e::kPeerHost;
        doc_->m_strNamespace = "server";
        doc_->m_strId = "bob";
        doc_->m_strPasswd = "secret";
        // The length matters to the tests below: 1.5 s of waiting passes one round of the message
        // and 2.5 s passes two.
        const auto tone = Tone(kRate);  // one second
        const std::string wav(tone.begin(), tone.end());
        // Any message name gets this tone, since the answer belongs to the path and the name
        // travels in the query.
        service_->Script("/KUVSERVER/KuvGetMedia/Default.aspx",
                         kuv_test::SoapAnswer::Raw(200, wav));
    }

    std::unique_ptr<kuv_test::SoapService> service_;
};

TEST_F(PlayVoiceDialog, ByHandPlayStartsALoopAndClickStopsIt) {
    doc_->m_nVoiceAutoPlay = 0;
    doc_->m_nNewVoice = 1;
    CKuvPlayVoiceDialog dialog(doc_);
    // Auto-close is asked for here, yet the message loops and the dialog stays open, because play
    // was started by hand.
    dialog.Prepare("Alice", "voice1.kvm", "2026/12/19 07:00", 1);
    RunModal(dialog, {[&](HWND) {
                          EXPECT_EQ(doc_->m_nNewVoice, 0);  // the alert played once
                          EXPECT_TRUE(Visible(dialog.m_btnPlay));
                          EXPECT_TRUE(Enabled(dialog.m_btnPlay));
                          EXPECT_FALSE(Visible(dialog.m_btnStop));
                          EXPECT_STREQ(dialog.m_strHeader, "From : Alice");
                          // The message is already in its temporary file when the first step runs,
                          // before Play has been pressed.
                          EXPECT_TRUE(fs::exists(dialog.m_strFile.GetString()));
                          Click(dialog.m_btnPlay);
                          EXPECT_TRUE(dialog.m_btnPlay.IsChecked());
                          EXPECT_TRUE(Visible(dialog.m_btnStop));
                          PumpUntil([] { return false; }, 1500ms);
                          // 1.5 s after the click the one-second message has ended once, so it
                          // must have started again.
                          EXPECT_TRUE(dialog.m_btnPlay.IsChecked());  // looping
                          // CLICK acts only while Play is visible: Stop first.
                          Click(dialog.m_btnStop);
                          EXPECT_FALSE(dialog.m_btnPlay.IsChecked());
                          ::SendMessage(dialog.m_hWnd, WM_COMMAND, ID_CLICK, 0);
                          EXPECT_TRUE(dialog.m_btnPlay.IsChecked());
                          EXPECT_TRUE(Visible(dialog.m_btnStop));
                      },
                      [&](HWND) { ::SendMessage(dialog.m_hWnd, WM_COMMAND, ID_DBLCLICK, 0); }});
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_TRUE(TemporaryFiles().empty());
    const auto requests = service_->Requests();
    // The message was played twice in this test but fetched only once; both rounds used the same
    // temporary file.
    ASSERT_EQ(requests.size(), 1u);
    // The user id and password are sent encoded, the file name as it was given to Prepare.
    EXPECT_EQ(requests[0].query, "userid=Ym9i&passwd=c2VjcmV0&file=voice1.kvm");
}

TEST_F(PlayVoiceDialog, AutomaticPlayLoopsUnlessANewMessageMayCloseItself) {
    // Only a message that is both new and allowed to close itself plays once. Each of the other
    // two rows turns off one of these conditions, and the message then loops until stopped.
    const struct {
        const char* what;
        int autoClose;
        int isNew;
        bool once;  // played once, with Stop and Close disabled, then closed
    } cases[] = {
        {"new message, auto-close", 1, 1, true},
        {"new message, no auto-close", 0, 1, false},
        {"listed message, auto-close", 1, 0, false},
    };
    for (const auto& c : cases) {
        doc_->m_nVoiceAutoPlay = 1;
        doc_->m_nVoiceIsNew = c.isNew;
        // A fresh dialog for each row, while the document is shared, so the document fields the
        // rows depend on are set again every time.
        CKuvPlayVoiceDialog dialog(doc_);
        dialog.Prepare("Alice", "voice1.kvm", "", c.autoClose);
        bool closedItself = false;
        std::chrono::steady_clock::duration took{};
        RunModal(dialog, {[&](HWND) {
                     EXPECT_TRUE(dialog.m_btnPlay.IsChecked()) << c.what;
                     EXPECT_FALSE(Visible(dialog.m_btnPlay)) << c.what;
                     EXPECT_TRUE(Visible(dialog.m_btnStop)) << c.what;
                     // While the message plays just once the user can neither stop nor close it; a
                     // looping message leaves both buttons enabled.
                     EXPECT_EQ(Enabled(dialog.m_btnStop), !c.once) << c.what;
                     EXPECT_EQ(Enabled(dialog.m_btnClose), !c.once) << c.what;
                     const auto started = std::chrono::steady_clock::now();
                     // 2.5 s is more than two rounds of the message. A looping dialog runs into
                     // this limit and gives false, and RunModal closes it afterwards.
                     closedItself = PumpUntil([&] { return !dialog.ContinueModal(); }, 2500ms);
                     took = std::chrono::steady_clock::now() - started;
                 }});
        EXPECT_EQ(closedItself, c.once) << c.what;
        if (c.once) {
            // The whole second of the message was played first.
            EXPECT_GE(took, 900ms) << c.what;
        }
        EXPECT_TRUE(TemporaryFiles().empty()) << c.what;
    }
}

TEST_F(PlayVoiceDialog, AMessageThatCannotBeFetchedGivesItsBoxAndCloses) {
    // Set after SetUp, so for this test the same path answers with an error page in place of the
    // tone.
    service_->Script("/KUVSERVER/KuvGetMedia/Default.aspx", kuv_test::SoapAnswer::ErrorPage(404));
    CKuvPlayVoiceDialog dialog(doc_);
    dialog.Prepare("Alice", "gone.kvm", "", 0);
    bool stepped = false;
    // The dialog ends with IDCANCEL before the step gets its turn, so stepped staying false shows
    // that it never stood open for the user.
    EXPECT_EQ(RunModal(dialog, {[&](HWND) { stepped = true; }}), IDCANCEL);
    EXPECT_FALSE(stepped);
    // Find giving 0 means the text begins with these words; the error number after 0x is left
    // open. The box is read from the document, which holds it as pending.
    EXPECT_EQ(doc_->GetPendingBoxText().Find("Failed to get voice\r\n[0x"), 0)
        << doc_->GetPendingBoxText().GetString();
    EXPECT_EQ(doc_->GetPendingBoxType(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(TemporaryFiles().empty());
}

}  // namespace
}  // namespace screens_test
