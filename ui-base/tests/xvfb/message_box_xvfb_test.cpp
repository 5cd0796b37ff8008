// Message boxes and dialogs on the display: the desktop window takes exactly
// the framework's size, smaller or larger than the template, every control lies
// inside it, and each window is written as a PNG into the build tree
// (screenshots/) so that a person can look at it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "../modal_step.h"
#include "gtkdesktop/desktop.h"
#include "png_size.h"
#include "run_until.h"
#include "ui-base/dialog_base.h"
#include "xvfb_display.h"

namespace {

const bool g_display = gtk_test::UseXvfbDesktop();

// What a window looked like on the display.
struct Shown {
    CSize framework;                              // the framework's window size
    SIZE displayed{0, 0};                         // the desktop window's size
    SIZE picture{0, 0};                           // the screenshot's size
    std::vector<std::pair<int, CRect>> controls;  // visible children, client coordinates
};

// Inside the modal loop of the open window: waits until the display shows the
// framework's size, reads the layout, saves the picture and closes the window.
class CInspector : public CStepper {
public:
    std::string path;
    Shown shown;

    CInspector() {
        step = [this](HWND window) {
            CRect rect;
            ::GetWindowRect(window, &rect);
            shown.framework = rect.Size();
            gtk_test::RunUntil(
                [&] {
                    return gtkdesktop::DisplayedWindowSize(window, &shown.displayed) &&
                           shown.displayed.cx == shown.framework.cx &&
                           shown.displayed.cy == shown.framework.cy;
                },
                2000);
            gtk_test::RunFor(200);  // drawn
            ::RedrawWindow(window, nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            gtk_test::RunFor(100);
            for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (!::IsWindowVisible(child)) continue;
                CRect r;
                ::GetWindowRect(child, &r);
                ::ScreenToClient(window, reinterpret_cast<POINT*>(&r.left));
                ::ScreenToClient(window, reinterpret_cast<POINT*>(&r.right));
                shown.controls.push_back({::GetDlgCtrlID(child), r});
            }
            unlink(path.c_str());
            if (gtkdesktop::SnapshotWindow(window, path)) shown.picture = gtk_test::PngSize(path);
            ::PostMessage(window, WM_KUV_DLGCLOSE, 0, 0);
        };
    }
};

// A dialog of the client's kind on the box's template that sets its own client
// size in OnInitDialog (as the client's dialogs do from their grid), with its
// OK button at the bottom right and its text at the top left.
class CGridDialog : public CKuvDialogBase {
public:
    explicit CGridDialog(CSize client)
        : CKuvDialogBase("VOIPMESSAGEBOX", nullptr), client_(client) {}

protected:
    BOOL OnInitDialog() override {
        CKuvDialogBase::OnInitDialog();
        CRect window(0, 0, client_.cx, client_.cy);
        CalcWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (CWnd* text = GetDlgItem(6001)) {
            text->SetWindowText("A dialog sized by its grid");
            text->MoveWindow(44, 8, client_.cx - 52, 20);
            text->ShowWindow(SW_SHOWNA);
        }
        if (CWnd* ok = GetDlgItem(IDOK)) {
            CRect r;
            ok->GetWindowRect(&r);
            ok->MoveWindow(client_.cx - 8 - r.Width(), client_.cy - 8 - r.Height(), r.Width(),
                           r.Height());
            ok->EnableWindow(TRUE);
            ok->ShowWindow(SW_SHOWNA);
        }
        CenterWindow();
        return TRUE;
    }

private:
    CSize client_;
};

struct WindowCase {
    const char* name;  // of the screenshot
    UINT type;         // a message box of this type ...
    const char* text;  // ... showing this text
    CSize grid;        // or, when not empty, a dialog of this client size
};

class uibase_MessageBoxScreenshot : public ::testing::TestWithParam<WindowCase> {};

}  // namespace

TEST_P(uibase_MessageBoxScreenshot, DesktopWindowHasTheFrameworkSizeWithEveryControlInside) {
    const WindowCase& c = GetParam();
    CInspector inspector;
    ASSERT_TRUE(inspector.Make());
    inspector.path = std::string(KUV_SCREENSHOT_DIR) + "/" + c.name + ".png";
    inspector.PostMessage(WM_APP + 1);
    if (c.grid.cx > 0) {
        CGridDialog dialog(c.grid);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    } else {
        LOGFONT lf{};
        lf.lfHeight = -12;
        strcpy(lf.lfFaceName, "Times New Roman");
        CFont font;
        font.CreateFontIndirect(&lf);
        CKuvMessageBox box(nullptr, c.type, CKuvMessageBox::kNoTimeout);
        box.SetTextFont(&font);
        EXPECT_EQ(box.Show(c.text), IDCANCEL);
    }
    const Shown& shown = inspector.shown;
    if (c.grid.cx > 0) {
        EXPECT_EQ(shown.framework, c.grid) << "no frame: window = client";
    }
    EXPECT_EQ(shown.displayed.cx, shown.framework.cx);
    EXPECT_EQ(shown.displayed.cy, shown.framework.cy);
    EXPECT_EQ(shown.picture.cx, shown.framework.cx) << inspector.path;
    EXPECT_EQ(shown.picture.cy, shown.framework.cy) << inspector.path;
    ASSERT_FALSE(shown.controls.empty());
    for (const auto& [id, rect] : shown.controls) {
        EXPECT_GE(rect.left, 0) << id;
        EXPECT_GE(rect.top, 0) << id;
        EXPECT_LE(rect.right, shown.framework.cx) << id;
        EXPECT_LE(rect.bottom, shown.framework.cy) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, uibase_MessageBoxScreenshot,
    ::testing::Values(
        WindowCase{"messagebox-ok", MB_OK, "The settings were saved.", {}},
        WindowCase{"messagebox-ok-short", MB_OK, "Done", {}},
        WindowCase{"messagebox-ok-cancel-hand",
                   MB_OKCANCEL | MB_ICONHAND,
                   "Failed to initialize\r\n[0x00000101]",
                   {}},
        WindowCase{"messagebox-ok-cancel-short", MB_OKCANCEL, "Go?", {}},
        WindowCase{"messagebox-yes-no-question",
                   MB_YESNO | MB_ICONQUESTION,
                   "Do you want to log off now? The current call will be ended.",
                   {}},
        WindowCase{"messagebox-yes-no-short", MB_YESNO, "Quit?", {}},
        WindowCase{"messagebox-ok-exclamation",
                   MB_OK | MB_ICONEXCLAMATION,
                   "Please input user's name.",
                   {}},
        WindowCase{"messagebox-ok-information", MB_OK | MB_ICONINFORMATION, "The line is busy", {}},
        WindowCase{"messagebox-long-text",
                   MB_OKCANCEL | MB_ICONEXCLAMATION,
                   "The registrar did not answer. Check the server address and the network, "
                   "then log on again. Calls cannot be made or received until then.",
                   {}},
        WindowCase{"messagebox-long-word",
                   MB_OK | MB_ICONINFORMATION,
                   "sip:someone.with.a.very.long.address@registrar.example.invalid",
                   {}},
        WindowCase{"dialog-smaller", 0, nullptr, CSize(170, 70)},
        WindowCase{"dialog-larger", 0, nullptr, CSize(420, 260)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });
