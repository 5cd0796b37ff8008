// Text messages through the document and the scripted SIP control: a message
// that arrives during a call is shown when the call ends; Reply opens the
// compose dialog for the sender; Send goes out as a SIP text message and the
// dialog closes when the sent report ends the operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "message_dialogs.h"
#include "modal_step.h"
#include "resource.h"
#include "session_fixture.h"
#include "state-controller/kuv_state_mgr.h"
#include "talk_dialog.h"
#include "ui-base/messages.h"

using client_test::Session;

namespace {

// Runs each step in turn inside whatever modal loop is running, once its
// dialog is the open one (each step waits for it, for a bounded number of
// turns). Some turns after the last step, a dialog still open is closed.
class StepQueue {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> run;
    };
    StepQueue(CKuvClientDoc& doc, std::vector<Step> steps) : doc_(doc), steps_(std::move(steps)) {
        stepper_.Make();
        stepper_.step = [this](HWND) { Turn(); };
        stepper_.PostMessage(WM_APP + 1);
    }
    std::size_t ran() const { return next_; }

private:
    void Turn() {
        if (next_ < steps_.size()) {
            if (steps_[next_].ready()) {
                steps_[next_++].run();
            } else if (++waited_ > kMaxTurns) {
                return;
            }
            stepper_.PostMessage(WM_APP + 1);
        } else if (++idle_ < kIdleTurns) {
            stepper_.PostMessage(WM_APP + 1);
        } else if (CDialog* open = doc_.GetOpenDialog()) {
            open->SendMessage(WM_KUV_DLGCLOSE, 0, 0);
        }
    }

    static constexpr int kMaxTurns = 2000;
    static constexpr int kIdleTurns = 200;
    CKuvClientDoc& doc_;
    CStepper stepper_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int waited_ = 0;
    int idle_ = 0;
};

template <class Dialog>
std::function<bool()> Shows(CKuvClientDoc& doc) {
    return [&doc] {
        auto* dialog = dynamic_cast<Dialog*>(doc.GetOpenDialog());
        return dialog != nullptr && dialog->GetSafeHwnd() != nullptr && dialog->ContinueModal();
    };
}

std::function<bool()> Now() {
    return [] { return true; };
}

bool Logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(MessageFlow, AMessageDuringACallIsShownWhenItEndsAndReplyGoesBackToTheSender) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    kuv_scripted::IScript& script = session.Script();
    doc.m_nUseIm = 1;

    // The call is answered at once; the in-call screen is open while it lasts.
    doc.m_nUseAutoRecieve = 1;
    const int call = script.OfferCall("sip:carol@h", "Carol");
    session.Pump();
    ASSERT_EQ(doc.GetCallState(), 4);

    bool shownDuringCall = true;
    std::string pendingUri;
    std::string received;
    std::string receivedHeader;
    std::string composeTarget;
    StepQueue steps(doc,
                    {
                        {Shows<CKuvTalkDialog>(doc),
                         [&] {
                             // The body names another sender: the message keeps its SIP sender.
                             script.ReceiveIM("sip:bob@h", "Bob",
                                              "[KUV]\r\ncmd=NewMessage\r\nuri=sip:eve@h\r\nname="
                                              "Eve\r\nmessage=aGVsbG8=\r\n");
                         }},
                        {[&] { return !doc.m_strPendingImUri.IsEmpty(); },
                         [&] {
                             shownDuringCall =
                                 dynamic_cast<CKuvReceiveImDialog*>(doc.GetOpenDialog()) != nullptr;
                             pendingUri = doc.m_strPendingImUri.str();
                             script.TakeLog();
                             script.NotifyCallEnd(call, 1);
                         }},
                        {Shows<CKuvReceiveImDialog>(doc),
                         [&] {
                             auto* dialog = dynamic_cast<CKuvReceiveImDialog*>(doc.GetOpenDialog());
                             received = dialog->m_strMessage.str();
                             receivedHeader = dialog->m_strHeader.str();
                             dialog->SendMessage(WM_COMMAND, IDC_BUTTON_MESSAGE, 0);  // Reply
                         }},
                        {Shows<CKuvSendImDialog>(doc),
                         [&] {
                             auto* dialog = dynamic_cast<CKuvSendImDialog*>(doc.GetOpenDialog());
                             composeTarget =
                                 dialog->m_strTargetUri.str() + "|" + dialog->m_strTargetName.str();
                             dialog->m_editText.SetWindowText("hi back");
                             dialog->SendMessage(WM_COMMAND, IDC_BUTTON_MESSAGE, 0);  // Send
                         }},
                        {Now(), [&] { script.NotifyIMSent(script.LastCreatedIM(), 1); }},
                    });
    script.NotifyAnswer(call, 1);
    session.Pump();

    EXPECT_FALSE(shownDuringCall) << "nothing is shown during the call";
    EXPECT_EQ(pendingUri, "sip:bob@h");
    EXPECT_EQ(steps.ran(), 5u);
    EXPECT_EQ(received, "hello");
    EXPECT_EQ(receivedHeader, "From : Bob");
    EXPECT_EQ(composeTarget, "sip:bob@h|Bob");
    const auto log = script.TakeLog();
    const std::string sent = "m" + std::to_string(script.LastCreatedIM()) +
                             ".SendIM(sip:alice@127.0.0.1,alice,sip:bob@h,Bob,[KUV]\r\n"
                             "cmd=NewMessage\r\nmessage=aGkgYmFjaw==\r\n)";
    EXPECT_TRUE(Logged(log, sent)) << ::testing::PrintToString(log);
    EXPECT_EQ(doc.GetCallState(), 2);
    EXPECT_EQ(doc.GetOpenDialog(), nullptr);
    EXPECT_TRUE(doc.m_strPendingImUri.IsEmpty());
}

TEST(MessageFlow, AFailedSendIsReportedAndTheRestartThatFollowsEndsTheDialog) {
    Session session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    kuv_scripted::IScript& script = session.Script();
    script.SetResult(kuv_scripted::Op::GetErrorNo, 0x1234);
    bool sendDisabled = false;
    StepQueue steps(doc, {
                             {Shows<CKuvSendImDialog>(doc),
                              [&] {
                                  auto* dialog =
                                      dynamic_cast<CKuvSendImDialog*>(doc.GetOpenDialog());
                                  dialog->m_editText.SetWindowText("hi");
                                  dialog->SendMessage(WM_COMMAND, IDC_BUTTON_MESSAGE, 0);
                                  sendDisabled = !dialog->m_btnSend.IsWindowEnabled();
                              }},
                             {Now(), [&] { script.NotifyIMSent(script.LastCreatedIM(), 5); }},
                         });
    doc.SendImTo("Bob", "sip:bob@h", "");
    session.Pump();
    EXPECT_EQ(steps.ran(), 2u);
    EXPECT_TRUE(sendDisabled);
    EXPECT_EQ(session.App().boxes,
              std::vector<std::string>{"64:Failed to send message\r\n[0x00001234]"});
    EXPECT_EQ(doc.GetOpenDialog(), nullptr);
    EXPECT_EQ(doc.GetCallState(), 1) << "logging on again";
}

TEST(MessageFlow, MessagesRefusedOneAfterTheOtherLogOnAgainOnce) {
    // A burst of messages beyond the control's limit: each refusal is reported
    // before the first restart runs. One restart logs on again; a second one
    // would find that log-on under way and end it, leaving the line dead.
    Session session;
    ASSERT_TRUE(session.LogOn());
    CKuvClientDoc& doc = session.Doc();
    kuv_scripted::IScript& script = session.Script();
    script.SetResult(kuv_scripted::Op::CreateKuvIM, 0);
    script.SetResult(kuv_scripted::Op::GetErrorNo, 0x101);
    script.TakeLog();
    for (const char* text : {"one", "two", "three"}) doc.SendImTo("Bob", "sip:bob@h", text);
    session.Pump();
    EXPECT_EQ(session.App().boxes,
              std::vector<std::string>{"64:Failed to send message\r\n[0x00000101]"});
    const std::vector<std::string> log = script.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "InitSipControl"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "EndSipControl"), 1);
    EXPECT_EQ(doc.GetCallState(), 1) << "logging on again";
}

}  // namespace
