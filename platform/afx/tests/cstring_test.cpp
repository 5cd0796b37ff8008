// CString operations as the system's code uses them.
#include "afx/cstring.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the edit table. The edit works on the string in place, so calls that return a new
// string, such as Mid, assign the result back, while Replace or Trim change it directly.
struct EditCase {
    const char* name;
    const char* input;
    std::function<void(CString&)> edit;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EditCase. Failure messages then show the case name instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class CStringEditTest : public testing::TestWithParam<EditCase> {};

TEST_P(CStringEditTest, GivesTheExpectedText) {
    CString text(GetParam().input);
    GetParam().edit(text);
    EXPECT_STREQ(static_cast<LPCTSTR>(text), GetParam().expected);
    // EXPECT_STREQ stops at the first null character, so the stored length is checked separately.
    // A length left stale by an edit such as ReleaseBuffer(3) would otherwise pass.
    EXPECT_EQ(text.GetLength(), static_cast<int>(strlen(GetParam().expected)));
}

// The rows fix the edge behaviour. Mid(-2, 2) on "abc" gives "ab": the start moves up to 0 and the
// count stays 2. Replace scans from the left without overlap, so "aaa" with "aa" to "b" leaves
// "ba". AppendSelf, AssignFromOwnMiddle and FormatOwnText pass a source inside the string being
// changed, so it must be read before its buffer is overwritten or freed. The last argument makes
// each name part of the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Edits, CStringEditTest,
    testing::Values(
        EditCase{"MidFrom", "kuv://kuv.cmd/", [](CString& s) { s = s.Mid(6); }, "kuv.cmd/"},
        EditCase{"MidCount", "abcdef", [](CString& s) { s = s.Mid(1, 3); }, "bcd"},
        EditCase{"MidPastEnd", "abc", [](CString& s) { s = s.Mid(2, 10); }, "c"},
        EditCase{"MidNegative", "abc", [](CString& s) { s = s.Mid(-2, 2); }, "ab"},
        EditCase{"MidBeyond", "abc", [](CString& s) { s = s.Mid(7); }, ""},
        EditCase{"LeftTooMany", "abc", [](CString& s) { s = s.Left(9); }, "abc"},
        EditCase{"LeftNegative", "abc", [](CString& s) { s = s.Left(-1); }, ""},
        EditCase{"Right", "abcdef", [](CString& s) { s = s.Right(2); }, "ef"},
        EditCase{"ReplaceText", "a=b=c", [](CString& s) { s.Replace("=", "%3D"); }, "a%3Db%3Dc"},
        EditCase{"ReplaceGrowsInPlaceOfOverlap", "aaa", [](CString& s) { s.Replace("aa", "b"); },
                 "ba"},
        EditCase{"ReplaceEmptyOld", "abc", [](CString& s) { s.Replace("", "x"); }, "abc"},
        EditCase{"ReplaceWithNothing", "a\r\nb", [](CString& s) { s.Replace("\r\n", ""); }, "ab"},
        EditCase{"ReplaceChar", "a/b/c", [](CString& s) { s.Replace('/', '\\'); }, "a\\b\\c"},
        EditCase{"MakeUpperAsciiOnly", "sip:Ab\xe9z", [](CString& s) { s.MakeUpper(); },
                 "SIP:AB\xe9Z"},
        EditCase{"MakeLower", "KUV.Cmd", [](CString& s) { s.MakeLower(); }, "kuv.cmd"},
        EditCase{"TrimWhiteSpace", " \t a b \r\n", [](CString& s) { s.Trim(); }, "a b"},
        EditCase{"TrimLeftChar", "\"\"x\"", [](CString& s) { s.TrimLeft('"'); }, "x\""},
        EditCase{"TrimRightSet", "x;, ", [](CString& s) { s.TrimRight("; ,"); }, "x"},
        EditCase{"TrimAll", "   ", [](CString& s) { s.TrimRight(); }, ""},
        EditCase{"AppendChar", "ab", [](CString& s) { s += 'c'; }, "abc"},
        EditCase{"AppendNull", "ab", [](CString& s) { s += static_cast<LPCTSTR>(nullptr); }, "ab"},
        EditCase{"AppendSelf", "ab", [](CString& s) { s += s; }, "abab"},
        EditCase{"AssignFromOwnMiddle", "abcd", [](CString& s) { s = s.GetString() + 2; }, "cd"},
        EditCase{"FormatNumbers", "", [](CString& s) { s.Format("[0x%08x] %d", 0x101u, -5); },
                 "[0x00000101] -5"},
        EditCase{"FormatOwnText", "ab", [](CString& s) { s.Format("%s-%s", s.GetString(), "c"); },
                 "ab-c"},
        EditCase{"BufferThenRelease", "",
                 [](CString& s) {
                     char* buffer = s.GetBuffer(16);
                     strcpy(buffer, "written");
                     // Without an argument the new length is found from the terminating null, here
                     // 7. Until this call the string does not know what was written through the
                     // buffer.
                     s.ReleaseBuffer();
                 },
                 "written"},
        EditCase{"ReleaseBufferWithLength", "abcdef",
                 [](CString& s) {
                     // Asking for more room than the six characters need must keep the present
                     // text, since the next call cuts "abcdef" down to "abc".
                     s.GetBuffer(10);
                     s.ReleaseBuffer(3);
                 },
                 "abc"},
        EditCase{"Empty", "abc", [](CString& s) { s.Empty(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Both start and expected count from the beginning of the whole text: "?" searched from 1 in
// "?cmd=Call?to=x" is found at 9, not 8. A result of -1 means not found.
struct FindCase {
    const char* text;
    const char* sub;
    int start;
    int expected;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.text << " / " << c.sub;
}

class CStringFindTest : public testing::TestWithParam<FindCase> {};

TEST_P(CStringFindTest, FindsFromTheStart) {
    const FindCase& c = GetParam();
    EXPECT_EQ(CString(c.text).Find(c.sub, c.start), c.expected);
    // A one-character search also goes through the overload taking a char, which must give the
    // same index as the string overload.
    if (strlen(c.sub) == 1) {
        EXPECT_EQ(CString(c.text).Find(c.sub[0], c.start), c.expected);
    }
}

// A start outside the text finds nothing. With -1 even the "a" at index 0 of "abc" is missed, so a
// negative start is not raised to 0 as it is in Mid.
INSTANTIATE_TEST_SUITE_P(Cases, CStringFindTest,
                         testing::Values(FindCase{"?cmd=Call?to=x", "?", 0, 0},
                                         FindCase{"?cmd=Call?to=x", "?", 1, 9},
                                         FindCase{"?cmd=Call?to=x", "to=", 0, 10},
                                         FindCase{"abc", "d", 0, -1}, FindCase{"abc", "c", 5, -1},
                                         FindCase{"abc", "a", -1, -1}, FindCase{"", "a", 0, -1}));

TEST(CString, ComparesWithStringsAndPointers) {
    CString a("Call");
    EXPECT_TRUE(a == "Call");
    EXPECT_TRUE("Call" == a);
    EXPECT_TRUE(a != "call");
    EXPECT_TRUE(a == CString("Call"));
    EXPECT_EQ(a.CompareNoCase("CALL"), 0);
    // "call" is a prefix of "calls", and the shorter string sorts first.
    EXPECT_LT(a.CompareNoCase("calls"), 0);
    EXPECT_GT(a.CompareNoCase("BALL"), 0);
    EXPECT_LT(a.Compare("Calm"), 0);
    // A null pointer compares equal to an empty string and is not dereferenced.
    EXPECT_TRUE(CString() == static_cast<LPCTSTR>(nullptr));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString().IsEmpty());
}

TEST(CString, FormatsLongerThanAnyFixedBuffer) {
    const std::string longText(5000, 'x');
    CString text;
    text.Format("<%s>", longText.c_str());
    EXPECT_EQ(text.str(), "<" + longText + ">");
}

TEST(CString, ConcatenatesEveryWay) {
    CString key("cmd");
    // The chain has a literal on the left of the first + and a char at the end, so it needs the
    // operators with a plain pointer or character on either side of a CString.
    CString joined = "?" + key + "=" + CString("Call") + '!';
    EXPECT_STREQ(joined, "?cmd=Call!");
    EXPECT_STREQ('x' + key, "xcmd");
    // The argument order selects the constructor: a character and a count repeat it, while a
    // pointer and a length copy that many leading characters.
    EXPECT_EQ(CString('-', 3), "---");
    EXPECT_EQ(CString("abcdef", 3), "abc");
}

}  // namespace
