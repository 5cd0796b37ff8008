// The history page on the real web view under a private Xvfb: the history
// script that the document writes runs in the page and gives back every name
// and URI exactly (whatever quotes, backslashes, line breaks or markup they
// hold), the page shows them as text, missed calls in a list of their own,
// its call links carry no "?" from an entry and names that the client reads
// back exactly, and a rewritten script shows at the next visit. A screenshot
// of the page with entries lands in <build>/screenshots.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client_doc.h"
#include "kuvgtk/gtk_backend.h"
#include "percent_escapes.h"
#include "run_until.h"
#include "testing/peer_process.h"
#include "testing/subprocess.h"
#include "ui-base/browser_wnd.h"
#include "win/module.h"
#include "xvfb_display.h"

namespace {

namespace fs = std::filesystem;

// Stores call entries in a document, has the document turn them into the history script, and opens
// a check page beside that script in a real browser window. The check page runs the page's
// functions over the script and then navigates to an address whose query holds the results. The
// browser subclass keeps that query, and the parsing helpers split and decode it into rows to
// compare with the tables of peers. A test must store entries and load or write the history before
// it visits the page. The display is chosen while globals are initialised, before a fixture
// creates its window.
const bool g_display = gtk_test::UseXvfbDesktop();

// Runs the page's own functions over the history script and reports what
// they made: per list, each row's time, name and link and the entry's raw
// texts, every piece URI-encoded; and how many elements the names made.
const char kCheckPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><script src="Script/kuvHistory.js"></script></head>
<body><ul id="missed"></ul><ul id="received"></ul><ul id="sent"></ul>
<script>
function rows(id, members) {
  var items = document.getElementById(id).children;
  var out = [];
  for (var i = 0; i < items.length; ++i) {
    var li = items[i];
    out.push([li.querySelector('.time').textContent, li.querySelector('.peer').textContent,
              li.querySelector('a').getAttribute('href'), members[i].text, members[i].uri]
             .map(encodeURIComponent).join(','));
  }
  return out.join(';');
}
kuvLoadHistory(function () {
  kuvShowHistory();
  var markup = document.querySelectorAll('li b, li img, li script').length;
  var received = kuvHistoryGroup(window.CreateMembers0001);
  var missed = function (m) { return m.missed; };
  location.href = 'report.htm?R=' +
                  rows('received', received.filter(function (m) { return !missed(m); })) +
                  '&L=' + rows('missed', received.filter(missed)) +
                  '&S=' + rows('sent', kuvHistoryGroup(window.CreateMembers0002)) +
                  '&M=' + markup;
});
</script></body></html>
)";

// Both lists only grow, so a caller that waits for a new entry must compare with an earlier size
// or look at the last element.
class CPageBrowser : public CKuvBrowserWnd {
public:
    std::vector<std::string> reports;
    std::vector<std::string> complete;

protected:
    BOOL OnBeforeNavigate2(const char* url, char*, UINT) override {
        const std::string u = url != nullptr ? url : "";
        if (u.find("/report.htm?") == std::string::npos) return FALSE;
        // The page encodes each piece with encodeURIComponent, so the marks & = ; and , in the
        // query can only be separators. It can therefore be split first and decoded afterwards.
        reports.push_back(u.substr(u.find('?') + 1));
        return TRUE;
    }
    void OnDocumentComplete(const char* url, char*, UINT) override {
        complete.push_back(url != nullptr ? url : "");
    }
};

