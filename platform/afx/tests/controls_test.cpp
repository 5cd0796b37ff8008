// The controls' model on the headless backend: clicks with reflection and
// swallowed mouse messages, check state, the native controls' state, caption
// dragging, double clicks by class style, placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "afx/afx.h"
#include "afx/backend.h"
#include "afx/headless.h"
#include "test_app.h"
#include "win/clock.h"

namespace {

// Feeds input to windows on the headless backend and checks the state they keep and the messages
// that reach their parent. Mouse and key input enters through the backend functions, the pump
// dispatches what is queued, and a subclassed control handles a message before the dialog logs
// what is left for it. The fixture gives each test its own dialog and virtual clock, so
// double-click timing depends on Advance and not on the machine. Control objects local to a test
// must be detached before they go out of scope. The pump stops after 1000 messages, so a window
// that keeps posting cannot hang the run.
void PumpAll() {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (!AfxPreTranslateMessage(&msg)) DispatchMessage(&msg);
    }
}

class CClickSelf : public CButton {
public:
    int clicks = 0;

protected:
    // The reflected entry gives the button its own notification first. A void handler claims it,
    // so nothing reaches the dialog's OnCmdMsg.
    afx_msg void OnClicked() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClickSelf, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

// Sends its command on the press and keeps both mouse messages from the button.
class CPressSelf : public CButton {
protected:
    // The base handler is not called, so the button never enters its pushed state. The command
    // carries the control id in the low word and code 0, which equals BN_CLICKED, in the high
    // word.
    afx_msg void OnLButtonDown(UINT, CPoint) {
        GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
    }
    // Swallows the release, so the button cannot turn it into a second command.
    afx_msg void OnLButtonUp(UINT, CPoint) {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPressSelf, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CHost : public CDialog {
public:
    CHost() : CDialog(200u) {}
    // Commands, notifications and scrolls share one log, which lets a test check their order
    // across kinds.
    std::vector<std::string> log;
    CStatic text;
    CEdit edit;
    CComboBox combo;
    CSliderCtrl slider;
    CProgressCtrl progress;
    CTabCtrl tabs;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        // Binds each member to the child window with that id while the dialog is being created;
        // the members have no window to act on before then.
        DDX_Control(pDX, 1000, text);
        DDX_Control(pDX, 1001, edit);
        DDX_Control(pDX, 1002, combo);
        DDX_Control(pDX, 1003, slider);
        DDX_Control(pDX, 1004, progress);
        DDX_Control(pDX, 1005, tabs);
    }
    // What reaches the dialog's routing (after a control had its say).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override {
        // Keeps only real commands and control notifications. A handler-info pointer marks a
        // query, update requests have their own code, and a non-zero high word marks other routed
        // messages.
        if (pHandlerInfo == nullptr && nCode != CN_UPDATE_COMMAND_UI && HIWORD(nCode) == 0) {
            log.push_back("command " + std::to_string(nID) + " code " + std::to_string(nCode));
        }
        return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        log.push_back("notify " + std::to_string(static_cast<int>(header->code)));
        // TRUE in *pResult refuses the tab change, while the returned TRUE says that the
        // notification was handled and the result counts.
        if (header->code == TCN_SELCHANGING) {
            *pResult = refuseTab ? TRUE : FALSE;
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar*) {
        log.push_back("scroll " + std::to_string(code) + " " + std::to_string(pos));
    }
    DECLARE_MESSAGE_MAP()

public:
    bool refuseTab = false;
};
BEGIN_MESSAGE_MAP(CHost, CDialog)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

class afx_Controls : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock goes in before the dialog is created, so the dialog never runs on
        // another one.
        clock = std::make_shared<win::VirtualClock>();
        win::SetClock(clock);
        ASSERT_TRUE(host.Create(200u));
        host.ShowWindow(SW_SHOW);
        // IDOK is 1, which is why a click shows up as "command 1 code 0".
        button = ::GetDlgItem(host.m_hWnd, IDOK);
        ASSERT_NE(button, nullptr);
    }
    void TearDown() override {
        // The dialog is destroyed while the virtual clock is still installed, the reverse of
        // SetUp.
        host.DestroyWindow();
        win::SetClock(nullptr);
    }
    // Press and release use the same point inside the window, and the queue is drained after each
    // so that the press is fully handled before the release arrives.
    void Click(HWND hwnd) {
        afx::backend::MouseInput(hwnd, WM_LBUTTONDOWN, POINT{2, 2}, MK_LBUTTON);
        PumpAll();
        afx::backend::MouseInput(hwnd, WM_LBUTTONUP, POINT{2, 2}, 0);
        PumpAll();
    }
    std::shared_ptr<win::VirtualClock> clock;
    CHost host;
    HWND button = nullptr;
};

}  // namespace

