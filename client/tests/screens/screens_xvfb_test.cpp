// The bars in the 240 x 320 handset window and the confirmation and settings
// dialogs on a private X display, written as PNG files into the build tree
// (screenshots/) for people to look at. Each picture's controls are checked to
// lie inside their window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "afx/backend.h"
#include "call_dialogs.h"
#include "confirm_dialog.h"
#include "dtmf_dialog.h"
#include "gtkdesktop/desktop.h"
#include "resource.h"
#include "run_modal.h"
#include "run_until.h"
#include "screens_app.h"
#include "settings_dialog.h"
#include "sound/device.h"
#include "testing/mm_test_support.h"
#include "testing/soap_service.h"
#include "voice_dialogs.h"
#include "talk_dialog.h"
#include "volume_dialog.h"
#include "xvfb_display.h"

namespace screens_test {
namespace {

// Set during static initialisation, ahead of the tests registered further down, so the desktop is
// chosen before any of them makes a window.
const bool g_display = gtk_test::UseXvfbDesktop();

std::string ShotPath(const char* name) {
    return std::string(KUV_SCREENSHOT_DIR) + "/" + name + ".png";
}

// Draws the window afresh and writes it; false when nothing was written.
bool Shoot(HWND hwnd, const char* name) {
    // The waits on both sides of the redraw add up to half a second, so timers, recording and
    // playback move on during a shot; tests that depend on time have to count it in.
    gtk_test::RunFor(300);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    gtk_test::RunFor(200);
    const std::string path = ShotPath(name);
    // Removes the picture of an earlier run; without this a stale file could satisfy the size
    // check at the end.
    unlink(path.c_str());
    if (!gtkdesktop::SnapshotWindow(hwnd, path)) return false;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size > 200;
}

// The visible controls of `parent` (and of its visible child dialogs) that do
// not lie wholly inside `parent`'s client area.
std::vector<int> ControlsOutside(HWND parent, const CRect& bounds) {
    // The bounds are in screen coordinates, as GetWindowRect gives them, and are passed on
    // unchanged. Controls inside a child dialog are therefore measured against the outermost area,
    // not against their own parent.
    std::vector<int> outside;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // A hidden child is skipped together with everything below it, so the settings pages that
        // are not on show add nothing.
        if (!::IsWindowVisible(child)) continue;
        CRect rect;
        ::GetWindowRect(child, &rect);
        // Touching an edge is allowed: with bounds.right at 240, a control ending at 240 passes
        // and one ending at 241 is reported. The presence box is excused from the bottom edge
        // only; its other three edges still count.
        if (rect.left < bounds.left || rect.top < bounds.top || rect.right > bounds.right ||
            (rect.bottom > bounds.bottom && ::GetDlgCtrlID(child) != ID_PRESENCE))
            outside.push_back(::GetDlgCtrlID(child));
        std::vector<int> inner = ControlsOutside(child, bounds);
        outside.insert(outside.end(), inner.begin(), inner.end());
    }
    return outside;
}

CRect ScreenClientRect(HWND hwnd) {
    // GetClientRect starts at 0, 0, so both corners have to be moved to screen coordinates. RECT
    // holds left, top, right, bottom in that order, which lets each pair be passed as a POINT.
    CRect rect;
    ::GetClientRect(hwnd, &rect);
    ::ClientToScreen(hwnd, reinterpret_cast<POINT*>(&rect.left));
    ::ClientToScreen(hwnd, reinterpret_cast<POINT*>(&rect.right));
    return rect;
}

TEST_F(ScreensFixture, BarsInTheHandsetWindow) {
    doc_->m_bVoicePage = 1;
    doc_->m_nUseDial = 1;
    doc_->m_nUseMannerMode = 1;
    doc_->m_nUseBlockMode = 1;
    doc_->m_nUsePresence = 0;
    // The document's flags have to be set before this, since the bars get their WM_INITIALUPDATE
    // here.
    RefreshBars();
    TheLog().statusText = "Waiting";
    // The text goes into the log first, because the frame's update handler reads it from there.
    frame_->statusBar.UpdateStatus();
    ASSERT_TRUE(Shoot(frame_->m_hWnd, "client-bars"));
    SIZE shown{};
    ASSERT_TRUE(gtkdesktop::DisplayedWindowSize(frame_->m_hWnd, &shown));
    EXPECT_EQ(shown.cx, 240);
    EXPECT_EQ(shown.cy, 320);
    for (CWnd* bar : {static_cast<CWnd*>(&frame_->toolBar), static_cast<CWnd*>(&frame_->statusBar)})
        EXPECT_EQ(ControlsOutside(bar->m_hWnd, ScreenClientRect(bar->m_hWnd)), std::vector<int>{});
}

TEST_F(ScreensFixture, BarsWithPresenceAndReturn) {
    doc_->m_nUsePresence = 1;
    // The status bar's own controls are filled and shown by hand, so the picture holds the
    // presence box and the return button together, the fullest layout tested here.
    frame_->statusBar.m_cmbPresence.AddString("Online");
    frame_->statusBar.m_cmbPresence.SetCurSel(0);
    frame_->statusBar.m_btnReturn.ShowWindow(SW_SHOWNA);
    RefreshBars();
    TheLog().statusText = "Holding";
    frame_->statusBar.UpdateStatus();
    ASSERT_TRUE(Shoot(frame_->m_hWnd, "client-bars-presence-return"));
    EXPECT_EQ(ControlsOutside(frame_->statusBar.m_hWnd, ScreenClientRect(frame_->statusBar.m_hWnd)),
              std::vector<int>{});
}

struct ConfirmShot {
    const char* name;
    bool logoff;
};

// Each parameter gives one picture, with the application started and closed around it by the
// fixture.
class screens_ConfirmationShot : public ScreensFixture,
                                 public ::testing::WithParamInterface<ConfirmShot> {};

TEST_P(screens_ConfirmationShot, IsWritten) {
    CKuvExitDialog exitDialog(doc_, frame_);
    CKuvLogoffDialog logoffDialog(doc_, frame_);
    // Both dialogs are built but only the chosen one is run; the logoff dialog can be used through
    // a reference to the exit dialog's type.
    CKuvExitDialog& dialog = GetParam().logoff ? logoffDialog : exitDialog;
    bool shot = false;
    RunModal(dialog, {[&](HWND hwnd) {
                 shot = Shoot(hwnd, GetParam().name);
                 EXPECT_EQ(ControlsOutside(hwnd, ScreenClientRect(hwnd)), std::vector<int>{});
                 SIZE shown{};
                 // A failed ASSERT leaves only this step, not the test. RunModal still closes the
                 // dialog afterwards, so the loop cannot hang on it.
                 ASSERT_TRUE(gtkdesktop::DisplayedWindowSize(hwnd, &shown));
                 EXPECT_EQ(shown.cx, 190);
                 EXPECT_EQ(shown.cy, 127);
             }});
    // Checked outside the loop as well, so that a dialog which ended before its step ran fails the
    // test.
    EXPECT_TRUE(shot);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, screens_ConfirmationShot,
                         ::testing::Values(ConfirmShot{"confirm-exit", false},
                                           ConfirmShot{"confirm-logoff", true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // picture names with their hyphens cannot serve here.
                             return std::string(info.param.logoff ? "Logoff" : "Exit");
                         });

TEST_F(ScreensFixture, SettingsEachTab) {
    CKuvSettingsDialog dialog(doc_, frame_);
    // One name for each page, in tab order; a further page needs an entry here, as the loop below
    // indexes this array up to kPageCount.
    const char* names[] = {"settings-login", "settings-call", "settings-notification",
                           "settings-action"};
    std::vector<Step> steps;
    for (int i = 0; i < CKuvSettingsDialog::kPageCount; ++i) {
        // The index is captured by value because the steps run only after the loop has ended. The
        // dialog and the names are captured by reference and outlive RunModal.
        steps.push_back([&, i](HWND hwnd) {
            // The first page is expected to be on show when the dialog opens, so only the later
            // ones need a click on their tab.
            if (i > 0) afx::backend::TabClicked(dialog.m_tab.m_hWnd, i);
            gtk_test::RunFor(100);
            ASSERT_TRUE(dialog.Page(i)->IsWindowVisible());
            EXPECT_TRUE(Shoot(hwnd, names[i])) << names[i];
            EXPECT_EQ(ControlsOutside(hwnd, ScreenClientRect(hwnd)), std::vector<int>{})
                << names[i];
            SIZE shown{};
            ASSERT_TRUE(gtkdesktop::DisplayedWindowSize(hwnd, &shown));
            // The pages have no fixed size to compare with; the dialog only has to fit the 240 x
            // 320 handset screen.
            EXPECT_LE(shown.cx, 240);
            EXPECT_LE(shown.cy, 320);
        });
    }
    RunModal(dialog, steps);
}

// ---- Voice messages ----

// One second of a 16-bit mono tone at 11025 Hz.
std::string VoiceTone() {
    kuv::sound::StreamFormat format;
    format.rate = 11025;
    // 11025 frames at 11025 frames a second make the one second.
    const auto image = kuv::sound::testing::WavImage(format, kuv::sound::testing::Ramp(11025));
    return std::string(image.begin(), image.end());
}

TEST_F(ScreensFixture, VoiceRecordingAndRecorded) {
    kuv::sound::testing::TempDir sounds;
    const std::string capture = sounds.File("capture.wav");
    const std::string tone = VoiceTone();
    ASSERT_TRUE(kuv::sound::testing::WriteBytes(
        capture, std::vector<std::uint8_t>(tone.begin(), tone.end())));
    ::setenv(kuv::sound::kEnvCaptureFile, capture.c_str(), 1);
    ::setenv(kuv::sound::kEnvDevice, "null", 1);
    // The limit of two seconds sets the timing below: the recording has to be still under way for
    // the first picture and to end by itself before the second.
    doc_->m_nVoiceRecMaxTime = 2;
    CKuvSendVoiceDialog dialog(doc_, frame_);
    dialog.m_strHeader = "To : Bob";
    RunModal(
        dialog,
        {[&](HWND) { ::SendMessage(dialog.m_btnRecord.m_hWnd, BM_CLICK, 0, 0); },
         [&](HWND hwnd) {
             // With the 500 ms that Shoot waits, the first picture is taken about 1.7 s after the
             // click, just inside the limit of 2 s. A longer wait here would show the finished
             // state instead.
             gtk_test::RunFor(1200);
             EXPECT_TRUE(Shoot(hwnd, "voice-send-recording"));
             EXPECT_EQ(ControlsOutside(hwnd, ScreenClientRect(hwnd)), std::vector<int>{});
             // The Record button stays checked while recording, so its clearing marks the end; 5 s
             // leaves ample room for what remains of the two.
             ASSERT_TRUE(gtk_test::RunUntil([&] { return !dialog.m_btnRecord.IsChecked(); }, 5000));
             EXPECT_TRUE(Shoot(hwnd, "voice-send-recorded"));
             SIZE shown{};
             ASSERT_TRUE(gtkdesktop::DisplayedWindowSize(hwnd, &shown));
             EXPECT_EQ(shown.cx, 200);
             EXPECT_EQ(shown.cy, 197);
         }});
}

TEST_F(ScreensFixture, VoicePlaying) {
    // The media page on a loopback address of its own.
    kuv_test::SoapServiceOptions options;
    options.host = "127.0.0.18";
    // Must agree with the port in m_strServer below, which is where the dialog sends its request.
    options.port = 18018;
    options.lifetime = std::chrono::seconds(30);
    kuv_test::SoapService service(options);
    ASSERT_EQ(service.Start(), "");
    service.Script(options.mediaPath, kuv_test::SoapAnswer::Raw(200, VoiceTone()));
    ::setenv(kuv::sound::kEnvDevice, "null", 1);
    doc_->m_bServer = 1;
    doc_->m_strServer = "127.0.0.18:18018";
    doc_->m_strId = "bob";
    doc_->m_strPasswd = "secret";
    // Automatic play is off, so the first picture shows the dialog at rest and the click then
    // starts the playing one.
    doc_->m_nVoiceAutoPlay = 0;
    CKuvPlayVoiceDialog dialog(doc_, frame_);
    dialog.Prepare("Alice", "voice1.kvm", "2026/12/19 07:00", 0);
    RunModal(dialog, {[&](HWND hwnd) {
                 EXPECT_TRUE(Shoot(hwnd, "voice-play"));
                 EXPECT_EQ(ControlsOutside(hwnd, ScreenClientRect(hwnd)), std::vector<int>{});
                 SIZE shown{};
                 ASSERT_TRUE(gtkdesktop::DisplayedWindowSize(hwnd, &shown));
                 EXPECT_EQ(shown.cx, 200);
                 EXPECT_EQ(shown.cy, 137);
                 ::SendMessage(dialog.m_btnPlay.m_hWnd, BM_CLICK, 0, 0);
                 EXPECT_TRUE(Shoot(hwnd, "voice-playing"));
             }});
    // One request for the whole run: pressing Play uses the message already fetched.
    EXPECT_EQ(service.Requests().size(), 1u);
}

// The call screens in the states a test cannot hold against a real peer for
// long: placing the call, a busy line, a held call, the key pad and the
// volume; each inside the 240 x 320 screen with every control in its window.
struct CallShot {
    const char* name;
    int kind;  // 0 calling, 1 calling busy, 2 in call holding, 3 key pad, 4 volume
};

// Makes gtest print the picture's name in a failure instead of the raw bytes of the struct.
void PrintTo(const CallShot& c, std::ostream* os) {
    *os << c.name;
}

class screens_CallShot : public ScreensFixture, public ::testing::WithParamInterface<CallShot> {};

TEST_P(screens_CallShot, IsWrittenInsideTheScreen) {
    const CallShot& c = GetParam();
    doc_->m_nUseIm = 1;
    doc_->m_bVoicePage = 1;
    doc_->m_nUseDtmf = 1;
    CKuvCallingDialog calling(doc_);
    calling.m_strUri = "sip:bob@127.0.0.2";
    calling.m_strName = "Bob";
    calling.m_nState = 3;
    CKuvTalkDialog talk(doc_);
    talk.m_strUri = "sip:bob@127.0.0.2";
    talk.m_strName = "Bob";
    // Only kind 2 runs the talk dialog, so 7 is the state that gets drawn; 5 is merely what the
    // unused dialog holds in the other cases.
    talk.m_nState = c.kind == 2 ? 7 : 5;
    CKuvDtmfDialog pad(doc_, nullptr);
    CKuvVolumeDialog volume(doc_, nullptr);
    // Indexed by kind. The calling dialog stands twice because kinds 0 and 1 differ only in what
    // the step below changes: kind 2 gives talk, 3 the key pad and 4 the volume.
    CDialog* dialogs[] = {&calling, &calling, &talk, &pad, &volume};
    CDialog& dialog = *dialogs[c.kind];
    bool shot = false;
    RunModal(dialog, {[&](HWND hwnd) {
                 // The busy look is set by hand once the dialog is open, since its buttons have no
                 // windows before that. Shoot redraws the window afterwards, which brings the new
                 // status text into the picture.
                 if (c.kind == 1) {
                     calling.m_strStatus.LoadString(IDS_LINE_BUSY);
                     calling.m_btnDisconnect.ShowWindow(SW_HIDE);
                     calling.m_btnClose.ShowWindow(SW_SHOW);
                 }
                 shot = Shoot(hwnd, c.name);
                 EXPECT_EQ(ControlsOutside(hwnd, ScreenClientRect(hwnd)), std::vector<int>{});
                 SIZE shown{};
                 ASSERT_TRUE(gtkdesktop::DisplayedWindowSize(hwnd, &shown));
                 EXPECT_LE(shown.cx, 240);
                 EXPECT_LE(shown.cy, 320);
             }});
    EXPECT_TRUE(shot);
}

// The tests are named by their kind, 0 to 4, so each kind may appear only once in this list.
INSTANTIATE_TEST_SUITE_P(Calls, screens_CallShot,
                         ::testing::Values(CallShot{"call-calling", 0}, CallShot{"call-busy", 1},
                                           CallShot{"call-holding", 2}, CallShot{"call-dtmf", 3},
                                           CallShot{"call-volume", 4}),
                         [](const auto& info) { return std::to_string(info.param.kind); });

}  // namespace
}  // namespace screens_test
