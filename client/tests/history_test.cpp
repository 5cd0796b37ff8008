// The local history as one table of cases, each on a temporary program folder:
// entries stored by one document, then the lists a second document rebuilds
// from the marker files, every file under the program folder afterwards (so a
// name can be seen to stay inside the user's folder), and the history script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "client_doc.h"
#include "testing/peer_process.h"
#include "testing/subprocess.h"
#include "win/module.h"

namespace {

namespace fs = std::filesystem;

// One call as a case stores it. The helpers below also derive the expected marker names and list
// rows from it.
struct Entry {
    std::string time;  // 14 digits
    std::string name;
    std::string uri;
    // 0 is a sent call; 1 and 2 both go to the received list, and 2 also gets the "missed" mark in
    // the script. MarkerPaths uses it as an array index, so it must stay within 0 to 2.
    int kind;
};

// Cases() fills this by position, so the order of the fields matters. The last three have defaults
// and may be left out; a new field belongs at the end, with a default, or the existing cases
// shift.
struct HistoryCase {
    // Also becomes the test's name with each non-alphanumeric character turned into an underscore,
    // so two cases must still differ after that.
    const char* name;
    std::string userId;
    std::vector<Entry> stored;          // stored in this order by the first document
    std::vector<std::string> placed;    // files put into the user's folder first
    std::vector<std::string> files;     // every file below the program folder afterwards
    std::vector<std::string> sent;      // "time|name|uri", newest first, after a rebuild
    std::vector<std::string> received;  // the same for the received list
    // No value means the text is not compared; it does not mean that the file is absent, which is
    // what withScript = false checks.
    std::optional<std::string> script;  // the script after the rebuild
    int limit = 30;
    // Sends the entries through SetKuvHistoryData, which must then refuse them, instead of through
    // StoreHistoryEntry.
    bool server = false;     // a web service host is configured
    bool withScript = true;  // the script file is installed
};

// With no entries both functions are still written, with empty bodies. The first one takes the
// received calls, the second the sent ones.
const char kEmptyScript[] =
    "function CreateMembers0001( _members ){\r\n}\r\nfunction CreateMembers0002( _members ){\r\n}"
    "\r\n";

// Makes calls one minute apart from 10:00 on, oldest first. With day "20130505", i = 10 gives time
// "20130505101000", name "P10" and URI "sip:110". The hour stays valid for counts up to 840.
std::vector<Entry> Calls(int count, const std::string& day, int kind) {
    std::vector<Entry> calls;
    for (int i = 0; i < count; ++i) {
        // 14 digits and the closing zero take 15 of the 16 bytes, as long as day has 8 digits.
        char time[16];
        std::snprintf(time, sizeof time, "%s%02d%02d00", day.c_str(), 10 + i / 60, i % 60);
        calls.push_back({time, "P" + std::to_string(i), "sip:" + std::to_string(100 + i), kind});
    }
    return calls;
}

// The paths expected for the calls left once the first skip ones are dropped. It only turns colons
// into underscores, which is enough for the plain names and URIs of Calls(); text that needs
// percent escapes must be spelled out in the case. For 11 calls and skip 1 the first path is
// "History/alice/20130505100100(P1)sip_101.kuvsnd".
std::vector<std::string> MarkerPaths(const std::string& user, const std::vector<Entry>& calls,
                                     std::size_t skip) {
    // In the order of the kinds: 0, 1, 2.
    static const char* const kExtensions[] = {"kuvsnd", "kuvrcv", "kuvlev"};
    std::vector<std::string> paths;
    for (std::size_t i = skip; i < calls.size(); ++i) {
        std::string uri = calls[i].uri;
        for (char& c : uri) c = c == ':' ? '_' : c;
        paths.push_back("History/" + user + "/" + calls[i].time + "(" + calls[i].name + ")" + uri +
                        "." + kExtensions[calls[i].kind]);
    }
    return paths;
}

// The rows expected for the same remaining calls, in the newest-first order of the lists, so it
// walks backwards over input that is oldest first.
std::vector<std::string> Listed(const std::vector<Entry>& calls, std::size_t skip) {
    std::vector<std::string> rows;
    // The comparison uses i before the decrement. With 11 calls and skip 1 the body sees 10 down
    // to 1; with skip 0 it still reaches index 0 and then stops, although i is unsigned.
    for (std::size_t i = calls.size(); i-- > skip;) {
        rows.push_back(calls[i].time + "|" + calls[i].name + "|" + calls[i].uri);
    }
    return rows;
}

std::vector<HistoryCase> Cases() {
    std::vector<HistoryCase> cases;
    cases.push_back({"the example name",
                     "alice",
                     {{"20110326153000", "Alice", "sip:1001", 0}},
                     {},
                     {"History/alice/20110326153000(Alice)sip_1001.kuvsnd"},
                     {"20110326153000|Alice|sip:1001"},
                     {},
                     std::string("function CreateMembers0001( _members ){\r\n}\r\n"
                                 "function CreateMembers0002( _members ){\r\n"
                                 "_members.members[0] = new kuvMember( \"2011/03/26 15:30 Alice\", "
                                 "\"sip:1001\" );\r\n}\r\n")});
    // Stored oldest first, so index 0 of the script must be the later call, Carol at 16:00. Only
    // kind 2 adds a third argument.
    cases.push_back(
        {"missed and answered calls are received, newest first, the missed one marked",
         "alice",
         {{"20110326153000", "Bob", "sip:bob@example.org", 2},
          {"20110326160000", "Carol", "sip:carol@example.org", 1}},
         {},
         {"History/alice/20110326153000(Bob)sip_bob@example.org.kuvlev",
          "History/alice/20110326160000(Carol)sip_carol@example.org.kuvrcv"},
         {},
         {"20110326160000|Carol|sip:carol@example.org", "20110326153000|Bob|sip:bob@example.org"},
         std::string("function CreateMembers0001( _members ){\r\n"
                     "_members.members[0] = new kuvMember( \"2011/03/26 16:00 Carol\", "
                     "\"sip:carol@example.org\" );\r\n"
                     "_members.members[1] = new kuvMember( \"2011/03/26 15:30 Bob\", "
                     "\"sip:bob@example.org\", \"missed\" );\r\n}\r\n"
                     "function CreateMembers0002( _members ){\r\n}\r\n")});
    // A colon is written as an underscore, so a real underscore has to become %5F or the two could
    // not be told apart on reading: "a:b_c" gives "a_b%5Fc". Dots may stay, because without a
    // separator ".." inside a longer name leads nowhere.
    cases.push_back(
        {"colons, underscores and slashes",
         "alice",
         {{"20120101000001", "a:b_c", "sip:x_y@h", 0},
          {"20120101000002", "../../x/y\\z", "sip:../../etc", 0}},
         {},
         {"History/alice/20120101000001(a_b%5Fc)sip_x%5Fy@h.kuvsnd",
          "History/alice/20120101000002(..%2F..%2Fx%2Fy%5Cz)sip_..%2F..%2Fetc.kuvsnd"},
         {"20120101000002|../../x/y\\z|sip:../../etc", "20120101000001|a:b_c|sip:x_y@h"},
         {},
         std::nullopt});
    // Parentheses delimit the name field and the percent sign starts an escape, so inside the
    // fields they are escaped themselves. Quotes, angle brackets and non-ASCII bytes stay as they
    // are.
    cases.push_back(
        {"parentheses, percent signs, wildcards, control bytes, quotes and non-ASCII",
         "alice",
         {{"20120101000001", "(x) 100% *?", "sip:a)b(c", 1},
          {"20120101000002", "line\nbreak\ttab", "sip:\x7f@h", 1},
          {"20120101000003", "\"Bob\" O'Neil <b>", "sip:\xc3\xa9mile@h", 1},
          {"20120101000004", "J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac", "sip:j@h", 1}},
         {},
         {"History/alice/20120101000001(%28x%29 100%25 %2A%3F)sip_a%29b%28c.kuvrcv",
          "History/alice/20120101000002(line%0Abreak%09tab)sip_%7F@h.kuvrcv",
          "History/alice/20120101000003(\"Bob\" O'Neil <b>)sip_\xc3\xa9mile@h.kuvrcv",
          "History/alice/20120101000004(J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac)sip_j@h."
          "kuvrcv"},
         {},
         {"20120101000004|J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac|sip:j@h",
          "20120101000003|\"Bob\" O'Neil <b>|sip:\xc3\xa9mile@h",
          "20120101000002|line\nbreak\ttab|sip:\x7f@h", "20120101000001|(x) 100% *?|sip:a)b(c"},
         std::nullopt});
    // The file name and the script escape differently. A quote stays plain in the file name but
    // gets a backslash in the script; angle brackets become \x3C and \x3E there, so the text
    // cannot close a script element. The bytes E2 80 A8 are U+2028, a line separator that older
    // JavaScript does not accept inside a string literal.
    cases.push_back({"the escapes of the script",
                     "alice",
                     {{"20120101000001", "\"q\" 'a' \\ </script>\r\n\xe2\x80\xa8", "sip:\"x\"", 0}},
                     {},
                     {"History/alice/20120101000001(\"q\" 'a' %5C <%2Fscript>%0D%0A\xe2\x80\xa8)"
                      "sip_\"x\".kuvsnd"},
                     {"20120101000001|\"q\" 'a' \\ </script>\r\n\xe2\x80\xa8|sip:\"x\""},
                     {},
                     std::string("function CreateMembers0001( _members ){\r\n}\r\n"
                                 "function CreateMembers0002( _members ){\r\n"
                                 "_members.members[0] = new kuvMember( \"2012/01/01 00:00 "
                                 "\\\"q\\\" \\'a\\' \\\\ \\x3C/script\\x3E\\x0D\\x0A\\u2028\", "
                                 "\"sip:\\\"x\\\"\" );\r\n}\r\n")});
    // The slashes become %2F, so the whole id is one folder name. The leading dot is escaped too,
    // as %2E.
    cases.push_back({"a user id that tries to leave the history folder",
                     "../../evil",
                     {{"20120101000001", "A", "sip:a", 0}},
                     {},
                     {"History/%2E.%2F..%2Fevil/20120101000001(A)sip_a.kuvsnd"},
                     {"20120101000001|A|sip:a"},
                     {},
                     std::nullopt});
    // There is no slash to escape here, so only the escaped first dot keeps the id from naming the
    // parent folder.
    cases.push_back({"a user id of two dots",
                     "..",
                     {{"20120101000001", "A", "sip:a", 0}},
                     {},
                     {"History/%2E./20120101000001(A)sip_a.kuvsnd"},
                     {"20120101000001|A|sip:a"},
                     {},
                     std::nullopt});
    // Nearly every name breaks a single rule: an unknown, missing or upper-case extension, a
    // missing parenthesis, 13 digits, a letter in the time, text after the extension, a lower-case
    // escape (%2f, where the client writes %2F) and a bare wildcard. None may be listed, and none
    // may be deleted.
    cases.push_back(
        {"unparsable files are ignored and stay",
         "alice",
         {},
         {"notes.txt", "2011(x)y.kuvold", "20110326153000(x)y.kuvold", "20110326153000(x)y",
          "20110326153000x)y.kuvsnd", "20110326153000(xy.kuvsnd", "2011032615300(x)y.kuvsnd",
          "2011032615300a(x)y.kuvsnd", "20110326153000(x)y.KUVSND", "20110326153000(x)y.kuvsnd.bak",
          "20110326153000(a%2fb)y.kuvsnd", "20110326153000(a*b)y.kuvsnd"},
         {"History/alice/notes.txt", "History/alice/2011(x)y.kuvold",
          "History/alice/20110326153000(x)y.kuvold", "History/alice/20110326153000(x)y",
          "History/alice/20110326153000x)y.kuvsnd", "History/alice/20110326153000(xy.kuvsnd",
          "History/alice/2011032615300(x)y.kuvsnd", "History/alice/2011032615300a(x)y.kuvsnd",
          "History/alice/20110326153000(x)y.KUVSND", "History/alice/20110326153000(x)y.kuvsnd.bak",
          "History/alice/20110326153000(a%2fb)y.kuvsnd",
          "History/alice/20110326153000(a*b)y.kuvsnd"},
         {},
         {},
         std::string(kEmptyScript)});
    {
        // One call over the limit: the oldest entry and its marker file go.
        const std::vector<Entry> calls = Calls(11, "20130505", 0);
        // P0 of 10:00 goes and P10 to P1 stay. Since nothing is placed first, the lists are also
        // checked right after storing, so the limit must already hold there and not just after a
        // rebuild.
        cases.push_back({"one call over the limit",
                         "alice",
                         calls,
                         {},
                         MarkerPaths("alice", calls, 1),
                         Listed(calls, 1),
                         {},
                         std::nullopt,
                         10});
    }
    {
        // Marker files placed newest first: the rebuild still drops the oldest.
        const std::vector<Entry> calls = Calls(12, "20130606", 1);
        // Bare file names, since the test puts the user's folder in front itself. Inserting at the
        // front reverses the order.
        std::vector<std::string> placed;
        for (const std::string& path : MarkerPaths("alice", calls, 0)) {
            placed.insert(placed.begin(), path.substr(std::string("History/alice/").size()));
        }
        // Nothing is stored, so the trimming from 12 to 10 has to come from LoadHistory alone.
        cases.push_back({"a rebuild over the limit drops the oldest files",
                         "alice",
                         {},
                         placed,
                         MarkerPaths("alice", calls, 2),
                         {},
                         Listed(calls, 2),
                         std::nullopt,
                         10});
    }
    // The limit and the server flag repeat their defaults only because withScript comes after
    // them.
    cases.push_back({"without the script file none is made",
                     "alice",
                     {{"20120101000001", "A", "sip:a", 0}},
                     {},
                     {"History/alice/20120101000001(A)sip_a.kuvsnd"},
                     {"20120101000001|A|sip:a"},
                     {},
                     std::nullopt,
                     30,
                     false,
                     false});
    // The expected text is what the test itself writes as the installed script, so a rewrite with
    // empty functions would fail too.
    cases.push_back({"with a web service nothing is stored and the script stays",
                     "alice",
                     {{"20120101000001", "A", "sip:a", 0}},
                     {},
                     {},
                     {},
                     {},
                     std::string("// as installed\r\n"),
                     30,
                     true});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HistoryCase. Without it a failure would print the bytes of the struct.
void PrintTo(const HistoryCase& c, std::ostream* os) {
    *os << c.name;
}

// Keeps the list's own order, so comparing with sent or received checks the sorting as well.
std::vector<std::string> Rows(const CKuvHistoryList& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CKuvHistoryItem& item = list.GetAt(i);
        rows.push_back(item.GetTime().str() + "|" + item.GetName().str() + "|" +
                       item.GetUri().str());
    }
    return rows;
}

// Cuts the fields at fixed positions: "20110326153000" gives 2011, 3, 26, 15, 30, 0. A shorter
// text makes substr or stoi throw.
CTime TimeOf(const std::string& t) {
    return CTime(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)),
                 std::stoi(t.substr(8, 2)), std::stoi(t.substr(10, 2)), std::stoi(t.substr(12, 2)));
}