TEST_F(afx_Controls, AClickNotifiesTheParentUnlessTheButtonReflectsItToItself) {
    Click(button);
    EXPECT_EQ(host.log, (std::vector<std::string>{"command 1 code 0"}));
    host.log.clear();
    CClickSelf self;
    ASSERT_TRUE(self.SubclassWindow(button));
    // Moves past the double-click time; otherwise this press could pair with the earlier click.
    clock->Advance(1000);
    Click(button);
    EXPECT_EQ(self.clicks, 1);
    EXPECT_TRUE(host.log.empty()) << "the reflected click was claimed by the button";
    // The button outlives this local object, so its window must be detached before the object
    // goes.
    self.UnsubclassWindow();
}

TEST_F(afx_Controls, APressButtonSendsItsCommandOnThePressAndNeverLooksPushed) {
    CPressSelf press;
    ASSERT_TRUE(press.SubclassWindow(button));
    afx::backend::MouseInput(button, WM_LBUTTONDOWN, POINT{2, 2}, MK_LBUTTON);
    PumpAll();
    // Checked before the release is sent, so the command can only come from the press.
    EXPECT_EQ(host.log, (std::vector<std::string>{"command 1 code 0"}));
    EXPECT_EQ(press.GetState() & BST_PUSHED, 0u);
    afx::backend::MouseInput(button, WM_LBUTTONUP, POINT{2, 2}, 0);
    PumpAll();
    EXPECT_EQ(host.log.size(), 1u) << "the release does nothing";
    press.UnsubclassWindow();
}

TEST_F(afx_Controls, ASecondQuickPressIsADoubleClickOnlyWithTheClassStyle) {
    std::vector<UINT> seen;
    class CWatch : public CButton {
    public:
        // A local class cannot use the function's automatic variables, so the vector is reached
        // through a pointer.
        std::vector<UINT>* seen = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // WindowProc sees messages ahead of the message map; only the two kinds of press are
            // recorded, and everything goes on to the button.
            if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) seen->push_back(message);
            return CButton::WindowProc(message, wParam, lParam);
        }
    } watch;
    watch.seen = &seen;
    ASSERT_TRUE(watch.SubclassWindow(button));
    Click(button);
    // 100 ms is within the double-click time, so the second press arrives as WM_LBUTTONDBLCLK.
    clock->Advance(100);
    Click(button);
    // The style belongs to the window class, which other buttons share. It is saved here and put
    // back before the checks, so later tests find it as it was.
    const ULONG_PTR style = GetClassLongPtr(button, GCL_STYLE);
    SetClassLongPtr(button, GCL_STYLE, static_cast<LONG_PTR>(style & ~CS_DBLCLKS));
    // Starts a new pair, so the next press cannot count as the second half of the previous one.
    clock->Advance(1000);
    Click(button);
    clock->Advance(100);
    Click(button);
    SetClassLongPtr(button, GCL_STYLE, static_cast<LONG_PTR>(style));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN,
                                       WM_LBUTTONDOWN}));
    watch.UnsubclassWindow();
}

TEST_F(afx_Controls, SettingTheSameCheckAgainDoesNotRepaint) {
    ::SendMessage(button, BM_SETCHECK, 1, 0);
    EXPECT_EQ(::SendMessage(button, BM_GETCHECK, 0, 0), 1);
    // Clears the repaint that the first change asked for; what is pending afterwards comes from
    // the next message alone.
    ValidateRect(button, nullptr);
    ::SendMessage(button, BM_SETCHECK, 1, 0);
    EXPECT_FALSE(GetUpdateRect(button, nullptr, FALSE));
    ::SendMessage(button, BM_SETCHECK, 0, 0);
    // The opposite check: a real change must invalidate the button, or the test above would pass
    // for a control that never repaints.
    EXPECT_TRUE(GetUpdateRect(button, nullptr, FALSE));
}

