// The command verbs as one table: each verb with its keys, refused while a
// dialog is open where it must be, limited to the message verbs for the body
// of a SIP text message, and "%20" read as a blank only in id, passwd, name
// and time. Every row starts logged on (state 2) unless it says otherwise;
// what the verb posts is written down and not run further. Then command URLs
// as a page's link sends them, percent-encoded, as a second table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_executor.h"
#include "resource.h"
#include "session_fixture.h"

using client_test::Cmd;
using client_test::Exec;
using client_test::Session;

namespace {

// Rows fill the fields by position, so a new field in the middle would shift the values of the
// table below.
struct VerbCase {
    const char* name;
    // Each line ends in "\r\n"; the test puts the "[KUV]" header line in front.
    const char* text;  // command text lines after "[KUV]"
    bool dialogOpen = false;
    bool fromMessage = false;  // the body of a SIP text message from sip:bob@h "Bob"
    bool loggedOff = false;    // no controller, call state 0
    int currentView = 0;       // the page shown (SWITCH TO ... id), 0 none
    // Compared as a whole list, so order and number count. A switch through Exec shows up twice,
    // as the Exec entry and then as the Cmd it leads to.
    std::vector<std::string> posted;
    std::string facts;   // see Facts()
    // A fragment is enough. The call rows begin at a comma, which leaves the argument before the
    // address open.
    std::string logHas;  // a call the SIP control saw ("" none expected)
};

// What the verbs change in the document.
std::string Facts(CKuvClientDoc& doc) {
    // Everything goes into one string, so a row also fails when a verb changes a value it should
    // leave alone. After a SendCall to sip:200 without a name, the target part reads
    // "target=sip:200|sip:200".
    CString uri, name;
    doc.GetCallTarget(uri, name);
    return "user=" + doc.m_strId.str() + "|" + doc.m_strPasswd.str() + "|" +
           std::to_string(doc.m_nAuto) + " target=" + uri.str() + "|" + name.str() +
           " im=" + doc.m_strPendingImName.str() + "|" + doc.m_strPendingImUri.str() + "|" +
           doc.m_strPendingImMessage.str() + " voice=" + doc.m_strVoiceFile.str() + "|" +
           doc.m_strVoiceTime.str() + " received=" + doc.m_strReceivedMessage.str() +
           " box=" + doc.GetPendingBoxText().str();
}

// The ";" after each call keeps neighbouring entries apart in the failure output.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + ";";
    return all;
}

// The user, password and auto flag that logging on leaves in the document. A row expecting this
// start says that the verb did not touch the account.
constexpr const char* kAlice = "user=alice|secret|0";
// Begins with a blank because it is appended directly to the user part; texts passed to Alice()
// must do the same.
constexpr const char* kNothing = " target=| im=|| voice=| received= box=";

std::string Alice(const std::string& rest = kNothing) {
    return kAlice + rest;
}

// For auto, a missing key and "no" both give 1, while "0" and "false" give 0. Regist with the id
// already logged on stores the password and flag and posts nothing; a different id first has the
// old user deleted and then posts the logon. A text message body may run NewMessage and NewVoice,
// but the name shown is the real sender's, even if the body says Mallory. SendIm puts its message
// into Base64 with "%20" unchanged, and NewMessage reads Base64 back.
const VerbCase kCases[] = {
    {"RegistLowerCaseWithBlankAndNoAutoLogsOffThenOn",
     "cmd=regist\r\nid=user%201\r\npasswd=pw%20x\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_CMDUPDATE), Exec(ID_LOGON), Cmd(ID_LOGON)},
     "user=user 1|pw x|1" + std::string(kNothing),
     "DeleteUser"},
    {"RegistSameUserStoresPasswordAndFlagOnly",
     "cmd=Regist\r\nid=alice\r\npasswd=new\r\nauto=false\r\n",
     false,
     false,
     false,
     0,
     {},
     "user=alice|new|0" + std::string(kNothing),
     ""},
    {"RegistAutoZeroWhileLoggedOff",
     "cmd=Regist\r\nid=bob\r\nauto=0\r\n",
     false,
     false,
     true,
     0,
     {Exec(ID_LOGON), Cmd(ID_LOGON)},
     "user=bob||0" + std::string(kNothing),
     ""},
    {"RegistAutoNoIsOn",
     "cmd=Regist\r\nid=bob\r\nauto=no\r\n",
     false,
     false,
     true,
     0,
     {Exec(ID_LOGON), Cmd(ID_LOGON)},
     "user=bob||1" + std::string(kNothing),
     ""},
    {"RegistWithoutIdAsksForIt",
     "cmd=Regist\r\npasswd=x\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_MESSAGEBOX)},
     Alice(" target=| im=|| voice=| received= box=Please input user's name."),
     ""},
    {"RegistRefusedWhileADialogIsOpen",
     "cmd=Regist\r\nid=bob\r\n",
     true,
     false,
     false,
     0,
     {},
     Alice(),
     ""},
    {"UnregistLogsOff",
     "cmd=UNREGIST\r\n",
     false,
     false,
     false,
     0,
     {Exec(ID_LOGOFF), Cmd(ID_LOGOFF)},
     Alice(),
     ""},
    {"UnregistRefusedWhileADialogIsOpen",
     "cmd=Unregist\r\n",
     true,
     false,
     false,
     0,
     {},
     Alice(),
     ""},
    {"SendCallWithoutNameUsesTheUri",
     "cmd=SendCall\r\nuri=sip:200\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:200|sip:200 im=|| voice=| received= box="),
     ",sip:200,sip:200,3)"},
    {"SendCallKeepsPercentInUriAndReadsBlankInName",
     "cmd=SendCall\r\nuri=sip:a%20b\r\nname=Ann%20B\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:a%20b|Ann B im=|| voice=| received= box="),
     ",sip:a%20b,Ann B,3)"},
    {"SendCallRefusedWhileADialogIsOpen",
     "cmd=SendCall\r\nuri=sip:200\r\n",
     true,
     false,
     false,
     0,
     {},
     Alice(),
     ""},
    {"SendImWithMessageSendsTheCommandText",
     "cmd=SendIm\r\nuri=sip:bob@h\r\nname=Bob\r\nmessage=hi%20there\r\n",
     false,
     false,
     false,
     0,
     {},
     Alice(),
     ",sip:bob@h,Bob,[KUV]\r\ncmd=NewMessage\r\nmessage=aGklMjB0aGVyZQ==\r\n)"},
    {"SendImWithoutMessageOpensTheComposer",
     "cmd=SendIm\r\nuri=sip:bob@h\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_SENDIM)},
     Alice(" target=sip:bob@h|sip:bob@h im=|| voice=| received= box="),
     ""},
    {"SendVoiceOpensTheRecorder",
     "cmd=SendVoice\r\nuri=sip:bob@h\r\nname=Bob\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_SENDVOICE)},
     Alice(" target=sip:bob@h|Bob im=|| voice=| received= box="),
     ""},
    {"SendVoiceWithoutUriDoesNothing",
     "cmd=SendVoice\r\nname=Bob\r\n",
     false,
     false,
     false,
     0,
     {},
     Alice(),
     ""},
    {"PlayVoiceReadsBlanksInNameAndTimeNotFile",
     "cmd=PlayVoice\r\nfile=a%20b.wav\r\nname=Bob%20B\r\ntime=1%202\r\n",
     false,
     false,
     false,
     0,
     {Cmd(ID_PLAYVOICE)},
     Alice(" target=|Bob B im=|| voice=a%20b.wav|1 2 received= box="),
     ""},
    {"PlayVoiceRefusedWhileADialogIsOpen",
     "cmd=PlayVoice\r\nfile=a.wav\r\n",
     true,
     false,
     false,
     0,
     {},
     Alice(),
     ""},
    {"NewVoiceRunsWhileADialogIsOpen",
     "cmd=NewVoice\r\nfile=a.wav\r\nname=Bob\r\n",
     true,
     false,
     false,
     0,
     {Cmd(ID_PLAYVOICE)},
     Alice(" target=|Bob im=|| voice=a.wav| received= box="),
     ""},
    {"NewMessageFromATextMessageTakesTheSender",
     "cmd=NewMessage\r\nmessage=aGVsbG8=\r\n",
     false,
     true,
     false,
     0,
     {Cmd(ID_RECEIVEIM)},
     Alice(" target=sip:bob@h|Bob im=|| voice=| received=hello box="),
     ""},
    {"NewMessageDuringACallIsKept",
     "cmd=NewMessage\r\nuri=sip:c@h\r\nmessage=aGk=\r\n",
     false,
     false,
     true,
     0,
     {},
     "user=||0 target=| im=|sip:c@h|aGk= voice=| received= box=",
     ""},
    {"NewMessageFromATextMessageKeepsTheSenderItsBodyDoesNotName",
     "cmd=NewMessage\r\nuri=sip:mallory@h\r\nname=Mallory\r\nmessage=aGVsbG8=\r\n",
     false,
     true,
     false,
     0,
     {Cmd(ID_RECEIVEIM)},
     Alice(" target=sip:bob@h|Bob im=|| voice=| received=hello box="),
     ""},
    {"NewVoiceFromATextMessageNamesItsSender",
     "cmd=NewVoice\r\nfile=a.wav\r\nname=Mallory\r\n",
     false,
     true,
     false,
     0,
     {Cmd(ID_PLAYVOICE)},
     Alice(" target=|Bob im=|| voice=a.wav| received= box="),
     ""},
    {"SendCallInATextMessageRunsNothing",
     "cmd=SendCall\r\nuri=sip:200\r\n",
     false,
     true,
     false,
     0,
     {},
     Alice(),
     ""},
    {"RegistInATextMessageRunsNothing",
     "cmd=Regist\r\nid=mallory\r\n",
     false,
     true,
     false,
     0,
     {},
     Alice(),
     ""},
    {"UnregistInATextMessageRunsNothing",
     "cmd=Unregist\r\n",
     false,
     true,
     false,
     0,
     {},
     Alice(),
     ""},
    {"DisplayHistSwitchesToTheHistory",
     "cmd=Display\r\ntarget=hist\r\n",
     false,
     false,
     false,
     ID_SWITCH_VIEW,
     {Exec(ID_SWITCH_HISTORY), Cmd(ID_SWITCH_HISTORY)},
     Alice(),
     ""},
    {"DisplayHistOnTheHistoryOnlyBringsTheWindowForward",
     "cmd=Display\r\ntarget=HIST\r\n",
     false,
     false,
     false,
     ID_SWITCH_HISTORY,
     {},
     Alice(),
     ""},
    {"DisplayAddrAndDialAndSetting",
     "cmd=display\r\ntarget=Setting\r\n",
     false,
     false,
     false,
     ID_SWITCH_VIEW,
     {Exec(ID_SHOW_SETTINGS), Cmd(ID_SHOW_SETTINGS)},
     Alice(),
     ""},
    {"DisplayNoneMinimises",
     "cmd=Display\r\ntarget=none\r\n",
     false,
     false,
     false,
     ID_SWITCH_VIEW,
     {Exec(ID_MINIMIZE), Cmd(ID_MINIMIZE)},
     Alice(),
     ""},
    {"DisplayNoneWhileADialogIsOpenDoesNothing",
     "cmd=Display\r\ntarget=none\r\n",
     true,
     false,
     false,
     ID_SWITCH_VIEW,
     {},
     Alice(),
     ""},
    {"DisplayOtherTargetDoesNothing",
     "cmd=Display\r\ntarget=elsewhere\r\n",
     false,
     false,
     false,
     ID_SWITCH_VIEW,
     {},
     Alice(),
     ""},
    {"UnknownVerbDoesNothing",
     "cmd=Dance\r\nuri=sip:200\r\n",
     false,
     false,
     false,
     0,
     {},
     Alice(),
     ""},
};