// Gives each case its own program folder and settings folder. The folder override and the
// environment variable apply to the whole process, so they are set before a test body creates a
// document.
class HistoryTable : public ::testing::TestWithParam<HistoryCase> {
protected:
    void SetUp() override {
        // One level below the temporary folder, so that a file written beside the program folder
        // still lands where Files() looks.
        folder_ = dir_.path() + "/program";
        fs::create_directories(folder_ + "/HTML/Script");
        // A link makes the library available in the temporary folder without copying it.
        fs::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so",
                           folder_ + "/libKuvCoop.so");
        win::SetProgramFolderForTesting(folder_);
        const std::string config = dir_.path() + "/config";
        fs::create_directories(config);
        // Keeps the settings of the user who runs the tests out of the test, and the test out of
        // them.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override { win::SetProgramFolderForTesting(""); }

    // A fresh document with empty lists, set up through its members instead of a log-on. It does
    // not read the marker files; the caller does that with LoadHistory.
    std::unique_ptr<CKuvClientDoc> NewDoc(const HistoryCase& c) {
        auto doc = std::make_unique<CKuvClientDoc>();
        doc->m_strId = c.userId.c_str();
        doc->m_nPrivateHistoryNum = c.limit;
        doc->m_bServer = c.server ? 1 : 0;
        return doc;
    }