// One pass, so decoded text is not decoded again: "50%2541" gives "50%41", not "50A". Each escape
// yields one byte, and a UTF-8 letter such as %C3%BC is rebuilt from two. A % with fewer than two
// characters after it is kept as it stands; two characters that are not hex make std::stoi throw.
std::string Decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Empty text gives no parts, so an empty list becomes zero rows rather than one blank row.
// Otherwise empty pieces are kept: "a,,b" gives three parts and "a," gives two.
std::vector<std::string> Split(const std::string& text, char mark) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(mark, start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The value of one "key=value" part of the report.
std::string Field(const std::string& report, const std::string& key) {
    for (const std::string& part : Split(report, '&')) {
        if (part.rfind(key + "=", 0) == 0) return part.substr(key.size() + 1);
    }
    // Differs from the empty string, which stands for a list that was reported and had no rows.
    // The page would encode the angle brackets, so no reported value can look like this.
    return "<missing>";
}

// The members stand in the order in which the page joins the five pieces. The first three are read
// from the displayed row, the last two from the script's own entry.
struct Row {
    std::string time, name, link, text, uri;
};

std::vector<Row> Rows(const std::string& field) {
    std::vector<Row> rows;
    for (const std::string& row : Split(field, ';')) {
        const std::vector<std::string> p = Split(row, ',');
        if (p.size() != 5) {
            // A malformed row is reported and left out, so the row count checked later is also
            // short.
            ADD_FAILURE() << "a row of " << p.size() << " pieces: " << row;
            continue;
        }
        rows.push_back({Decode(p[0]), Decode(p[1]), Decode(p[2]), Decode(p[3]), Decode(p[4])});
    }
    return rows;
}

struct Peer {
    const char* name;
    const char* uri;
    const char* link;  // the call link the page builds
};

// Sent calls, oldest first, one minute apart from 2011-03-26 15:30. The
// links carry the names percent-encoded and the URIs as they stand.
const Peer kSent[] = {
    {"Alice", "sip:1001", "kuv://kuv.cmd/?cmd=SendCall?name=Alice?uri=sip:1001"},
    {"\"Bob\" O'Neil", "sip:bob@h",
     "kuv://kuv.cmd/?cmd=SendCall?name=%22Bob%22%20O'Neil?uri=sip:bob@h"},
    {"back\\slash \\\" end\\", "sip:b\\s@h",
     "kuv://kuv.cmd/?cmd=SendCall?name=back%5Cslash%20%5C%22%20end%5C?uri=sip:b\\s@h"},
    {"</script><b>bold</b><img src=x>", "sip:m@h",
     "kuv://kuv.cmd/?cmd=SendCall?name=%3C%2Fscript%3E%3Cb%3Ebold%3C%2Fb%3E%3Cimg%20src%3Dx%3E"
     "?uri=sip:m@h"},
    {"line\r\nbreak\ttab", "sip:l@h",
     "kuv://kuv.cmd/?cmd=SendCall?name=line%0D%0Abreak%09tab?uri=sip:l@h"},
};
// Received calls.
const Peer kReceived[] = {
    {"J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac", "sip:j\xc3\xbc@h",
     "kuv://kuv.cmd/?cmd=SendCall?name=J%C3%BCrgen%20%E6%97%A5%E6%9C%AC?uri=sip:j\xc3\xbc@h"},
    {"sep\xe2\x80\xa8"
     "ara\xe2\x80\xa9tors",
     "sip:s@h", "kuv://kuv.cmd/?cmd=SendCall?name=sep%E2%80%A8ara%E2%80%A9tors?uri=sip:s@h"},
    {"q?cmd=Regist?id=x", "sip:q@h?Subject=x",
     "kuv://kuv.cmd/?cmd=SendCall?name=qcmd%3DRegistid%3Dx?uri=sip:q@hSubject=x"},
    {"a:b_c", "sip:a_b@h", "kuv://kuv.cmd/?cmd=SendCall?name=a%3Ab_c?uri=sip:a_b@h"},
    {"50%41 off", "sip:p@h", "kuv://kuv.cmd/?cmd=SendCall?name=50%2541%20off?uri=sip:p@h"},
};
// Missed calls.
const Peer kMissed[] = {
    {"Carol \"C\" <c>", "sip:carol@h",
     "kuv://kuv.cmd/?cmd=SendCall?name=Carol%20%22C%22%20%3Cc%3E?uri=sip:carol@h"},
    {"sip:anon@h", "sip:anon@h", "kuv://kuv.cmd/?cmd=SendCall?name=sip%3Aanon%40h?uri=sip:anon@h"},
};

class HistoryPage : public ::testing::Test {
protected:
    // The program folder and the configuration folder are redirected before the document is made,
    // so that it starts out with the test's own paths. A failed ASSERT here skips the test body,
    // but TearDown still runs.
    void SetUp() override {
        folder_ = dir_.path() + "/program";
        fs::create_directories(folder_);
        fs::copy(kuv_test::ProgramFolder() + "/HTML", folder_ + "/HTML",
                 fs::copy_options::recursive);
        fs::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so",
                           folder_ + "/libKuvCoop.so");
        // The check page must lie in the HTML folder because it loads Script/kuvHistory.js by a
        // relative path.
        kuv_test::WriteFile(folder_ + "/HTML/check.htm", kCheckPage);
        win::SetProgramFolderForTesting(folder_);
        setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        doc_ = std::make_unique<CKuvClientDoc>();
        doc_->m_strId = "alice";

        ASSERT_TRUE(frame_.CreateEx(0, nullptr, "Recent", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                    nullptr, 0));
        ASSERT_TRUE(browser_.Create(&frame_, CRect(0, 0, 240, 320)));
    }
    void TearDown() override {
        frame_.DestroyWindow();
        // Lets the message loop handle what the destroyed window left pending while the document
        // still exists.
        gtk_test::RunFor(50);
        doc_.reset();
        win::SetProgramFolderForTesting("");
    }

    // Entry i gets minute firstMinute + i, so five peers from 30 take 15:30 to 15:34. The blocks
    // used in one test must not overlap, and the last minute must stay below 60.
    void Store(const Peer* peers, std::size_t count, int kind, int firstMinute) {
        for (std::size_t i = 0; i < count; ++i) {
            doc_->StoreHistoryEntry(CTime(2011, 3, 26, 15, firstMinute + static_cast<int>(i), 0),
                                    peers[i].name, peers[i].uri, kind);
        }
    }

    // Shows the check page and returns its report.
    std::string Check() {
        // Counting first keeps the report of an earlier visit from being taken for the new one.
        const std::size_t before = browser_.reports.size();
        EXPECT_TRUE(browser_.Navigate(("file://" + folder_ + "/HTML/check.htm").c_str()));
        EXPECT_TRUE(gtk_test::RunUntil([&] { return browser_.reports.size() > before; }, 20000))
            << "the check page never reported";
        // After a timeout the empty string makes Field return its "missing" mark for every key, so
        // the comparisons that follow fail too instead of passing as empty lists.
        return browser_.reports.size() > before ? browser_.reports.back() : std::string();
    }

    // The tables run oldest first and the page newest first. With five peers from minute 30, row 0
    // is compared with peers[4] at 15:34 and row 4 with peers[0] at 15:30.
    void ExpectRows(const std::string& field, const Peer* peers, std::size_t count,
                    int firstMinute) {
        const std::vector<Row> rows = Rows(field);
        // The indexing below relies on this count. A mismatch leaves only this function, and the
        // calling test goes on with its other lists.
        ASSERT_EQ(rows.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const Peer& peer = peers[count - 1 - i];  // newest first
            char time[32];
            std::snprintf(time, sizeof time, "2011/03/26 15:%02d",
                          firstMinute + static_cast<int>(count - 1 - i));
            SCOPED_TRACE(peer.name);
            EXPECT_EQ(rows[i].time, time);
            EXPECT_EQ(rows[i].name, peer.name);
            EXPECT_EQ(rows[i].link, peer.link);
            // The client reads the link's name back as the entry's, less its "?".
            std::string name = peer.name;
            // "q?cmd=Regist?id=x" becomes "qcmd=Registid=x": the link uses ? to separate its
            // parts, so the page drops it from names.
            std::erase(name, '?');
            // Skips the six characters of "?name=". The next "?uri=" ends the name, so
            // "50%2541%20off?uri=sip:p@h" is cut to "50%2541%20off" and decodes to "50%41 off".
            const std::string piece = rows[i].link.substr(rows[i].link.find("?name=") + 6);
            EXPECT_EQ(KuvDecodePercentEscapes(CString(piece.substr(0, piece.find("?uri=")))).str(),
                      name);
            // Unlike the link, the script's text and URI keep every ? of the entry.
            EXPECT_EQ(rows[i].text, std::string(time) + " " + peer.name);
            EXPECT_EQ(rows[i].uri, peer.uri);
        }
    }

    // Declared first and so destroyed last, after the browser, the window and the document that
    // use files in it.
    kuv_test::TempDir dir_;
    std::string folder_;
    std::unique_ptr<CKuvClientDoc> doc_;
    CWnd frame_;
    CPageBrowser browser_;
};

}  // namespace

TEST_F(HistoryPage, TheScriptGivesEveryTextBackAndThePageShowsItAsText) {
    Store(kSent, std::size(kSent), kKuvHistorySent, 30);
    Store(kReceived, std::size(kReceived), kKuvHistoryReceived, 40);
    Store(kMissed, std::size(kMissed), kKuvHistoryMissed, 50);
    doc_->LoadHistory();

    const std::string report = Check();
    ExpectRows(Field(report, "S"), kSent, std::size(kSent), 30);
    ExpectRows(Field(report, "R"), kReceived, std::size(kReceived), 40);
    ExpectRows(Field(report, "L"), kMissed, std::size(kMissed), 50);
    // Counts b, img and script elements inside list rows. The sent name holding those tags would
    // raise it if it were inserted as HTML.
    EXPECT_EQ(Field(report, "M"), "0") << "a name became markup";
}

TEST_F(HistoryPage, ARewrittenScriptShowsAtTheNextVisit) {
    doc_->LoadHistory();
    const std::string first = Check();
    // An empty field shows that the page ran and found no entries; a report without the list would
    // give the "missing" mark instead.
    EXPECT_EQ(Field(first, "S"), "");
    EXPECT_EQ(Field(first, "R"), "");
    EXPECT_EQ(Field(first, "L"), "");

    Store(kSent, 1, kKuvHistorySent, 30);
    // Only the script is rewritten, with no second load. The same browser opens the same address
    // again, so a stale copy of the script would still show an empty sent list.
    doc_->WriteHistoryScript();
    const std::string second = Check();
    ExpectRows(Field(second, "S"), kSent, 1, 30);
}

