// The sectioned text parser: one table of texts, each parsed from memory with
// LF and with CR LF line ends and from a file, with the lookups that must hold.
#include "profile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "testing/peer_process.h"
#include "testing/subprocess.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
    std::optional<std::string> value;          // nothing: the default comes back
    std::optional<int> number = std::nullopt;  // the value read as an integer
};

struct ParserCase {
    const char* name;
    std::string text;
    std::vector<std::string> sections;  // in order of first occurrence
    std::vector<Lookup> lookups;
    bool fileParses = true;  // an empty file cannot be mapped
};

const std::string kLongValue(5000, 'v');

const std::vector<ParserCase> kCases = {
    {"key with comment and blanks",
     "[kuv]\nCmd = SendCall ; a note\n",
     {"KUV"},
     {{"Kuv", "cmd", "SendCall"}, {"KUV", "CMD", "SendCall"}}},
    {"lines above the first header",
     "id=1\nx = 2\n[KUV]\nid=3\n",
     {"KUV"},
     {{"KUV", "id", "3"}, {"KUV", "x", std::nullopt}}},
    // Only the last character of a header line is dropped, whatever it is.
    {"header with text after the bracket",
     "[KUV] ; x\na=1\n",
     {"KUV] ;"},
     {{"kuv] ;", "a", "1"}, {"KUV", "a", std::nullopt}}},
    {"header without closing bracket", "[KUV\na=1\n", {"KU"}, {{"KU", "a", "1"}}},
    {"empty section name", "[]\na=1\n", {""}, {{"", "A", "1"}}},
    {"duplicate keys and sections",
     "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4\n",
     {"A", "B"},
     {{"A", "k", "3"}, {"A", "j", "4"}, {"B", "k", "2"}}},
    {"equals inside the value, empty key, no equals",
     "[KUV]\nmessage=a=b\n=5\nabc\n",
     {"KUV"},
     {{"KUV", "message", "a=b"}, {"KUV", "", "5"}, {"KUV", "abc", std::nullopt}}},
    {"no final line break",
     "[KUV]\ncmd=Display\ntarget=hist",
     {"KUV"},
     {{"KUV", "target", "hist"}}},
    {"lone CR inside a line", "[KUV]\nv=a\rb\n", {"KUV"}, {{"KUV", "v", "a\rb"}}},
    {"leading white space and comments",
     "  ; note\n\t[S]\n   ; k=1\n  k = x y \n",
     {"S"},
     {{"S", "k", "x y"}}},
    {"empty text", "", {}, {{"KUV", "cmd", std::nullopt}}, false},
    {"comments only", "; one\n;two\n", {}, {{"KUV", "cmd", std::nullopt}}},
    {"integers",
     "[N]\na=12abc\nb=abc\nc= -7\nd=99999999999\n",
     {"N"},
     {{"N", "a", "12abc", 12},
      {"N", "b", "abc", 0},
      {"N", "c", "-7", -7},
      {"N", "d", "99999999999", 2147483647},
      {"N", "missing", std::nullopt, 42}}},
    {"over-long line kept whole",
     "[KUV]\nmessage=" + kLongValue + "\nnext=1\n",
     {"KUV"},
     {{"KUV", "message", kLongValue}, {"KUV", "next", "1"}}},
    {"zero byte ends the text",
     std::string("[KUV]\na=1\nb=2\0\nc=3\n", 20),
     {"KUV"},
     {{"KUV", "a", "1"}, {"KUV", "b", std::nullopt}, {"KUV", "c", std::nullopt}}},
};

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void Check(const ParserCase& c, const CKuvProfile& profile, const std::string& how) {
    SCOPED_TRACE(std::string(c.name) + " (" + how + ")");
    std::vector<std::string> sections;
    for (INT_PTR i = 0; i < profile.SectionOrder().GetSize(); ++i) {
        sections.push_back(profile.SectionOrder().GetAt(i).str());
    }
    EXPECT_EQ(sections, c.sections);
    for (const Lookup& l : c.lookups) {
        CString text("<default>");
        profile.GetString(l.section, l.key, text);
        EXPECT_EQ(text.str(), l.value.value_or("<default>")) << l.section << "/" << l.key;
        if (l.number) {
            EXPECT_EQ(profile.GetInt(l.section, l.key, 42), *l.number) << l.key;
        }
    }
}

void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << c.name;
}

class ParserTable : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ParserTable, MemoryLfCrLfAndFileGiveTheSameProfile) {
    const ParserCase& c = GetParam();
    CKuvProfile lf;
    lf.ParseBuffer(c.text.data(), c.text.size());
    Check(c, lf, "memory, LF");

    const std::string crlf = WithCrLf(c.text);
    CKuvProfile withCr;
    withCr.ParseBuffer(crlf.data(), crlf.size());
    Check(c, withCr, "memory, CR LF");

    kuv_test::TempDir dir;
    const std::string path = dir.path() + "/KuvClient.ini";
    kuv_test::WriteFile(path, c.text);
    CKuvProfile file;
    EXPECT_EQ(file.ParseFile(path.c_str()) != FALSE, c.fileParses) << c.name;
    Check(c, file, "file");
}

INSTANTIATE_TEST_SUITE_P(Cases, ParserTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParserCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(Parser, BufferFormCutsToItsSizeAndMissingFilesLeaveTheProfileAlone) {
    CKuvProfile profile;
    const std::string text = "[KUV]\nmessage=" + kLongValue + "\n";
    profile.ParseBuffer(text.data(), text.size());
    char buffer[CKuvProfile::kStringBufferSize];
    EXPECT_EQ(profile.GetString("kuv", "MESSAGE", "", buffer, sizeof buffer), 2047);
    EXPECT_EQ(std::string(buffer), kLongValue.substr(0, 2047));
    EXPECT_EQ(profile.GetString("kuv", "none", "dflt", buffer, 3), 2);
    EXPECT_STREQ(buffer, "df");

    EXPECT_FALSE(profile.ParseFile("/nonexistent/KuvClient.ini"));
    CString value;
    profile.GetString("KUV", "message", value);
    EXPECT_EQ(value.GetLength(), 5000);
}

}  // namespace
