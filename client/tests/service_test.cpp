// The document's web-service operations against the SOAP test service inside
// a private network namespace of the test: the request bytes of each
// operation, the answer read as one table, user data applied only for
// cmd "info", the keep-alive on the virtual clock, and log-on when the
// service is too slow or its answer too large.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "private_network.h"
#include "resource.h"
#include "session_fixture.h"
#include "testing/soap_service.h"
#include "win/clock.h"

namespace {

using namespace std::chrono_literals;
using client_test::Cmd;
using client_test::Session;
using kuv_test::SoapAnswer;
using kuv_test::SoapService;

// The slash at the end matters: the SOAPAction expected below is this string with the operation
// name put straight behind it.
constexpr const char* kNamespace = "http://server/XmlWebServices/";

// Builds the whole expected request body around one operation element. Requests are compared with
// it as complete strings, so a line break, a blank or a reordered attribute in the document's
// output fails the comparison.
std::string Envelope(const std::string& element) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           element + "</soap:Body></soap:Envelope>";
}

// The user "a&b" with the password "p<w>", as every element carries them.
constexpr const char* kUser = "<strUserID>a&amp;b</strUserID><strPasswd>p&lt;w&gt;</strPasswd>";

// Runs a real session's document against the scripted service. The service is started first,
// because the document's server settings point at it, and the session is then built and given its
// addresses, user and call target.
class ServiceExchange : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so no test meets the null service_
        // and session_.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        kuv_test::SoapServiceOptions options;
        options.namespaceUri = kNamespace;
        options.lifetime = 100s;
        std::string why;
        service_ = kuv_test::StartPrivateSoapService(options, &why);
        ASSERT_NE(service_, nullptr) << why;
        session_ = std::make_unique<Session>();
        ASSERT_TRUE(session_->ok());
        CKuvClientDoc& doc = session_->Doc();
        doc.m_strServer = kuv_e2e::kPeerHost;
        doc.m_bServer = 1;
        doc.m_strNamespace = "server";
        doc.m_strRegist = "/Regist";
        doc.m_strHistory = "/History";
        doc.m_strText = "/Text";
        doc.m_strVoice = "/Voice";
        // The id and the password hold the characters that XML must escape, so a request that
        // carries them unescaped cannot match kUser.
        doc.m_strId = "a&b";
        doc.m_strPasswd = "p<w>";
        // The history operations take their strTargetSipUri from this call target; SendIM is given
        // its own target as an argument.
        doc.SetCallTarget("sip:b@x", "B");
    }

    // The boxes shown since the last call ("type:text").
    std::vector<std::string> Boxes() {
        // Message boxes come from commands queued to the main window, so the queue has to run
        // before the list is read. The swap leaves the application's list empty, and the next call
        // then returns only newer boxes.
        session_->Pump();
        std::vector<std::string> shown;
        shown.swap(session_->App().boxes);
        return shown;
    }

    // Members are destroyed in reverse order, so the session closes its document while the service
    // object still exists.
    std::unique_ptr<SoapService> service_;
    std::unique_ptr<Session> session_;
};

TEST_F(ServiceExchange, EachOperationSendsItsOneEnvelope) {
    // The string ends with the bracket that closes the opening tag, so the user elements can
    // follow it directly.
    const std::string ns = std::string("xmlns=\"") + kNamespace + "\">";
    const std::string history =
        "<SetKuvHistoryData " + ns + kUser + "<strTargetSipUri>sip:b@x</strTargetSipUri>";
    // The order of the rows counts, because the service keeps its requests and the checks after
    // the loop pick one by index. The history rows pin the mapping of the argument: 0 gives
    // direction 1 and kind 0, 1 gives 0 and 0, 2 gives 0 and 1, and 3 sends nothing. In the last
    // row "hi" travels as its Base64 form "aGk=", and the name "C" does not appear in the request.
    const struct {
        const char* name;
        std::function<BOOL(CKuvClientDoc&)> call;
        const char* path;
        const char* operation;
        std::string element;  // empty: no request
    } cases[] = {
        {"presence", [](CKuvClientDoc& d) { return d.SetKuvUserPresence(); }, "/Regist",
         "SetKuvUserPresence",
         "<SetKuvUserPresence " + ns + kUser +
             "<strPresence>ALIVE</strPresence></SetKuvUserPresence>"},
        {"user data", [](CKuvClientDoc& d) { return d.GetKuvUserData(); }, "/Regist",
         "GetKuvUserData", "<GetKuvUserData " + ns + kUser + "</GetKuvUserData>"},
        {"sent call", [](CKuvClientDoc& d) { return d.SetKuvHistoryData(0); }, "/History",
         "SetKuvHistoryData",
         history + "<nDirection>1</nDirection><nKind>0</nKind></SetKuvHistoryData>"},
        {"received call", [](CKuvClientDoc& d) { return d.SendKuvHistoryData(1); }, "/History",
         "SetKuvHistoryData",
         history + "<nDirection>0</nDirection><nKind>0</nKind></SetKuvHistoryData>"},
        {"missed call", [](CKuvClientDoc& d) { return d.SendKuvHistoryData(2); }, "/History",
         "SetKuvHistoryData",
         history + "<nDirection>0</nDirection><nKind>1</nKind></SetKuvHistoryData>"},
        {"other kind", [](CKuvClientDoc& d) { return d.SendKuvHistoryData(3); }, "", "", ""},
        {"message", [](CKuvClientDoc& d) { return d.SendIM("sip:c@y;a=<1>&2", "C", "hi"); },
         "/Text", "SendIM",
         "<SendIM " + ns + kUser +
             "<strTargetSipUri>sip:c@y;a=&lt;1&gt;&amp;2</strTargetSipUri>"
             "<strMessage>aGk=</strMessage></SendIM>"},
    };
    // Counts the requests of all rows so far. It stands at 5 after the missed call, stays at 5 for
    // the other kind, and reaches 6 with the message, so both a missing and a doubled request are
    // noticed.
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The return value is left aside here; how an answer becomes a verdict is the subject of
        // the next test.
        c.call(session_->Doc());
        if (!c.element.empty()) ++expected;
        const auto requests = service_->Requests();
        ASSERT_EQ(requests.size(), expected);
        if (c.element.empty()) continue;
        const auto& got = requests.back();
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.body, Envelope(c.element));  // nothing after the closing tag
        EXPECT_EQ(got.soapAction, std::string("\"") + kNamespace + c.operation + "\"");
        EXPECT_EQ(got.operation, c.operation);
        for (const std::string& problem : got.problems) ADD_FAILURE() << problem;
    }
    // Index 1 is the user data request. Its fields must read back as the plain id and password,
    // which shows that the escaping can be undone as well as matching byte for byte.
    EXPECT_EQ(service_->Requests()[1].Field("strUserID"), "a&b");
    EXPECT_EQ(service_->Requests()[1].Field("strPasswd"), "p<w>");
}

// Each answer is given to the same operation, a received call, so that only the answer decides the
// verdict. TRUE counts in either of the two spellings tried but not with a blank behind it, and
// the result element must carry this operation's own name with both its tags. The fault inside an
// envelope is the one row that shows a box, with its text and type 48, which is
// MB_ICONEXCLAMATION.
TEST_F(ServiceExchange, TheAnswerIsReadAsItCame) {
    const std::string ns = kNamespace;
    const struct {
        const char* name;
        SoapAnswer answer;
        BOOL verdict;
        const char* box;  // nullptr: none
    } cases[] = {
        {"TRUE", SoapAnswer::Result("TRUE"), TRUE, nullptr},
        {"true", SoapAnswer::Result("true"), TRUE, nullptr},
        {"true with a blank", SoapAnswer::Result("true "), FALSE, nullptr},
        {"FALSE", SoapAnswer::Result("FALSE"), FALSE, nullptr},
        {"fault", SoapAnswer::Fault("Bad user"), FALSE, "48:Bad user"},
        {"fault at position 0", SoapAnswer::Raw(200, "<faultstring>Bad user</faultstring>"), FALSE,
         nullptr},
        {"no closing tag", SoapAnswer::Raw(200, "<SetKuvHistoryDataResult>TRUE"), FALSE, nullptr},
        {"no opening tag", SoapAnswer::Raw(200, "TRUE</SetKuvHistoryDataResult>"), FALSE, nullptr},
        {"another operation's result",
         SoapAnswer::Raw(200, kuv_test::SoapResultEnvelope(ns, "SendIM", "TRUE")), FALSE, nullptr},
        {"empty body", SoapAnswer::Empty(), FALSE, nullptr},
        {"error page", SoapAnswer::ErrorPage(500), FALSE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_->Script("/History", c.answer);
        EXPECT_EQ(session_->Doc().SendKuvHistoryData(1), c.verdict);
        const auto boxes = Boxes();
        if (c.box == nullptr) {
            // The streamed front() is evaluated only when the expectation fails, and then the list
            // has at least one entry.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        }
    }
}

// The comparison of cmd is case-sensitive: "Info" is refused like a missing cmd, and the settings
// in that answer stay unused.
TEST_F(ServiceExchange, UserDataIsAppliedOnlyForCmdInfo) {
    const std::string updated = Cmd(ID_CMDUPDATE);
    const struct {
        const char* name;
        SoapAnswer answer;
        BOOL applied;
        std::vector<std::string> boxes;
    } cases[] = {
        {"info",
         SoapAnswer::Result("[KUV]\r\ncmd=info\r\nuseim=1\r\nkeepaliveinterval=7\r\n"),
         TRUE,
         {}},
        {"Info",
         SoapAnswer::Result("[KUV]\r\ncmd=Info\r\nuseim=1\r\nkeepaliveinterval=7\r\n"),
         FALSE,
         {}},
        {"no cmd", SoapAnswer::Result("[KUV]\r\nuseim=1\r\nkeepaliveinterval=7\r\n"), FALSE, {}},
        {"another verb", SoapAnswer::Result("[KUV]\r\ncmd=Regist\r\nuseim=1\r\n"), FALSE, {}},
        {"fault", SoapAnswer::Fault("Bad user"), FALSE, {"48:Bad user"}},
        {"empty body", SoapAnswer::Empty(), FALSE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKuvClientDoc& doc = session_->Doc();
        // Both fields start from values that no answer carries, so neither a setting left by the
        // previous row nor a partly applied answer can pass as the expected result.
        doc.m_nUseIm = 0;
        doc.m_nKeepAliveInterval = 60;
        service_->Script("/Regist", c.answer);
        EXPECT_EQ(doc.GetKuvUserData(), c.applied);
        EXPECT_EQ(doc.m_nUseIm, c.applied ? 1 : 0);
        EXPECT_EQ(doc.m_nKeepAliveInterval, c.applied ? 7 : 60);
        // This pump also runs message box commands, and their boxes stay in the application's list
        // until Boxes() collects them below.
        const auto commands = session_->PumpCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), updated), c.applied ? 1 : 0);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

// On the virtual clock the presences fall due at 10000, 20000 and 40000 ms. The new period of 20 s
// arrives at 10000, but the wait already running still ends after 10 s; only the one after it
// takes 20 s.
TEST_F(ServiceExchange, AKeepAlivePeriodChangeAppliesAtTheNextExpiry) {
    auto clock = std::make_shared<win::VirtualClock>();
    // The clock is set before the keep-alive starts, so that the timer is measured on it from the
    // beginning.
    win::SetClock(clock);
    CKuvClientDoc& doc = session_->Doc();
    doc.m_nKeepAliveInterval = 10;
    session_->Frame().SendMessage(WM_COMMAND, ID_KEEPALIVE, 0);
    // User data goes to the same path as the presence, so requests are told apart by operation and
    // the GetKuvUserData below is not counted.
    const auto presences = [this] {
        int count = 0;
        for (const auto& request : service_->Requests()) {
            if (request.operation == "SetKuvUserPresence") ++count;
        }
        return count;
    };
    // Moving the clock sends nothing by itself; the pump dispatches the timer that has become due.
    const auto wait = [this, &clock](ULONGLONG ms) {
        clock->Advance(ms);
        session_->Pump();
    };
    wait(9999);
    EXPECT_EQ(presences(), 0);
    wait(1);
    EXPECT_EQ(presences(), 1);
    // User data lengthens the period while the timer runs with the old one.
    service_->Script("/Regist",
                     SoapAnswer::Result("[KUV]\r\ncmd=info\r\nkeepaliveinterval=20\r\n"));
    ASSERT_TRUE(doc.GetKuvUserData());
    wait(10000);
    EXPECT_EQ(presences(), 2);
    // One millisecond short of the new period, at 39999 in all, the third presence must not have
    // been sent yet; the next step reaches 40000.
    wait(19999);
    EXPECT_EQ(presences(), 2);
    wait(1);
    EXPECT_EQ(presences(), 3);
    session_->Frame().SendMessage(WM_COMMAND, ID_KEEPALIVEOFF, 0);
    // Three full periods of 20 s pass without a presence, so the timer has really stopped.
    wait(60000);
    EXPECT_EQ(presences(), 3);
    win::SetClock(nullptr);
}

TEST_F(ServiceExchange, LogOnFailsWithTheReasonWhenTheServiceIsTooSlowOrTooLarge) {
    // A service that sends nothing for longer than the receive time-out, and
    // one whose answer never ends: each exchange ends, and log-on reports it.
    const struct {
        const char* name;
        SoapAnswer answer;
        const char* code;
    } cases[] = {
        {"slow", SoapAnswer::Result("[KUV]\r\ncmd=info\r\n").After(45s), "[0x00002ee2]"},
        {"endless", SoapAnswer::Endless(), "[0x000000df]"},
    };
    // Log-on works through the document's controller, so the controller must be in place before
    // ID_LOGON is sent.
    ASSERT_TRUE(session_->StartController());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Log-on asks the service at this path, so the scripted answer is what it receives.
        service_->Script("/Regist", c.answer);
        session_->Frame().SendMessage(WM_COMMAND, ID_LOGON, 0);
        const auto boxes = Boxes();
        // Fatal on purpose, because the next check reads the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0],
                  std::string("48:Failed to authenticate the user\r\n") + c.code + "\r\n");
        EXPECT_FALSE(session_->Doc().IsReady());
    }
}

}  // namespace