    // Every file below the program folder but the program's own.
    std::vector<std::string> Files() const {
        // A set, so the result comes out sorted, as the test sorts the expected paths.
        std::set<std::string> files;
        // Walks the whole temporary folder, not just the program folder: a file that got out shows
        // up with a path starting with "../" and fails the comparison.
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            // Folders are not reported, so an empty user folder left behind does not count as a
            // difference.
            if (entry.is_directory()) continue;
            const std::string path = entry.path().lexically_relative(folder_).string();
            // rfind with position 0 tests for a prefix. The script lies below HTML/ and is
            // therefore checked separately.
            if (path == "libKuvCoop.so" || path.rfind("HTML/", 0) == 0 ||
                path.rfind("../config/", 0) == 0) {
                continue;
            }
            files.insert(path);
        }
        return {files.begin(), files.end()};
    }

    std::string ScriptPath() const { return folder_ + "/HTML/Script/kuvHistoryCustom.js"; }

    kuv_test::TempDir dir_;
    std::string folder_;
};

TEST_P(HistoryTable, StoredEntriesReadBackFromTheirFiles) {
    const HistoryCase& c = GetParam();
    // A text the client does not produce itself, so an untouched script can be told from a
    // rewritten one.
    if (c.withScript) kuv_test::WriteFile(ScriptPath(), "// as installed\r\n");
    if (!c.placed.empty()) {
        auto doc = NewDoc(c);
        // Asks the document for the folder, so the escaping of the user id is not repeated here.
        const std::string user = doc->GetHistoryUserFolder().str();
        fs::create_directories(user);
        // The files are empty because the name alone carries the whole entry.
        for (const std::string& name : c.placed) kuv_test::WriteFile(user + "/" + name, "");
    }
    {
        auto doc = NewDoc(c);
        for (const Entry& e : c.stored) {
            if (c.server) {
                // SetKuvHistoryData takes the name and URI from these members and the time from
                // the clock, so e.time plays no part on this path.
                doc->m_strTargetName = e.name.c_str();
                doc->m_strTargetUri = e.uri.c_str();
                EXPECT_EQ(doc->SetKuvHistoryData(e.kind), FALSE);
            } else {
                doc->StoreHistoryEntry(TimeOf(e.time), e.name.c_str(), e.uri.c_str(), e.kind);
            }
        }
        // With files placed first, this document has not loaded them and its lists would not match
        // yet.
        if (c.placed.empty()) {
            // Entries stored while logged on are in the lists at once.
            EXPECT_EQ(Rows(doc->m_sentHistory), c.sent);
            EXPECT_EQ(Rows(doc->m_receivedHistory), c.received);
        }
    }
    // The storing document is gone by now, so whatever this one lists must come from the files.
    auto doc = NewDoc(c);
    doc->LoadHistory();
    EXPECT_EQ(Rows(doc->m_sentHistory), c.sent);
    EXPECT_EQ(Rows(doc->m_receivedHistory), c.received);
    std::vector<std::string> files = c.files;
    // The cases list their files in reading order, while Files() returns them sorted.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Files(), files);
    if (!c.withScript) {
        EXPECT_FALSE(fs::exists(ScriptPath()));
    } else if (c.script) {
        EXPECT_EQ(kuv_test::ReadFile(ScriptPath()), *c.script);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HistoryCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here: "the
                             // example name" becomes "the_example_name".
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values other than EOF.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The call target of SetKuvHistoryData, at the current time; other kinds store nothing.
TEST(History, TheCallTargetIsStoredWithTheCurrentTime) {
    kuv_test::TempDir dir;
    const std::string folder = dir.path() + "/program";
    fs::create_directories(folder);
    fs::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so", folder + "/libKuvCoop.so");
    win::SetProgramFolderForTesting(folder);
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    {
        CKuvClientDoc doc;
        doc.m_strId = "bob";
        doc.m_strTargetName = "Alice";
        doc.m_strTargetUri = "sip:1001";
        // Taken before and after the call as the bounds for the stored time. With fixed-width
        // digits, comparing the texts compares the times, and a call within one second still
        // passes.
        const std::string before = CTime::GetCurrentTime().Format("%Y%m%d%H%M%S").str();
        // 3 and -1 lie just outside the valid kinds. The counts further down show that they left
        // neither an entry nor a file.
        EXPECT_EQ(doc.SetKuvHistoryData(3), FALSE);
        EXPECT_EQ(doc.SetKuvHistoryData(-1), FALSE);
        EXPECT_EQ(doc.SetKuvHistoryData(0), TRUE);
        const std::string after = CTime::GetCurrentTime().Format("%Y%m%d%H%M%S").str();
        // Stops here on a mismatch, since GetAt(0) needs an entry.
        ASSERT_EQ(doc.m_sentHistory.GetCount(), 1);
        EXPECT_EQ(doc.m_receivedHistory.GetCount(), 0);
        const CKuvHistoryItem& item = doc.m_sentHistory.GetAt(0);
        EXPECT_GE(item.GetTime().str(), before);
        EXPECT_LE(item.GetTime().str(), after);
        // The exact second is not known beforehand, so the expected name is built from the item's
        // own time.
        EXPECT_TRUE(
            fs::exists(folder + "/History/bob/" + item.GetTime().str() + "(Alice)sip_1001.kuvsnd"));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/History/bob"),
                                fs::directory_iterator()),
                  1);
    }
    win::SetProgramFolderForTesting("");
}

