// The settings file: keys, defaults, the line rules and the server names, over small files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "config_file.h"
#include "private_network.h"

namespace {

// A fresh folder for each test, with at most one config.ini in it. The folder and the file go away
// with the object, so tests do not see each other's settings.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/adaptor-config-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder() {
        // The file has to go first, because rmdir removes only an empty folder. When no file was
        // written, this remove just fails without harm.
        std::remove(File().c_str());
        rmdir(path_.c_str());
    }
    std::string File() const { return path_ + "/config.ini"; }
    void Write(const std::string& text) const {
        std::FILE* file = std::fopen(File().c_str(), "wb");
        // A fatal assertion needs a function that returns void, and it leaves only Write; the
        // calling test goes on.
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

private:
    std::string path_;
};

// One row of the table below: the file's text, the result LoadConfigFile must give, and a look at
// the loaded fields.
struct ConfigCase {
    const char* name;
    std::optional<std::string> file;  // none: no config.ini at all
    int loadResult;
    // Null in the rows that must fail to load, where the fields are not looked at.
    std::function<void(const _SSipConfig&)> check;
};

// googletest finds this overload by argument type and prints the row's name in its messages
// instead of the raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

// Shared by the rows without a file and with an empty one, so both must load with result 0 and
// give the same values.
void ExpectDefaults(const _SSipConfig& c) {
    EXPECT_EQ(c.uSipPort, 5060);
    EXPECT_EQ(c.uTcpPort, 5060);
    EXPECT_EQ(c.uRtpPort, 5004);
    EXPECT_EQ(c.nMaxCallNum, 128);
    EXPECT_EQ(c.nMaxRtpNum, 1);
    EXPECT_EQ(c.nTransport, 0);
    EXPECT_EQ(c.nSndExpires, 3600);
    EXPECT_EQ(c.nMsgExpires, 600);
    EXPECT_EQ(c.nSessionExpires, 1800);
    EXPECT_EQ(c.nMinSE, 360);
    EXPECT_EQ(c.nFrameNum, 20);
    EXPECT_EQ(c.nT1Timer, 500);
    EXPECT_EQ(c.nT2Timer, 4000);
    EXPECT_EQ(c.uTos, 0);
    EXPECT_EQ(c.nSessionVersion, 0);
    EXPECT_EQ(c.nDtmf, 1);
    EXPECT_EQ(c.nHold, 1);
    EXPECT_EQ(c.bCodecList, 0);
    EXPECT_EQ(c.bQop, 0);
    EXPECT_EQ(c.bUserInfo, 0);
    EXPECT_EQ(c.bReinviteAudioPort, 0);
    EXPECT_EQ(c.bReinviteSdp, 0);
    EXPECT_STREQ(c.szRegServer, "");
    EXPECT_STREQ(c.szProxyServer, "");
    EXPECT_STREQ(c.szRedirectServer, "");
    EXPECT_STREQ(c.szPresenceServer, "");
    EXPECT_STREQ(c.szSessionOwner, "");
    EXPECT_STREQ(c.szSessionName, "");
}