TEST_F(afx_Controls, NativeControlsKeepTheirStateInTheModel) {
    host.edit.SetWindowText("hello world");
    // An empty selection at 5 is a caret behind "hello", so the replacement is a plain insertion.
    host.edit.SetSel(5, 5);
    host.edit.ReplaceSel(",\r\n");
    CString text;
    host.edit.GetWindowText(text);
    EXPECT_STREQ(text, "hello,\r\n world");
    int start = 0, end = 0;
    host.edit.GetSel(start, end);
    // Five characters before the caret plus the three inserted ones, with \r and \n counted
    // separately.
    EXPECT_EQ(start, 8);

    EXPECT_EQ(host.combo.AddString("one"), 0);
    EXPECT_EQ(host.combo.AddString("two"), 1);
    EXPECT_EQ(host.combo.SetCurSel(1), 1);
    // Index 5 is past the two items: the call fails and also clears the selection, as the -1 on
    // the next line shows.
    EXPECT_EQ(host.combo.SetCurSel(5), CB_ERR);
    EXPECT_EQ(host.combo.GetCurSel(), -1);
    host.combo.SetCurSel(0);
    CString item;
    host.combo.GetLBText(1, item);
    EXPECT_STREQ(item, "two");
    // Acts as the user's choice and notifies the dialog with CBN_SELCHANGE. The SetCurSel calls
    // above leave no line in the log.
    afx::backend::ComboSelected(host.combo.m_hWnd, 1);
    EXPECT_EQ(host.combo.GetCurSel(), 1);

    host.slider.SetRange(0, 10, TRUE);
    host.slider.SetPos(7);
    EXPECT_EQ(host.slider.GetPos(), 7);
    host.slider.SetPos(12);
    EXPECT_EQ(host.slider.GetPos(), 10) << "kept within the range";
    // A move by the user sends WM_HSCROLL, logged as "scroll 4 3", whereas the SetPos calls log
    // nothing.
    afx::backend::TrackbarMoved(host.slider.m_hWnd, 3);
    EXPECT_EQ(host.slider.GetPos(), 3);

    host.progress.SetRange(0, 15);
    host.progress.SetPos(4);
    // OffsetPos returns the position before the move. 4 + 20 would be 24, which the range cuts to
    // 15.
    EXPECT_EQ(host.progress.OffsetPos(20), 4);
    EXPECT_EQ(host.progress.GetPos(), 15);

    EXPECT_EQ(host.tabs.InsertItem(0, "Login"), 0);
    EXPECT_EQ(host.tabs.InsertItem(1, "Call"), 1);
    // The first tab inserted becomes the current one without a call to select it.
    EXPECT_EQ(host.tabs.GetCurSel(), 0);
    host.refuseTab = true;
    // The refused click sends TCN_SELCHANGING but no TCN_SELCHANGE, so the log ends with two of
    // the former and one of the latter.
    afx::backend::TabClicked(host.tabs.m_hWnd, 1);
    EXPECT_EQ(host.tabs.GetCurSel(), 0) << "refused by TCN_SELCHANGING";
    host.refuseTab = false;
    afx::backend::TabClicked(host.tabs.m_hWnd, 1);
    EXPECT_EQ(host.tabs.GetCurSel(), 1);
    RECT display{0, 0, 100, 100};
    // With FALSE the outer rectangle is turned into the area left for a page, so the top moves
    // down below the tab strip.
    host.tabs.AdjustRect(FALSE, &display);
    EXPECT_EQ(display.top, AFX_TAB_STRIP_HEIGHT + 2);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{
                  "command 1001 code 768",  // EN_CHANGE of the replacement
                  "command 1002 code 1",    // CBN_SELCHANGE
                  "scroll 4 3", "notify " + std::to_string(static_cast<int>(TCN_SELCHANGING)),
                  "notify " + std::to_string(static_cast<int>(TCN_SELCHANGING)),
                  "notify " + std::to_string(static_cast<int>(TCN_SELCHANGE))}));
}

namespace {

class CBanded : public CWnd {
protected:
    afx_msg LRESULT OnNcHitTest(CPoint point) {
        CRect band;
        GetClientRect(&band);
        band.bottom = band.top + 22;
        // The hit-test point is in screen coordinates, so the band has to be converted before the
        // comparison. PtInRect leaves out the bottom edge, so client rows 0 to 21 count as
        // caption.
        ClientToScreen(&band);
        return band.PtInRect(point) ? HTCAPTION : HTCLIENT;
    }
    // Runs only for presses that the hit test reported as client area; the point is in client
    // coordinates.
    afx_msg void OnLButtonDown(UINT, CPoint point) { presses.push_back(point); }
    DECLARE_MESSAGE_MAP()

public:
    std::vector<CPoint> presses;
};
BEGIN_MESSAGE_MAP(CBanded, CWnd)
ON_WM_NCHITTEST()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

}  // namespace

TEST(afx_Window, APressOnTheCaptionBandDragsTheWindowAndBelowItReachesTheClient) {
    // The recorded drags are kept outside the window, so leftovers from earlier tests must be
    // cleared before the exact comparison.
    afx::ResetHeadlessState();
    CBanded banded;
    ASSERT_TRUE(
        banded.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 100, 100, 190, 149, nullptr, 0));
    // Row 10 lies inside the 22-row band and starts a drag; row 40 of the next press lies below it
    // and reaches OnLButtonDown.
    afx::backend::MouseInput(banded.m_hWnd, WM_LBUTTONDOWN, POINT{30, 10}, MK_LBUTTON);
    afx::backend::MouseInput(banded.m_hWnd, WM_LBUTTONDOWN, POINT{30, 40}, MK_LBUTTON);
    PumpAll();
    EXPECT_EQ(afx::HeadlessState().moveDrags, (std::vector<HWND>{banded.m_hWnd}));
    ASSERT_EQ(banded.presses.size(), 1u);
    EXPECT_EQ(banded.presses[0], CPoint(30, 40));
}

