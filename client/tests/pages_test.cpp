// The pages: the user query and where each form goes, what a loaded page
// starts, which top pages may run command links, and the page cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource.h"
#include "session_fixture.h"

using client_test::Cmd;
using client_test::Session;

namespace {

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        CKuvClientDoc& doc = session_.Doc();
        doc.m_strId = "al ice";
        doc.m_strPasswd = "pw";
        doc.m_nAuto = 1;
        doc.m_strName = "Alice A";
        doc.m_strAddrUrl = "http://book.example/addr.aspx";
        doc.m_strMultiUrl = "http://voice.example/multi.aspx";
        doc.m_bVoicePage = 1;
    }
    CKuvClientDoc& Doc() { return session_.Doc(); }
    Session session_;
};

constexpr const char* kLogonQuery = "?userid=al ice&passwd=pw&auto=1";
// Base64 of "al ice" and "pw"; the defaults of the flags.
constexpr const char* kPageQuery =
    "?userid=YWwgaWNl&passwd=cHc=&useim=0&usesetting=0&uselogoff=0&name=Alice A";

TEST_F(Pages, EachPageGetsItsFormOfTheUserQueryAndOtherPagesNone) {
    CKuvClientDoc& doc = Doc();
    const std::string folder =
        doc.m_strLogonPage.str().substr(0, doc.m_strLogonPage.ReverseFind('/') + 1);
    const struct {
        std::string url;
        std::string decorated;
    } cases[] = {
        {doc.m_strStartupPage.str(), doc.m_strStartupPage.str()},
        {doc.m_strDialPage.str(), doc.m_strDialPage.str()},
        {doc.m_strLogonPage.str(), doc.m_strLogonPage.str() + kLogonQuery},
        {doc.m_strWaitPage.str(), doc.m_strWaitPage.str() + kPageQuery},
        {doc.m_strHistUrl.str(), doc.m_strHistUrl.str() + kPageQuery},
        {doc.m_strAddrUrl.str(), doc.m_strAddrUrl.str() + kPageQuery},
        {doc.m_strMultiUrl.str(), doc.m_strMultiUrl.str() + kPageQuery},
        // Names found inside other URLs do not make them the client's pages.
        {"http://elsewhere.example/logon.htm", "http://elsewhere.example/logon.htm"},
        {"file:///tmp/x/wait.htm", "file:///tmp/x/wait.htm"},
        {folder + "logon.html", folder + "logon.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.DecorateUrl(c.url.c_str()).str(), c.decorated) << c.url;
}

TEST_F(Pages, ALoadedPageStartsInitialisationGetsItsQueryOrSignalsReadiness) {
    CKuvClientDoc& doc = Doc();
    session_.HoldAll();
    const struct {
        std::string url;
        std::string query;
        std::vector<std::string> commands;
    } cases[] = {
        {doc.m_strStartupPage.str(), "", {Cmd(ID_INITIALIZE)}},
        {doc.m_strStartupPage.str() + "?x", "", {Cmd(ID_INITIALIZE)}},
        {doc.m_strLogonPage.str(), kLogonQuery, {}},
        {doc.m_strLogonPage.str() + kLogonQuery, "", {}},
        {doc.m_strWaitPage.str(), kPageQuery, {}},
        {doc.m_strDialPage.str(), "", {}},
        {"HTTP://book.example/addr.aspx", "", {}},
        {"file:///tmp/elsewhere/page.htm", "", {}},
    };
    for (const auto& c : cases) {
        char buffer[2048] = "";
        doc.OnDocumentComplete(c.url.c_str(), buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), c.query) << c.url;
        EXPECT_EQ(session_.PumpCommands(), c.commands) << c.url;
    }
    session_.HoldAll(false);
}

TEST_F(Pages, AUserQueryThatDoesNotFitTheBufferIsNotSentAtAll) {
    CKuvClientDoc& doc = Doc();
    doc.m_strName = CString(std::string(3000, 'n'));
    char buffer[2048] = "";
    doc.OnDocumentComplete(doc.m_strWaitPage, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
    doc.m_strName = "Alice A";
    char small[16] = "";
    doc.OnDocumentComplete(doc.m_strWaitPage, small, sizeof small);
    EXPECT_EQ(small[0], '\0');
}

TEST_F(Pages, CommandLinksRunOnlyFromTheClientsOwnAndTheConfiguredPages) {
    CKuvClientDoc& doc = Doc();
    const std::string html =
        doc.m_strLogonPage.str().substr(0, doc.m_strLogonPage.ReverseFind('/') + 1);
    const struct {
        std::string top;
        bool trusted;
    } cases[] = {
        {doc.m_strLogonPage.str() + kLogonQuery, true},
        {html + "History.htm", true},
        {"http://book.example/addr.aspx?userid=x", true},
        {"http://voice.example/multi.aspx", true},
        {"http://book.example/other.aspx", false},
        {"http://elsewhere.example/" + html, false},
        {html + "../secret.htm", false},
        {"file:///tmp/page.htm", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.IsTrustedPage(c.top.c_str()), c.trusted) << c.top;
}

TEST_F(Pages, ThePageCycleLeavesOutThePagesThatAreNotConfigured) {
    CKuvClientDoc& doc = Doc();
    ASSERT_TRUE(session_.LogOn("al ice", "pw"));
    session_.Pump();
    const struct {
        UINT page;
        int usedial;
        int voice;
        UINT step;
        UINT expected;
    } cases[] = {
        {ID_SWITCH_VIEW, 0, 1, ID_NEXTVIEW, ID_SWITCH_ADDRESS},
        {ID_SWITCH_ADDRESS, 0, 1, ID_NEXTVIEW, ID_SWITCH_HISTORY},
        {ID_SWITCH_HISTORY, 0, 1, ID_NEXTVIEW, ID_SWITCH_VOICE},
        {ID_SWITCH_HISTORY, 0, 0, ID_NEXTVIEW, ID_SWITCH_ADDRESS},
        {ID_SWITCH_HISTORY, 1, 0, ID_NEXTVIEW, ID_SWITCH_DIAL},
        {ID_SWITCH_VOICE, 1, 1, ID_NEXTVIEW, ID_SWITCH_DIAL},
        {ID_SWITCH_DIAL, 1, 1, ID_NEXTVIEW, ID_SWITCH_ADDRESS},
        {ID_SWITCH_VIEW, 1, 1, ID_PREVVIEW, ID_SWITCH_DIAL},
        {ID_SWITCH_VIEW, 0, 0, ID_PREVVIEW, ID_SWITCH_HISTORY},
        {ID_SWITCH_DIAL, 1, 1, ID_PREVVIEW, ID_SWITCH_VOICE},
        {ID_SWITCH_HISTORY, 0, 1, ID_PREVVIEW, ID_SWITCH_ADDRESS},
        {ID_SWITCH_ADDRESS, 0, 0, ID_ADDRESSVIEW, ID_SWITCH_VIEW},
        {ID_SWITCH_VIEW, 0, 0, ID_HISTORYVIEW, ID_SWITCH_HISTORY},
        {ID_SWITCH_VIEW, 0, 1, ID_MULTIVIEW, ID_SWITCH_VOICE},
        {ID_SWITCH_VIEW, 0, 0, ID_DIALVIEW, 0},
        {ID_SWITCH_LOGON, 1, 1, ID_NEXTVIEW, 0},
    };
    for (const auto& c : cases) {
        doc.m_nUseDial = c.usedial;
        doc.m_bVoicePage = c.voice;
        session_.Frame().SendMessage(WM_COMMAND, ID_SWITCH_VIEW, 0);
        if (c.page != ID_SWITCH_VIEW) {
            if (c.page == ID_SWITCH_LOGON) {
                doc.ShowPage(doc.m_strLogonPage, FALSE);
            } else {
                session_.Frame().SendMessage(WM_COMMAND, c.page, 0);
            }
        }
        session_.HoldAll();
        session_.Pump();
        session_.Frame().SendMessage(WM_COMMAND, c.step, 0);
        const std::vector<std::string> commands = session_.PumpCommands();
        EXPECT_EQ(commands, c.expected != 0 ? std::vector<std::string>{Cmd(c.expected)}
                                            : std::vector<std::string>{})
            << c.page << " " << c.step;
        session_.HoldAll(false);
    }
}

TEST_F(Pages, RepeatingAPageCommandReturnsToTheWaitPage) {
    ASSERT_TRUE(session_.LogOn("al ice", "pw"));
    session_.Frame().SendMessage(WM_COMMAND, ID_SWITCH_ADDRESS, 0);
    EXPECT_EQ(Doc().GetCurrentViewCommand(), ID_SWITCH_ADDRESS);
    session_.Frame().SendMessage(WM_COMMAND, ID_SWITCH_ADDRESS, 0);
    EXPECT_EQ(Doc().GetCurrentViewCommand(), ID_SWITCH_VIEW);
    EXPECT_EQ(Doc().GetPageUrl().str(), Doc().m_strWaitPage.str());
    session_.Pump();
}

}  // namespace
