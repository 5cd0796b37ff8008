// The local history joins the session: a log-on without a web service loads
// the user's lists from the marker files and writes the history script.
// Headless, with the scripted SIP control; the history folder and script are
// the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session_fixture.h"
#include "testing/peer_process.h"
#include "testing/subprocess.h"

namespace {

namespace fs = std::filesystem;

TEST(HistoryLogon, ALogOnWithoutAWebServiceLoadsTheListsAndWritesTheScript) {
    kuv_test::TempDir dir;
    const std::string folder = dir.path() + "/History";
    const std::string script = dir.path() + "/kuvHistoryCustom.js";
    fs::create_directories(folder + "/alice");
    kuv_test::WriteFile(folder + "/alice/20110326153000(Alice)sip_1001.kuvsnd", "");
    kuv_test::WriteFile(folder + "/alice/20110326153100(Bob)sip_1002.kuvlev", "");
    kuv_test::WriteFile(script, "// as installed\r\n");

    client_test::Session session;
    ASSERT_TRUE(session.ok());
    CKuvClientDoc& doc = session.Doc();
    doc.m_strHistoryFolder = folder.c_str();
    doc.m_strHistoryScript = script.c_str();
    ASSERT_TRUE(session.LogOn("alice"));
    ASSERT_EQ(doc.m_sentHistory.GetCount(), 1);
    ASSERT_EQ(doc.m_receivedHistory.GetCount(), 1);
    EXPECT_EQ(doc.m_sentHistory.GetAt(0).GetName().str(), "Alice");
    EXPECT_EQ(doc.m_receivedHistory.GetAt(0).GetKind(), kKuvHistoryMissed);
    const std::string text = kuv_test::ReadFile(script);
    EXPECT_NE(text.find("2011/03/26 15:30 Alice"), std::string::npos);
    EXPECT_NE(text.find("2011/03/26 15:31 Bob"), std::string::npos);
    session.Close();
}

}  // namespace