// The script replaces a link in its place instead of writing through it.
TEST(History, TheScriptReplacesALinkAndLeavesItsTarget) {
    kuv_test::TempDir dir;
    const std::string folder = dir.path() + "/program";
    fs::create_directories(folder + "/HTML/Script");
    fs::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so", folder + "/libKuvCoop.so");
    win::SetProgramFolderForTesting(folder);
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Lies outside the program folder and already has content, so writing through the link would
    // be noticed.
    const std::string outside = dir.path() + "/outside.txt";
    kuv_test::WriteFile(outside, "keep me");
    const std::string script = folder + "/HTML/Script/kuvHistoryCustom.js";
    fs::create_symlink(outside, script);
    {
        CKuvClientDoc doc;
        doc.m_strId = "bob";
        doc.StoreHistoryEntry(CTime(2011, 3, 26, 15, 30, 0), "Alice", "sip:1001", 0);
        // Called directly, without a rebuild or a change of state, so only the writing itself is
        // tested.
        doc.WriteHistoryScript();
    }
    EXPECT_EQ(kuv_test::ReadFile(outside), "keep me");
    // is_symlink looks at the path itself and does not follow it, so this fails if the link is
    // still there.
    EXPECT_FALSE(fs::is_symlink(script));
    EXPECT_NE(kuv_test::ReadFile(script).find("2011/03/26 15:30 Alice"), std::string::npos);
    // Nothing but the script is left in its folder (no temporary file).
    EXPECT_EQ(
        std::distance(fs::directory_iterator(folder + "/HTML/Script"), fs::directory_iterator()),
        1);
    win::SetProgramFolderForTesting("");
}

}  // namespace

namespace {

// Each entry into the waiting state rewrites the script with the lists.
TEST(History, TheWaitingStateRewritesTheScript) {
    kuv_test::TempDir dir;
    const std::string folder = dir.path() + "/program";
    fs::create_directories(folder + "/HTML/Script");
    fs::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so", folder + "/libKuvCoop.so");
    win::SetProgramFolderForTesting(folder);
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    const std::string script = folder + "/HTML/Script/kuvHistoryCustom.js";
    kuv_test::WriteFile(script, "// as installed\r\n");
    {
        CKuvClientDoc doc;
        doc.m_strId = "bob";
        // Kind 2, so the expected script has the entry in the first function, with the mark.
        doc.StoreHistoryEntry(CTime(2011, 3, 26, 15, 30, 0), "Alice", "sip:1001", 2);
        doc.SetCallState(5);
        // Covers two things: neither storing an entry nor entering a state other than waiting
        // touches the script.
        EXPECT_EQ(kuv_test::ReadFile(script), "// as installed\r\n");
        // 2 is the waiting state.
        doc.SetCallState(2);
    }
    EXPECT_EQ(kuv_test::ReadFile(script),
              "function CreateMembers0001( _members ){\r\n"
              "_members.members[0] = new kuvMember( \"2011/03/26 15:30 Alice\", \"sip:1001\", "
              "\"missed\" );\r\n"
              "}\r\nfunction CreateMembers0002( _members ){\r\n}\r\n");
    win::SetProgramFolderForTesting("");
}

}  // namespace

