// Each kind of message box on the display, written as a PNG into the build
// tree (screenshots/) so that a person can look at them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../modal_step.h"
#include "gtkdesktop/desktop.h"
#include "run_until.h"
#include "ui-base/dialog_base.h"
#include "xvfb_display.h"

namespace {

const bool g_display = gtk_test::UseXvfbDesktop();

// Saves the open box as a PNG at `path`, then closes it.
class CShooter : public CStepper {
public:
    std::string path;
    bool saved = false;

    CShooter() {
        step = [this](HWND box) {
            gtk_test::RunFor(300);  // mapped and drawn
            ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            gtk_test::RunFor(200);
            saved = gtkdesktop::SnapshotWindow(box, path);
            ::PostMessage(box, WM_KUV_DLGCLOSE, 0, 0);
        };
    }
};

struct BoxCase {
    const char* name;
    UINT type;
    const char* text;
};

class uibase_MessageBoxScreenshot : public ::testing::TestWithParam<BoxCase> {};

}  // namespace

TEST_P(uibase_MessageBoxScreenshot, IsWrittenForEachType) {
    CShooter shooter;
    ASSERT_TRUE(shooter.Make());
    shooter.path = std::string(KUV_SCREENSHOT_DIR) + "/messagebox-" + GetParam().name + ".png";
    unlink(shooter.path.c_str());
    LOGFONT lf{};
    lf.lfHeight = -12;
    strcpy(lf.lfFaceName, "Times New Roman");
    CFont font;
    font.CreateFontIndirect(&lf);
    shooter.PostMessage(WM_APP + 1);
    CKuvMessageBox box(nullptr, GetParam().type, CKuvMessageBox::kNoTimeout);
    box.SetTextFont(&font);
    EXPECT_EQ(box.Show(GetParam().text), IDCANCEL);
    ASSERT_TRUE(shooter.saved);
    struct stat info {};
    ASSERT_EQ(stat(shooter.path.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Types, uibase_MessageBoxScreenshot,
    ::testing::Values(BoxCase{"ok", MB_OK, "The settings were saved."},
                      BoxCase{"ok-cancel-hand", MB_OKCANCEL | MB_ICONHAND,
                              "Failed to initialize\r\n[0x00000101]"},
                      BoxCase{"yes-no-question", MB_YESNO | MB_ICONQUESTION,
                              "Do you want to log off now? The current call will be ended."},
                      BoxCase{"ok-exclamation", MB_OK | MB_ICONEXCLAMATION,
                              "Please input user's name."},
                      BoxCase{"ok-information", MB_OK | MB_ICONINFORMATION, "The line is busy"},
                      BoxCase{"long-word", MB_OK | MB_ICONINFORMATION,
                              "sip:someone.with.a.very.long.address@registrar.example.invalid"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });
