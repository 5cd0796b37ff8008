// The application's command-line pieces: the flag d and the quotes removed
// from a command line that is handed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_app.h"

namespace {

struct FlagCase {
    std::vector<std::string> args;
    bool flagD;
};

TEST(CommandLine, FlagDIsAnyFlagBeginningWithD) {
    const FlagCase cases[] = {
        {{"-d"}, true},   {{"/d"}, true},
        {{"/D"}, true},   {{"-debug"}, true},
        {{"d"}, false},   {{}, false},
        {{"-x"}, false},  {{"kuv://kuv.cmd/?cmd=Display", "-d"}, true},
        {{"--d"}, false},
    };
    // With no arguments the inner loop never runs, so the empty case checks the value the
    // constructor leaves.
    for (const FlagCase& c : cases) {
        CKuvCommandLineInfo info;
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            const std::string& arg = c.args[i];
            // One leading dash or slash is cut off and reported through the flag argument. "--d"
            // therefore arrives as the flag "-d", which begins with a dash and not with d.
            const bool flag = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
            info.ParseParam(flag ? arg.c_str() + 1 : arg.c_str(), flag, i + 1 == c.args.size());
        }
        EXPECT_EQ(info.m_bFlagD != FALSE, c.flagD) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(CommandLine, OnePairOfEqualEnclosingQuotesIsRemoved) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"kuv://kuv.cmd/?cmd=Display\"", "kuv://kuv.cmd/?cmd=Display"},
        {"'kuv://kuv.cmd/'", "kuv://kuv.cmd/"},
        {"\"kuv://kuv.cmd/'", "\"kuv://kuv.cmd/'"},
        {"\"\"", ""},
        {"\"", "\""},
        {"", ""},
        {"\"\"a\"\"", "\"a\""},
        {"kuv", "kuv"},
    };
    // One pair goes at most: ""a"" keeps its inner pair, and a single quote character has no
    // partner, so it stays.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(CKuvClientApp::StripQuotes(in).str(), out) << in;
    }
}

}  // namespace
