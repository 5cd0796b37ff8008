// The document's handler of the line's state changes (the screen each new
// state asks for) and the browser's test for command URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_view.h"
#include "resource.h"
#include "session_fixture.h"
#include "state-controller/kuv_ui_notify.h"

using client_test::Cmd;
using client_test::Session;

namespace {

struct StateCase {
    int previous;
    int state;
    UINT afterCommand;
    std::vector<std::string> commands;
};

TEST(StateChange, EachNewStatePostsItsScreen) {
    const StateCase cases[] = {
        {2, 3, 0, {Cmd(ID_SENDCALL)}},
        {7, 10, 0, {Cmd(ID_SENDCALL)}},
        {2, 4, 0, {Cmd(ID_RECEIVE)}},
        {3, 5, 0, {Cmd(ID_TALK)}},
        {7, 5, 0, {}},  // resumed from holding: the in-call screen is still open
        {5, 7, 0, {Cmd(ID_TALK)}},
        {5, 8, 0, {Cmd(ID_TALK)}},
        {10, 11, 0, {Cmd(ID_TALK)}},
        {2, 9, ID_SENDIM, {Cmd(ID_SENDIM)}},
        {7, 12, ID_PLAYVOICE, {Cmd(ID_PLAYVOICE)}},
        {7, 6, 0, {}},
        {2, 13, 0, {}},
        {3, 2, 0, {Cmd(ID_CMDUPDATE)}},
    };
    Session session;
    ASSERT_TRUE(session.ok());
    session.HoldAll();
    const HWND main = session.Frame().GetSafeHwnd();
    for (const StateCase& c : cases) {
        session.Doc().SetCallState(c.previous);
        session.Pump();
        auto* record = new KUVUI_StateChanged(main, IDC_SIP_CONTROL, c.state);
        record->m_nAfterCommand = c.afterCommand;
        ::SendMessage(main, WM_NOTIFY, IDC_SIP_CONTROL, record->NotifyParam());
        EXPECT_EQ(session.Doc().GetCallState(), c.state);
        EXPECT_EQ(session.PumpCommands(), c.commands) << c.previous << " -> " << c.state;
    }
    session.HoldAll(false);
}

TEST(CommandUrl, OnlyTheCommandHostOfAnUnknownSchemeIsACommand) {
    const std::pair<const char*, bool> cases[] = {
        {"kuv://kuv.cmd/?cmd=Display?target=hist", true},
        {"kuv://kuv.cmd/", true},
        {"kuv://other.host/?cmd=Display", false},
        {"kuv://KUV.CMD/?cmd=Display", false},
        {"http://kuv.cmd/?cmd=Display", false},
        {"file:///kuv.cmd/x", false},
        {"", false},
    };
    for (const auto& [url, command] : cases) {
        EXPECT_EQ(CKuvClientBrowser::IsCommandUrl(url), command) << url;
    }
    EXPECT_FALSE(CKuvClientBrowser::IsCommandUrl(nullptr));
}

}  // namespace
