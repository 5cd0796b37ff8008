// The main frame on the headless backend: every record of ids 1000 and 1 is
// released and deleted exactly once whether a handler claimed it or not, and
// none of another id; the records still queued at shut-down are routed and
// released before the controller goes; the remote-control presses on the
// virtual clock; close and minimise; the tray icon's click.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "resource.h"
#include "session_fixture.h"
#include "sip-control/kuv_sip_notify.h"
#include "win/clock.h"
#include "win/module.h"

using client_test::Cmd;
using client_test::Exec;
using client_test::Session;

namespace {

// A record that counts its release and its deletion.
struct CountedRecord : KUV_SipNotify {
    CountedRecord(HWND hWnd, UINT id, int code, int& released, int& deleted)
        : KUV_SipNotify(hWnd, id, code, nullptr, nullptr), released_(released), deleted_(deleted) {}
    ~CountedRecord() override { ++deleted_; }
    void DeleteControl() override { ++released_; }
    int& released_;
    int& deleted_;
};

// Keeps the scripted library (and its ledger) loaded after a session ends.
struct KeepPlugin {
    HMODULE module = LoadLibrary(client_test::kScriptedControl);
    ~KeepPlugin() { FreeLibrary(module); }
};

// Every control the scripted library made was deleted exactly once, and
// nothing was used or released after its end.
void ExpectEveryControlDeletedOnce(kuv_scripted::IScript& script) {
    EXPECT_GT(script.MadeControls(), 0);
    for (int id = 1; id <= script.MadeControls(); ++id) {
        EXPECT_EQ(script.Deletions(id), 1) << "control " << id;
    }
    EXPECT_EQ(script.LiveControls(), 0);
    EXPECT_TRUE(script.Violations().empty()) << script.Violations().front();
}

TEST(FrameRecords, EveryRecordOfTheControlIsReleasedAndDeletedOnce) {
    KeepPlugin plugin;
    auto session = std::make_unique<Session>();
    ASSERT_TRUE(session->LogOn());
    kuv_scripted::IScript& script = session->Script();
    session->HoldAll();
    // A call offered and answered, a second call offered while it is busy, a
    // message received, a hold and a peer's end: claimed or not, each record
    // goes through the frame.
    const int call = script.OfferCall("sip:bob@h", "Bob");
    session->Pump();
    script.NotifyAnswer(call, 1);
    session->Pump();
    script.OfferCall("sip:carol@h", "Carol");
    session->Pump();
    script.ReceiveIM("sip:dave@h", "Dave", "hello");
    session->Pump();
    script.NotifyHold(call, 1);
    session->Pump();
    script.NotifyCallEnd(call, 1);
    session->Pump();
    session->HoldAll(false);
    session.reset();
    ExpectEveryControlDeletedOnce(script);
}

TEST(FrameRecords, RecordsOfIds1000And1AreDeletedAndOthersAreNot) {
    Session session;
    ASSERT_TRUE(session.ok());
    const HWND main = session.Frame().GetSafeHwnd();
    struct Case {
        UINT id;
        int code;
        int deleted;
    };
    for (const Case& c : {Case{IDC_SIP_CONTROL, -1999, 1}, Case{1, -1999, 1}, Case{7, -1999, 0}}) {
        int released = 0;
        int deleted = 0;
        auto* record = new CountedRecord(main, c.id, c.code, released, deleted);
        ::SendMessage(main, WM_NOTIFY, c.id, record->NotifyParam());
        EXPECT_EQ(released, c.deleted) << c.id;
        EXPECT_EQ(deleted, c.deleted) << c.id;
        if (deleted == 0) delete record;
    }
}

TEST(FrameRecords, RecordsQueuedAtShutDownAreRoutedAndReleasedBeforeTheControllerGoes) {
    KeepPlugin plugin;
    auto session = std::make_unique<Session>();
    ASSERT_TRUE(session->LogOn());
    kuv_scripted::IScript& script = session->Script();
    // Queued and not yet routed when the window closes: an offered call, a
    // received message and the answer to an unregistration that the control
    // reports from its end.
    script.OfferCall("sip:bob@h", "Bob");
    script.ReceiveIM("sip:dave@h", "Dave", "hello");
    script.SetLateUnregisterOnDelete(true);
    session->Close();
    EXPECT_EQ(script.LateUnregisterResult(), 1) << "the late answer still reached the window";
    EXPECT_TRUE(script.SipDeleted());
    session.reset();
    ExpectEveryControlDeletedOnce(script);
}

// ---- Remote-control presses on the virtual clock -----------------------------------

class RemotePress : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<win::VirtualClock>();
        win::SetClock(clock_);
        session_ = std::make_unique<Session>();
        ASSERT_TRUE(session_->ok());
        session_->HoldAll();
    }
    void TearDown() override {
        session_->HoldAll(false);
        session_.reset();
        win::SetClock(nullptr);
    }
    std::vector<std::string> Press() {
        session_->Frame().SendMessage(WM_COMMAND, ID_RMC_PUSH, 0);
        return session_->PumpCommands();
    }
    std::vector<std::string> Wait(ULONGLONG ms) {
        clock_->Advance(ms);
        return session_->PumpCommands();
    }

    std::shared_ptr<win::VirtualClock> clock_;
    std::unique_ptr<Session> session_;
};

TEST_F(RemotePress, TwoPressesWithin500MsAreOneDoubleClick) {
    EXPECT_TRUE(Press().empty());
    EXPECT_TRUE(Wait(300).empty());
    EXPECT_EQ(Press(), (std::vector<std::string>{Cmd(ID_DBLCLICK)}));
    EXPECT_TRUE(Wait(1000).empty()) << "no CLICK follows";
}

TEST_F(RemotePress, TwoPresses600MsApartAreTwoClicks) {
    EXPECT_TRUE(Press().empty());
    EXPECT_TRUE(Wait(499).empty());
    EXPECT_EQ(Wait(1), (std::vector<std::string>{Cmd(ID_CLICK)}));
    EXPECT_TRUE(Wait(100).empty());
    EXPECT_TRUE(Press().empty());
    EXPECT_EQ(Wait(500), (std::vector<std::string>{Cmd(ID_CLICK)}));
}

// ---- Close, minimise and the tray icon -----------------------------------------------

TEST(FrameWindow, CloseAsksForTheExitCommandAndMinimiseHides) {
    Session session;
    ASSERT_TRUE(session.ok());
    CWnd& frame = session.Frame();
    frame.ShowWindow(SW_SHOW);
    session.HoldAll();
    frame.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(session.Pump(), (std::vector<std::string>{Cmd(ID_APP_EXIT)}));
    frame.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(frame.IsWindowVisible());
    frame.SendMessage(WM_LXO_NOTIFYICON, 1, WM_RBUTTONDOWN);
    EXPECT_FALSE(frame.IsWindowVisible()) << "only the left button shows it";
    frame.SendMessage(WM_LXO_NOTIFYICON, 1, WM_LBUTTONDOWN);
    EXPECT_TRUE(frame.IsWindowVisible());
    frame.SendMessage(WM_COMMAND, ID_MINIMIZE, 0);
    EXPECT_TRUE(frame.IsWindowVisible()) << "MINIMIZE waits for a page to be shown";
    session.HoldAll(false);
    ASSERT_TRUE(session.LogOn());
    frame.SendMessage(WM_COMMAND, ID_MINIMIZE, 0);
    EXPECT_FALSE(frame.IsWindowVisible());
    session.HoldAll(false);
}

}  // namespace