class VerbTable : public ::testing::TestWithParam<VerbCase> {};

// The order of the setup matters: log on, clear what that left behind, change the page, set the
// dialog, and only then hold. After the verb has run, the posted commands, the document's values
// and the control's log are compared in turn.
TEST_P(VerbTable, RunsItsTargetWithTheValuesRead) {
    const VerbCase& c = GetParam();
    Session session;
    ASSERT_TRUE(session.ok());
    CKuvClientDoc& doc = session.Doc();
    if (!c.loggedOff) {
        ASSERT_TRUE(session.LogOn());
    } else {
        // Cleared by hand, so that the facts of a logged-off row start from "user=||0" and show
        // just what the verb stored.
        doc.m_strId.Empty();
        doc.m_strPasswd.Empty();
        doc.m_nAuto = 0;
        // The logged-off NewMessage row needs a call in progress, so it gets state 5 in place of
        // 0. The message is then kept in the pending fields, still in Base64, and no ID_RECEIVEIM
        // is posted.
        if (std::string(c.text).find("NewMessage") != std::string::npos) doc.SetCallState(5);
    }
    session.Pump();
    // The result is dropped on purpose: calls made while logging on must not be found by the log
    // checks at the end.
    session.Script().TakeLog();
    // The rows' own page.
    if (c.currentView != 0) {
        // Sent before the hold begins, so the page really changes. DisplayHistOnTheHistory depends
        // on it: with the history already shown, the verb posts nothing.
        session.Frame().SendMessage(WM_COMMAND, c.currentView, 0);
        session.Pump();
    }
    // No window is created for it. The verbs refuse as soon as the document has an open dialog
    // set, whereas the update rules of the command ids look for a window.
    CDialog dialog;
    if (c.dialogOpen) doc.SetOpenDialog(&dialog);
    session.HoldAll();

    CKuvCommandExecutor executor(&session.Frame());
    const std::string text = std::string("[KUV]\r\n") + c.text;
    if (c.fromMessage) {
        // The sender comes from the message itself and is passed beside the text, so a uri or name
        // key in the body cannot replace it.
        executor.ExecuteMessageText(text.c_str(), "sip:bob@h", "Bob");
    } else {
        // Without a sender the keys of the text count, as in the row that keeps uri=sip:c@h for
        // the pending message.
        executor.ExecuteText(text.c_str(), nullptr, nullptr);
    }
    const std::vector<std::string> posted = session.Pump();
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(Facts(doc), c.facts);
    const std::string log = Joined(session.Script().TakeLog());
    // An empty logHas rules out calls and text messages, the two things a refused verb could send
    // to somebody else. Other entries in the log are not looked at.
    if (!c.logHas.empty()) {
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("Call("), std::string::npos) << log;
        EXPECT_EQ(log.find("SendIM("), std::string::npos) << log;
    }
    // The dialog leaves scope before the session does, so the document has to forget it first.
    if (c.dialogOpen) doc.SetOpenDialog(nullptr);
    session.HoldAll(false);
}