TEST_F(HistoryPage, Screenshot) {
    // The links stay empty because this test compares no rows.
    const Peer sent[] = {{"Alice", "sip:1001", ""}, {"Bob Smith", "sip:bob@example.org", ""}};
    const Peer received[] = {{"Carol", "sip:carol@example.org", ""},
                             {"J\xc3\xbcrgen", "sip:1002", ""}};
    Store(sent, std::size(sent), kKuvHistorySent, 30);
    Store(received, 1, kKuvHistoryReceived, 35);
    Store(received + 1, 1, kKuvHistoryMissed, 41);
    doc_->LoadHistory();
    const std::string page = "file://" + folder_ + "/HTML/History.htm";
    ASSERT_TRUE(browser_.Navigate(page.c_str()));
    // Compares the last completed address with the whole page address, so another document's
    // completion does not end the wait.
    ASSERT_TRUE(gtk_test::RunUntil(
        [&] { return !browser_.complete.empty() && browser_.complete.back() == page; }, 20000));
    // A completed document may not be painted yet, so the loop runs on before the window is
    // captured.
    gtk_test::RunFor(1500);
    fs::create_directories(KUV_SCREENSHOT_DIR);
    EXPECT_TRUE(kuvgtk::SaveWindowPng(
        frame_.m_hWnd, std::string(KUV_SCREENSHOT_DIR) + "/client-history-page.png"));
}