namespace {

// Any bytes as name and URI: the marker file's name is one plain file name
// (no separator, no parenthesis or wildcard inside the fields, no control
// byte) and gives the same entry back.
TEST(History, AnyNameAndUriComeBackFromTheFileName) {
    // A fixed seed, so a failing round comes back on the next run.
    std::mt19937 random(16);
    // Length 0 is included, so empty names and URIs must survive as well.
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(1, 255);  // texts end at a zero byte
    auto text = [&] {
        std::string s(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : s) c = static_cast<char>(byte(random));
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string name = text();
        const std::string uri = text();
        // The remainder runs through all three kinds, 1000 rounds each.
        const CKuvHistoryItem item("20240229235959", CString(name), CString(uri), round % 3);
        const std::string file = item.GetFileName().str();
        // Adds the file name to each failure message, since the texts are random.
        SCOPED_TRACE(file);
        const std::size_t open = file.find('(');
        const std::size_t close = file.find(')');
        // The 14 digits of the time fill positions 0 to 13, so the parenthesis that opens the name
        // must be at 14.
        ASSERT_EQ(open, 14u);
        ASSERT_NE(close, std::string::npos);
        // The first closing parenthesis must be the one that ends the name; one inside the name
        // would leave the real delimiter to be found here.
        EXPECT_EQ(file.find_first_of("()", close + 1), std::string::npos);
        for (char c : file) {
            // Where char is signed, bytes from 0x80 up would be negative and would wrongly count
            // as below 0x20.
            const auto u = static_cast<unsigned char>(c);
            EXPECT_FALSE(u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '*' || c == '?');
        }
        auto back = CKuvHistoryItem::FromFileName(file.c_str());
        // Has to hold before the result is dereferenced below.
        ASSERT_TRUE(back);
        // Compared byte for byte, so sequences that are not valid UTF-8 must come back unchanged
        // too.
        EXPECT_EQ(back->GetName().str(), name);
        EXPECT_EQ(back->GetUri().str(), uri);
        EXPECT_EQ(back->GetKind(), round % 3);
    }
}

}  // namespace