TEST(afx_Window, CentresOnTheScreenAndGoesTopmost) {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "", WS_POPUP, 0, 0, 200, 100, nullptr, 0));
    wnd.CenterWindow();
    CRect rect;
    wnd.GetWindowRect(&rect);
    // Left is (1024 - 200) / 2 = 412 and top is (768 - 100) / 2 = 334; the size of 200 by 100
    // stays.
    EXPECT_EQ(rect, CRect(412, 334, 612, 434));  // on the headless 1024 x 768 screen
    ::SetWindowPos(wnd.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_NE(wnd.GetExStyle() & WS_EX_TOPMOST, 0u);
    ::SetWindowPos(wnd.m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(wnd.GetExStyle() & WS_EX_TOPMOST, 0u);
    // The window was created without WS_VISIBLE, and changing its place in the stacking order must
    // not show it.
    EXPECT_FALSE(wnd.IsWindowVisible());
    wnd.ShowWindow(SW_SHOWNA);
    EXPECT_TRUE(wnd.IsWindowVisible());
    EXPECT_NE(::GetActiveWindow(), wnd.m_hWnd) << "shown without activation";
}

TEST(afx_Window, TheTrayIconIsAddedChangedAndDeleted) {
    afx::ResetHeadlessState();
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    NOTIFYICONDATA data{};
    data.cbSize = sizeof data;
    data.hWnd = wnd.m_hWnd;
    data.uID = 1;
    // The flags say which fields count: here the callback message and the tip.
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = WM_APP + 9;
    strcpy(data.szTip, "tip");
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    // An icon is identified by its window and uID, so a second add with the same pair fails.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data)) << "added twice";
    ASSERT_EQ(afx::HeadlessState().notifyIcons.size(), 1u);
    EXPECT_EQ(afx::HeadlessState().notifyIcons[0].tip, "tip");
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    EXPECT_TRUE(afx::HeadlessState().notifyIcons.empty());
}

TEST_F(afx_Controls, AnUpdateHandlerChecksTheButtonItUpdates) {
    CCmdUI state;
    state.m_nID = IDOK;
    // m_pOther directs the update at a control instead of a menu item.
    state.m_pOther = CWnd::FromHandle(button);
    state.SetCheck(1);
    EXPECT_EQ(::SendMessage(button, BM_GETCHECK, 0, 0), 1);
    state.m_pOther = &host.text;
    state.SetCheck(1);  // a static shows no check
    EXPECT_EQ(::SendMessage(host.text.m_hWnd, BM_GETCHECK, 0, 0), 0);
}

namespace {

// Runs the posted messages as the framework's loops do, translation included.
void PumpTranslated() {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (!AfxPreTranslateMessage(&msg)) {
            // Posts a WM_CHAR for a key press that makes a character; a later turn of this loop
            // dispatches it to the edit. Without this call the keys would type nothing.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

struct Typed {
    UINT vk;
    bool shift;
};

struct TypingCase {
    const char* name;
    const char* text;  // before
    // Offsets count bytes: in "a\xc3\xa9" the end is 3, although only two characters are shown.
    int selStart;
    int selEnd;
    bool readOnly;
    int limit;  // 0: none
    std::vector<Typed> keys;
    // These skip key translation, which allows characters that no listed key produces, such as
    // 0xE9.
    std::vector<WPARAM> chars;  // WM_CHAR sent afterwards
    const char* typed;          // the text afterwards
    int changes;                // EN_CHANGE notifications
};

}  // namespace

// Keys typed on the desktop reach an edit that is not visible (the DTMF pad's
// digits field) through TranslateMessage's WM_CHAR; each character once.
TEST_F(afx_Controls, KeysTypeIntoAHiddenEditThroughTheirCharacters) {
    // Refused input must not notify: with a limit of 2 the third digit is dropped and two changes
    // remain. Typing 9 over bytes 1 to 3 of "12345" gives "1945" with a single notification. 0xE9
    // is stored as the two UTF-8 bytes C3 A9, and one backspace removes both.
    const TypingCase cases[] = {
        {"a digit", "", 0, 0, false, 0, {{'5', false}}, {}, "5", 1},
        {"letters and shift", "", 0, 0, false, 0, {{'A', false}, {'B', true}}, {}, "aB", 2},
        {"over the selection", "12345", 1, 3, false, 0, {{'9', false}}, {}, "1945", 1},
        {"backspace", "12", 2, 2, false, 0, {{VK_BACK, false}}, {}, "1", 1},
        {"backspace at the start", "12", 0, 0, false, 0, {{VK_BACK, false}}, {}, "12", 0},
        {"read-only", "12", 2, 2, true, 0, {{'3', false}, {VK_BACK, false}}, {}, "12", 0},
        {"the text limit",
         "",
         0,
         0,
         false,
         2,
         {{'1', false}, {'2', false}, {'3', false}},
         {},
         "12",
         2},
        {"an arrow types nothing", "1", 1, 1, false, 0, {{VK_LEFT, false}}, {}, "1", 0},
        {"a character beyond ASCII", "", 0, 0, false, 0, {}, {0xE9}, "\xc3\xa9", 1},
        {"backspace over it", "a\xc3\xa9", 3, 3, false, 0, {}, {VK_BACK}, "a", 1},
        {"control characters type nothing", "", 0, 0, false, 0, {}, {0x01, 0x7F, VK_RETURN}, "", 0},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created without WS_VISIBLE, so the edit stays hidden, and with an id of its own, so its
        // notifications can be picked out of the log.
        HWND edit = CreateWindowEx(0, "EDIT", c.text, WS_CHILD | WS_TABSTOP, 4, 4, 40, 12,
                                   host.m_hWnd, 1010, nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        ::SendMessage(edit, EM_SETSEL, c.selStart, c.selEnd);
        if (c.readOnly) ::SendMessage(edit, EM_SETREADONLY, TRUE, 0);
        if (c.limit > 0) ::SendMessage(edit, EM_LIMITTEXT, c.limit, 0);
        ::SetFocus(edit);
        // Cleared after the setup, so that only what the typing causes is counted.
        host.log.clear();
        for (const Typed& key : c.keys) {
            afx::backend::KeyStroke stroke;
            stroke.vk = key.vk;
            stroke.shift = key.shift;
            // The key is given to the dialog's window, not to the edit; the focus set above
            // decides where it goes.
            afx::backend::KeyInput(host.m_hWnd, stroke);
            // The same stroke is sent again as the release, which must not type a second
            // character.
            stroke.up = true;
            afx::backend::KeyInput(host.m_hWnd, stroke);
            PumpTranslated();
        }
        for (WPARAM ch : c.chars) ::SendMessage(edit, WM_CHAR, ch, 1);
        char text[64] = {};
        ::GetWindowText(edit, text, sizeof text);
        EXPECT_STREQ(text, c.typed);
        // Counts only code 768, EN_CHANGE, from this edit; other notifications in the log do not
        // matter.
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "command 1010 code 768"), c.changes);
        ::DestroyWindow(edit);
    }
}