// The names appear in the test names, where only letters, digits and underscores are allowed and
// duplicates are refused.
INSTANTIATE_TEST_SUITE_P(Verbs, VerbTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nobody is logged on here: Unregist posts its logoff all the same, which makes it a handy probe
// for whether a URL was read as a command.
TEST(ExecuteURL, ACommandUrlRunsItsVerbAndATextThatDoesNotFitRunsNothing) {
    Session session;
    ASSERT_TRUE(session.ok());
    session.HoldAll();
    CKuvCommandExecutor executor(&session.Frame());
    const char* url = "kuv://kuv.cmd/?cmd=Unregist";
    // The length passed includes the closing zero, hence the + 1.
    executor.ExecuteURL(url, std::strlen(url) + 1);
    EXPECT_EQ(session.Pump(), (std::vector<std::string>{Exec(ID_LOGOFF), Cmd(ID_LOGOFF)}));
    // A URL that is no command URL gives the bare header: no verb.
    const char* web = "http://example.invalid/?cmd=Unregist";
    // Carries the same query as the first URL, so the scheme and host alone decide that nothing
    // runs.
    executor.ExecuteURL(web, std::strlen(web) + 1);
    EXPECT_TRUE(session.Pump().empty());
    session.HoldAll(false);
}

// Command URLs as the browser sends a page's links: percent-encoded. The
// escapes of id, passwd, name and time read as their bytes, but only once the
// URL is split into its keys, so no decoded "?", "=" or line break makes a
// key or verb of its own; a uri keeps its escapes (they are part of a SIP
// address).
struct UrlCase {
    const char* name;
    // Each key starts with "?", not with "&" as in web addresses. An "&" that comes out of an
    // escape is therefore plain text as well.
    const char* query;  // after "kuv://kuv.cmd/"
    std::vector<std::string> posted;
    // Non-ASCII bytes are written as \x escapes, which swallow every hex digit that follows.
    // "\xbcrgen" works because r is not one; a name going on with a letter from a to f would need
    // the literal split in two.
    std::string facts;
    std::string logHas;  // a call the SIP control saw ("" none expected)
};

// InvalidEscapesAndZero traced: in 50%25%20off%G1%%41%00%4, %25 gives "%" and %20 a blank; %G1 is
// not hex and stays; the next % has no digits after it and stays, then %41 gives "A"; %00 is left
// as text, since a zero byte would end the string; %4 is cut short and stays. The result is "50%
// off%G1%A%00%4". In UriKeepsItsEscapes the missing name is filled from the uri, so it shows the
// escapes too.
const UrlCase kUrlCases[] = {
    {"NonAsciiNameWithBlankAndQuotes",
     "?cmd=SendCall?name=J%C3%BCrgen%20%22Bob%22?uri=sip:j@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:j@h|J\xc3\xbcrgen \"Bob\" im=|| voice=| received= box="),
     ",sip:j@h,J\xc3\xbcrgen \"Bob\",3)"},
    {"LowerCaseDigits",
     "?cmd=SendCall?name=%c3%a9mile%2fE?uri=sip:e@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:e@h|\xc3\xa9mile/E im=|| voice=| received= box="),
     ",sip:e@h,\xc3\xa9mile/E,3)"},
    {"DecodedMarksMakeNoKeyOfTheirOwn",
     "?cmd=SendCall?name=Bob%3Furi%3Dsip:mallory@h%26cmd%3DUnregist?uri=sip:bob@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:bob@h|Bob?uri=sip:mallory@h&cmd=Unregist im=|| voice=| received= box="),
     ",sip:bob@h,Bob?uri=sip:mallory@h&cmd=Unregist,3)"},
    {"DecodedLineBreakMakesNoLineOfItsOwn",
     "?cmd=SendCall?name=A%0D%0Auri=sip:mallory@h%0D%0Acmd=Unregist?uri=sip:a@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:a@h|A\r\nuri=sip:mallory@h\r\ncmd=Unregist im=|| voice=| received= box="),
     ",sip:a@h,A\r\nuri=sip:mallory@h\r\ncmd=Unregist,3)"},
    {"InvalidEscapesAndZeroStayAsTheyStand",
     "?cmd=SendCall?name=50%25%20off%G1%%41%00%4?uri=sip:x@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:x@h|50% off%G1%A%00%4 im=|| voice=| received= box="),
     ",sip:x@h,50% off%G1%A%00%4,3)"},
    {"TrailingPercentStays",
     "?cmd=SendCall?name=100%?uri=sip:x@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:x@h|100% im=|| voice=| received= box="),
     ",sip:x@h,100%,3)"},
    {"UriKeepsItsEscapes",
     "?cmd=SendCall?uri=sip:j%C3%BC%20x@h",
     {Cmd(ID_SENDCALL)},
     Alice(" target=sip:j%C3%BC%20x@h|sip:j%C3%BC%20x@h im=|| voice=| received= box="),
     ",sip:j%C3%BC%20x@h,sip:j%C3%BC%20x@h,3)"},
    {"RegistIdAndPasswordDecoded",
     "?cmd=Regist?id=J%C3%BCrgen?passwd=p%26w%3D%3F?auto=0",
     {Cmd(ID_CMDUPDATE), Exec(ID_LOGON), Cmd(ID_LOGON)},
     "user=J\xc3\xbcrgen|p&w=?|0" + std::string(kNothing),
     "DeleteUser"},
    {"PlayVoiceNameAndTimeDecodedFileNot",
     "?cmd=PlayVoice?file=a%20b.kvm?name=J%C3%BCrgen?time=2011/03/26%2015:30",
     {Cmd(ID_PLAYVOICE)},
     Alice(" target=|J\xc3\xbcrgen im=|| voice=a%20b.kvm|2011/03/26 15:30 received= box="),
     ""},
};

