/*
 * Tests both directions of the command URL code: from URL to command text through the exported
 * parser, and from builder arguments to a URL and back to text. Two tables hold the parser and
 * builder cases, each with one test body and a name per row. The capacity tests cover the parser's
 * in-and-out length, and the last test builds a URL one parameter at a time. The builder functions
 * are called directly, not through their exports, so no client is looked up or started.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_url.h"
#include "coop/kuv_coop.h"

namespace {

const std::string kHeader = "[KUV]\r\n";

// name becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string url;
    std::string text;
};

class ParseUrlToCommand : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseUrlToCommand, WritesTheCommandText) {
    const ParseCase& c = GetParam();
    // The '#' filling and the 64 spare bytes let the test see a write past the terminating zero.
    std::vector<char> buffer(c.text.size() + 64, '#');
    DWORD length = static_cast<DWORD>(buffer.size());
    ASSERT_TRUE(KuvCoopParseURLtoCommand(c.url.c_str(), buffer.data(), &length));
    EXPECT_EQ(length, c.text.size() + 1);
    EXPECT_EQ(std::string(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.text.size() + 1], '#') << "wrote past the text";
}

// A piece runs from one '?' to the next, and one with a line break is dropped whole: in the
// LineFeedInValueDropsThePiece row "uri=sip:1" stays because a '?' precedes it, while in the
// HeaderLineInjection row "y=2" goes with the piece it belongs to. The path counts as the first
// piece, so "/" is dropped for want of '=' while "/a=b" is kept. Rows with a foreign host or
// scheme expect the header alone, and still a successful call.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseUrlToCommand,
    ::testing::Values(
        ParseCase{"PrefixAlone", "kuv://kuv.cmd/", kHeader},
        ParseCase{"Display", "kuv://kuv.cmd/?cmd=Display?target=hist",
                  kHeader + "cmd=Display\r\ntarget=hist\r\n"},
        ParseCase{"PieceWithoutEqualsDropped", "kuv://kuv.cmd/?cmd=SendCall?junk?uri=sip:200",
                  kHeader + "cmd=SendCall\r\nuri=sip:200\r\n"},
        ParseCase{"OrderKept", "kuv://kuv.cmd/?cmd=SendCall?name=Ann?uri=sip:200",
                  kHeader + "cmd=SendCall\r\nname=Ann\r\nuri=sip:200\r\n"},
        ParseCase{"EqualsInValueKept", "kuv://kuv.cmd/?cmd=SendIm?message=a=b",
                  kHeader + "cmd=SendIm\r\nmessage=a=b\r\n"},
        ParseCase{"EmptyValueKept", "kuv://kuv.cmd/?cmd=Regist?passwd=?auto=1",
                  kHeader + "cmd=Regist\r\npasswd=\r\nauto=1\r\n"},
        ParseCase{"NoDecoding", "kuv://kuv.cmd/?cmd=SendIm?message=%41+b",
                  kHeader + "cmd=SendIm\r\nmessage=%41+b\r\n"},
        ParseCase{"PathPieceWithEqualsKept", "kuv://kuv.cmd/a=b?cmd=X",
                  kHeader + "/a=b\r\ncmd=X\r\n"},
        ParseCase{"NoSlashBeforeQuery", "kuv://kuv.cmd?cmd=X", kHeader + "cmd=X\r\n"},
        ParseCase{"OtherHost", "kuv://other.cmd/?cmd=Display?target=hist", kHeader},
        ParseCase{"HostCaseCounts", "kuv://KUV.CMD/?cmd=Display", kHeader},
        ParseCase{"WebSchemeWithCommandHost", "http://kuv.cmd/?cmd=Display", kHeader},
        ParseCase{"SecureWebScheme", "https://kuv.cmd/?cmd=Display", kHeader},
        ParseCase{"NoUrl", "cmd=Display", kHeader}, ParseCase{"Empty", "", kHeader},
        ParseCase{"LineFeedInValueDropsThePiece",
                  "kuv://kuv.cmd/?cmd=SendIm?message=hi\ncmd=Unregist?uri=sip:1",
                  kHeader + "cmd=SendIm\r\nuri=sip:1\r\n"},
        ParseCase{"CarriageReturnInKeyDropsThePiece", "kuv://kuv.cmd/?cmd=Display?ta\rrget=x",
                  kHeader + "cmd=Display\r\n"},
        ParseCase{"HeaderLineInjection", "kuv://kuv.cmd/?cmd=Display?x=1\r\n[OTHER]\r\ny=2",
                  kHeader + "cmd=Display\r\n"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ParseUrlToCommandCapacity, ExactCapacityFitsAndOneByteShortDoesNot) {
    const char* url = "kuv://kuv.cmd/?cmd=Display?target=hist";
    const std::string text = kHeader + "cmd=Display\r\ntarget=hist\r\n";
    // 7 bytes of header, two lines of 13 and the terminating zero: 34.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);

    std::vector<char> exact(needed, '#');
    DWORD length = needed;
    ASSERT_TRUE(KuvCoopParseURLtoCommand(url, exact.data(), &length));
    EXPECT_EQ(length, needed);
    // Compares needed bytes on both sides, so the terminating zero is part of the check.
    EXPECT_EQ(std::string(exact.data(), needed), std::string(text.c_str(), needed));

    std::vector<char> shortBuffer(needed - 1, '#');
    length = needed - 1;
    EXPECT_FALSE(KuvCoopParseURLtoCommand(url, shortBuffer.data(), &length));
    EXPECT_EQ(length, needed);
    EXPECT_EQ(std::string(shortBuffer.begin(), shortBuffer.end()), std::string(needed - 1, '#'))
        << "a buffer that is too small stays untouched";

    // The measuring call: no buffer and no capacity, yet the length comes back as the full size.
    length = 0;
    EXPECT_FALSE(KuvCoopParseURLtoCommand(url, nullptr, &length));
    EXPECT_EQ(length, needed);
}

TEST(ParseUrlToCommandCapacity, RefusesMissingPointers) {
    char buffer[64];
    EXPECT_FALSE(KuvCoopParseURLtoCommand("kuv://kuv.cmd/", buffer, nullptr));
    DWORD length = sizeof buffer;
    // A NULL URL is no error: the call succeeds with the bare header, 8 bytes with its zero.
    ASSERT_TRUE(KuvCoopParseURLtoCommand(nullptr, buffer, &length));
    EXPECT_EQ(std::string(buffer), kHeader);
}

// The table itself calls the builders to fill url, so the test body only compares results.
struct BuilderCase {
    const char* name;
    std::string url;   // what the builder made, empty when it sends nothing
    std::string text;  // the command text parsed back from it, empty for nothing sent
};

class Builders : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(Builders, UrlParsesBackIntoTheCommandText) {
    const BuilderCase& c = GetParam();
    // An empty text marks a row whose builder lacks a required argument. The URL must then be
    // empty, as that is what keeps the export from sending.
    if (c.text.empty()) {
        EXPECT_EQ(c.url, "");
        return;
    }
    // rfind with position 0 can match only at the start, so this tests the prefix without
    // searching the whole URL.
    ASSERT_EQ(c.url.rfind("kuv://kuv.cmd/?cmd=", 0), 0u) << c.url;
    EXPECT_EQ(kuv::coop::CommandTextFromUrl(c.url.c_str()), c.text) << c.url;
}

using namespace kuv::coop;

// A NULL and an empty password give the same text with an empty value, but an empty auto argument
// or a NULL id gives no URL. The '=' in "a=b c" survives because the parser cuts only at '?'.
// Display numbers other than 1, 2, 3 and 99 give "none".
INSTANTIATE_TEST_SUITE_P(
    Table, Builders,
    ::testing::Values(
        BuilderCase{"Regist", RegisterUserUrl("u1", "pw", "1"),
                    kHeader + "cmd=Regist\r\nid=u1\r\npasswd=pw\r\nauto=1\r\n"},
        BuilderCase{"RegistEmptyPassword", RegisterUserUrl("u1", "", "0"),
                    kHeader + "cmd=Regist\r\nid=u1\r\npasswd=\r\nauto=0\r\n"},
        BuilderCase{"RegistNullPassword", RegisterUserUrl("u1", nullptr, "0"),
                    kHeader + "cmd=Regist\r\nid=u1\r\npasswd=\r\nauto=0\r\n"},
        BuilderCase{"RegistEmptyAuto", RegisterUserUrl("u1", "pw", ""), ""},
        BuilderCase{"RegistNullId", RegisterUserUrl(nullptr, "pw", "1"), ""},
        BuilderCase{"Unregist", UnregisterUserUrl(), kHeader + "cmd=Unregist\r\n"},
        BuilderCase{"SendCall", SendCallUrl("Ann", "sip:200@example"),
                    kHeader + "cmd=SendCall\r\nname=Ann\r\nuri=sip:200@example\r\n"},
        BuilderCase{"SendCallNoUri", SendCallUrl("Ann", ""), ""},
        BuilderCase{"SendIm", SendImUrl("Ann", "sip:200", "a=b c"),
                    kHeader + "cmd=SendIm\r\nname=Ann\r\nuri=sip:200\r\nmessage=a=b c\r\n"},
        BuilderCase{"SendImNoMessage", SendImUrl("Ann", "sip:200", nullptr), ""},
        BuilderCase{"SendVoice", SendVoiceUrl("Bo", "sip:201"),
                    kHeader + "cmd=SendVoice\r\nname=Bo\r\nuri=sip:201\r\n"},
        BuilderCase{"SendVoiceNoName", SendVoiceUrl(nullptr, "sip:201"), ""},
        BuilderCase{"Presence", SetPresenceUrl(-3, "busy"), kHeader + "cmd=Presence\r\nno=-3\r\n"},
        BuilderCase{"PresenceNoText", SetPresenceUrl(2, ""), ""},
        BuilderCase{"DisplayAddr", DisplayUrl(1), kHeader + "cmd=Display\r\ntarget=addr\r\n"},
        BuilderCase{"DisplayHist", DisplayUrl(2), kHeader + "cmd=Display\r\ntarget=hist\r\n"},
        BuilderCase{"DisplayDial", DisplayUrl(3), kHeader + "cmd=Display\r\ntarget=dial\r\n"},
        BuilderCase{"DisplaySetting", DisplayUrl(99),
                    kHeader + "cmd=Display\r\ntarget=setting\r\n"},
        BuilderCase{"DisplayFour", DisplayUrl(4), kHeader + "cmd=Display\r\ntarget=none\r\n"},
        BuilderCase{"DisplayZero", DisplayUrl(0), kHeader + "cmd=Display\r\ntarget=none\r\n"},
        BuilderCase{"DisplayNegative", DisplayUrl(-1), kHeader + "cmd=Display\r\ntarget=none\r\n"}),
    [](const ::testing::TestParamInfo<BuilderCase>& info) { return std::string(info.param.name); });

TEST(AppendQueryParam, SkipsEmptyKeysAndWritesEmptyValues) {
    std::string url = "kuv://kuv.cmd/";
    AppendQueryParam(url, nullptr, "x");
    AppendQueryParam(url, "", "x");
    AppendQueryParam(url, "a", nullptr);
    AppendQueryParam(url, "b", "");
    AppendQueryParam(url, "c", "1");
    // The two calls without a key leave no trace, not even a '?', while NULL and empty values both
    // end in "=".
    EXPECT_EQ(url, "kuv://kuv.cmd/?a=?b=?c=1");
}

}  // namespace