// Each row is loaded on its own into the same global settings, so the order of rows does not
// matter. A new row needs a unique name made of letters and digits, because it becomes part of the
// test's name.
const ConfigCase kCases[] = {
    {"NoFile", std::nullopt, 0, ExpectDefaults},
    {"EmptyFile", "", 0, ExpectDefaults},
    {"TcpPortFollowsSipPort", "SIPPort=5070\n", 0,
     [](const _SSipConfig& c) {
         // TcpPort is not in the file, so it takes the SIPPort value and not its own default of
         // 5060.
         EXPECT_EQ(c.uSipPort, 5070);
         EXPECT_EQ(c.uTcpPort, 5070);
     }},
    {"PortsKeepLow16Bits", "SIPPort=70000\nTcpPort=65537\nRTPPort=65536\nTOS=257\n", 0,
     [](const _SSipConfig& c) {
         // Values too large wrap instead of failing: 70000 - 65536 = 4464, 65537 leaves 1 and
         // 65536 leaves 0.
         EXPECT_EQ(c.uSipPort, 4464);
         EXPECT_EQ(c.uTcpPort, 1);
         EXPECT_EQ(c.uRtpPort, 0);
         // TOS keeps just its low 8 bits: 257 - 256 = 1.
         EXPECT_EQ(c.uTos, 1);
     }},
    {"FirstLineWithValueWins", "SIPPort=\nSIPPort=5070\nSIPPort=5080\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.uSipPort, 5070); }},
    {"BareKeyIsPassedOver", "SIPPort\nSIPPort=5090\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.uSipPort, 5090); }},
    {"KeyCaseAndBlanksMatter", "sipport=5070\nSIPPort =5071\n SIPPort=5072\n\tSIPPort=5073\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.uSipPort, 5060); }},
    {"CommentsAndEmptyLines", "# SIPPort=1\n\n\r\nSIPPort=5075\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.uSipPort, 5075); }},
    {"CrLfLines", "SIPPort=5070\r\nSessionOwner=owner\r\nSIPProxyServer=10.0.0.5\r\n", 0,
     [](const _SSipConfig& c) {
         EXPECT_EQ(c.uSipPort, 5070);
         // The carriage return must be dropped along with the line feed, or this would read
         // "owner\r".
         EXPECT_STREQ(c.szSessionOwner, "owner");
         EXPECT_STREQ(c.szProxyServer, "10.0.0.5");
         EXPECT_STREQ(c.szRegServer, "10.0.0.5");
     }},
    {"ValueEndsAtNextEquals", "SessionName=a=b\n", 0,
     [](const _SSipConfig& c) { EXPECT_STREQ(c.szSessionName, "a"); }},
    {"RunsOfEqualsSeparate", "SessionName==x\n", 0,
     [](const _SSipConfig& c) { EXPECT_STREQ(c.szSessionName, "x"); }},
    {"TextCutToField", "SessionOwner=" + std::string(40, 'o') + "\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(std::string(c.szSessionOwner), std::string(31, 'o')); }},
    {"NumbersFromTheirStart", "MaxRTPNum=none\nMaxCallNum= 7x\nframeNum=-30\nSndExpires=\n", 0,
     [](const _SSipConfig& c) {
         // A value with no leading number counts as 0, not as the default of 1.
         EXPECT_EQ(c.nMaxRtpNum, 0);
         // The blank before the number is skipped and reading stops at the x, so " 7x" gives 7.
         EXPECT_EQ(c.nMaxCallNum, 7);
         EXPECT_EQ(c.nFrameNum, -30);
         // An empty value counts as not set, so the default stays; compare "none" above, which
         // gives 0.
         EXPECT_EQ(c.nSndExpires, 3600);
     }},
    {"CodecListExact", "codecList=8 0\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.bCodecList, 1); }},
    {"CodecListWithComma", "codecList=8,0\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.bCodecList, 0); }},
    {"CodecListWithLeadingBlank", "codecList= 8 0\n", 0,
     [](const _SSipConfig& c) { EXPECT_EQ(c.bCodecList, 0); }},
    {"FlagsOnlyForOne", "UserInfo=2\nQop=1\nReinviteAudioPort=1\nReinviteSDP=0\ndtmf=2\nhold=0\n",
     0,
     [](const _SSipConfig& c) {
         // These flags are on for the value 1 alone, so 2 reads as off. The dtmf and hold settings
         // are plain numbers, and dtmf=2 is kept as 2.
         EXPECT_EQ(c.bUserInfo, 0);
         EXPECT_EQ(c.bQop, 1);
         EXPECT_EQ(c.bReinviteAudioPort, 1);
         EXPECT_EQ(c.bReinviteSdp, 0);
         EXPECT_EQ(c.nDtmf, 2);
         EXPECT_EQ(c.nHold, 0);
     }},
    {"ProxyLiteralCopiedToServers", "SIPProxyServer=10.0.0.5\n", 0,
     [](const _SSipConfig& c) {
         EXPECT_STREQ(c.szProxyServer, "10.0.0.5");
         // The registrar, presence and redirect servers have no line of their own here, so each
         // takes the proxy's value.
         EXPECT_STREQ(c.szRegServer, "10.0.0.5");
         EXPECT_STREQ(c.szPresenceServer, "10.0.0.5");
         EXPECT_STREQ(c.szRedirectServer, "10.0.0.5");
     }},
    {"ProxyNameResolvedForAll", "SIPProxyServer=localhost\n", 0,
     [](const _SSipConfig& c) {
         EXPECT_STREQ(c.szProxyServer, "127.0.0.1");
         // The other servers get the address found for the proxy, not the name "localhost" as
         // written.
         EXPECT_STREQ(c.szRegServer, "127.0.0.1");
         EXPECT_STREQ(c.szPresenceServer, "127.0.0.1");
         EXPECT_STREQ(c.szRedirectServer, "127.0.0.1");
     }},
    {"RegistrarWithoutProxy", "SIPRegServer=10.1.2.3\n", 0,
     [](const _SSipConfig& c) {
         EXPECT_STREQ(c.szRegServer, "10.1.2.3");
         // Values spread from the proxy to the others but not back: a registrar on its own leaves
         // the other three empty.
         EXPECT_STREQ(c.szProxyServer, "");
         EXPECT_STREQ(c.szPresenceServer, "");
         EXPECT_STREQ(c.szRedirectServer, "");
     }},
    {"PresenceAndRedirectOwnValues",
     "SIPProxyServer=10.0.0.5\nSIPPresenceServer=10.0.0.6\nSIPRedirectServer=localhost\n", 0,
     [](const _SSipConfig& c) {
         // The registrar has no line and takes the proxy's address, while the two servers with
         // lines keep their own, a name being resolved first.
         EXPECT_STREQ(c.szRegServer, "10.0.0.5");
         EXPECT_STREQ(c.szPresenceServer, "10.0.0.6");
         EXPECT_STREQ(c.szRedirectServer, "127.0.0.1");
     }},
    {"LiteralSuffixStaysAsWritten", "SIPRegServer=sip1\n", 0,
     [](const _SSipConfig& c) { EXPECT_STREQ(c.szRegServer, "sip1"); }},
    {"UnresolvableRegistrarFails", "SIPProxyServer=10.0.0.5\nSIPRegServer=nohost.invalid\n", -1,
     nullptr},
    {"UnresolvableProxyFails", "SIPProxyServer=nohost.invalid\n", -1, nullptr},
    {"UnresolvablePresenceFails", "SIPPresenceServer=nohost.invalid\n", -1, nullptr},
    {"UnresolvableRedirectFails", "SIPRedirectServer=nohost.invalid\n", -1, nullptr},
};

// Empty because the fixture just carries the row; each test makes its own folder.
class AdaptorConfigFile : public testing::TestWithParam<ConfigCase> {};

TEST_P(AdaptorConfigFile, Loads) {
    const ConfigCase& c = GetParam();
    // Some rows look up host names, and the check applies to every row, so outside such a network
    // the whole table is skipped.
    if (!adaptor_testing::InPrivateNetwork()) GTEST_SKIP() << "needs a private network";
    TempFolder folder;
    // Without text nothing is written, so the path passed to LoadConfigFile names a file that does
    // not exist.
    if (c.file) folder.Write(*c.file);
    // A load after a different one must rewrite every field.
    std::memset(GetConfigData(), 0x5A, sizeof(_SSipConfig));
    // A wrong result ends the test here, before the check could report a string of misleading
    // field errors.
    ASSERT_EQ(LoadConfigFile(folder.File().c_str()), c.loadResult);
    if (c.check) c.check(*GetConfigData());
}

INSTANTIATE_TEST_SUITE_P(Table, AdaptorConfigFile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) {
                             // Shows up in the test's name, as in
                             // Table/AdaptorConfigFile.Loads/NoFile, so a single row can be picked
                             // with a filter.
                             return std::string(info.param.name);
                         });

TEST(AdaptorConfigValue, LongLineRestIsALineOfItsOwn) {
    TempFolder folder;
    // 511 characters are one piece; what follows starts a line of its own.
    folder.Write(std::string(511, 'x') + "SIPPort=5071\n");
    char value[16];
    // The first 511 characters hold no key. Read as one long line, the text would start with x and
    // the key would not be found, giving 0 instead of 1.
    EXPECT_EQ(ReadConfigValue(folder.File().c_str(), "SIPPort", value, sizeof value), 1);
    EXPECT_STREQ(value, "5071");
}

TEST(AdaptorConfigValue, NotFoundEmptiesTheDestination) {
    TempFolder folder;
    folder.Write("Other=1\n");
    // Filled beforehand to show that a failed search writes an empty string and does not just
    // leave the buffer alone.
    char value[16] = "stale";
    EXPECT_EQ(ReadConfigValue(folder.File().c_str(), "SIPPort", value, sizeof value), 0);
    EXPECT_STREQ(value, "");
    // Filled again because the first read emptied it; the second read checks a missing file rather
    // than a missing key.
    std::strcpy(value, "stale");
    EXPECT_EQ(ReadConfigValue((folder.File() + ".none").c_str(), "Other", value, sizeof value), 0);
    EXPECT_STREQ(value, "");
}

TEST(AdaptorConfigValue, CutToCapacity) {
    TempFolder folder;
    folder.Write("Key=abcdefgh\n");
    // Room for three characters and the terminator, so "abcdefgh" is cut to "abc". The result is
    // still 1: a cut value counts as found.
    char value[4];
    EXPECT_EQ(ReadConfigValue(folder.File().c_str(), "Key", value, sizeof value), 1);
    EXPECT_STREQ(value, "abc");
}

// A server value and whether it must be taken as an address as it stands, without a name lookup.
struct LiteralCase {
    const char* text;
    bool literal;
};

class AdaptorConfigLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(AdaptorConfigLiteral, AsWritten) {
    // The text is added to the message because these rows have no name generator and are told
    // apart by index alone.
    EXPECT_EQ(IsConfigAddressLiteral(GetParam().text), GetParam().literal) << GetParam().text;
}

// Digits alone do not make a literal: "5060" and "-5060" are not, while "sip1" and "host-2" are,
// though they are no IP addresses. The LiteralSuffixStaysAsWritten row above relies on this:
// "sip1" loads without being resolved.
INSTANTIATE_TEST_SUITE_P(Table, AdaptorConfigLiteral,
                         testing::Values(LiteralCase{"10.0.0.5", true}, LiteralCase{"sip1", true},
                                         LiteralCase{"pbx", false}, LiteralCase{"sipserver", false},
                                         LiteralCase{"5060", false}, LiteralCase{"-5060", false},
                                         LiteralCase{"host-2", true},
                                         LiteralCase{"localhost", false}));

}  // namespace