class UrlTable : public ::testing::TestWithParam<UrlCase> {};

// Each row starts logged on as alice with no dialog open, so a difference in the result can only
// come from how the URL was split and decoded. In DecodedMarksMakeNoKeyOfTheirOwn, decoding before
// the split would call mallory or log off; decoding after it leaves one call to bob with a strange
// name.
TEST_P(UrlTable, DecodesEachValueAfterTheSplit) {
    const UrlCase& c = GetParam();
    Session session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.LogOn());
    session.Pump();
    // Throws away the calls of the logon, so that DeleteUser in the Regist row can only stem from
    // the URL.
    session.Script().TakeLog();
    session.HoldAll();

    CKuvCommandExecutor executor(&session.Frame());
    const std::string url = std::string("kuv://kuv.cmd/") + c.query;
    // size() leaves out the closing zero, which the length must count, as in the test above.
    executor.ExecuteURL(url.c_str(), url.size() + 1);
    EXPECT_EQ(session.Pump(), c.posted);
    // Shows the decoded bytes as the document stored them; the log check below shows that the same
    // bytes also reached the control.
    EXPECT_EQ(Facts(session.Doc()), c.facts);
    const std::string log = Joined(session.Script().TakeLog());
    if (!c.logHas.empty()) {
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    } else {
        // Of these rows only PlayVoice comes here, and it must not place a call.
        EXPECT_EQ(log.find("Call("), std::string::npos) << log;
    }
    session.HoldAll(false);
}

INSTANTIATE_TEST_SUITE_P(Escapes, UrlTable, ::testing::ValuesIn(kUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
