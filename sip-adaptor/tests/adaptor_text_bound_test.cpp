// What is kept of a text from a peer: whole UTF-8 characters up to the bound, every other
// byte counted as a character of its own.
#include <gtest/gtest.h>

#include <string>

#include "peer_label.h"
#include "text_bound.h"

namespace {

// One row of the table: cutting text at limit must give exactly kept. The limit counts characters,
// not bytes, so 512 two-byte characters keep 1024 bytes.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string kept;
};

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// kCuts copies these strings during static initialisation, which runs in order of declaration
// within a file, so they have to stand above it.
const std::string kTwo = "\xC3\xA9";            // U+00E9
const std::string kThree = "\xE2\x82\xAC";      // U+20AC
const std::string kFour = "\xF0\x9F\x93\x9E";   // U+1F4DE
const std::string kStray = "\x80";              // a continuation byte without a lead
const std::string kCutShort = "\xE2\x82";       // a sequence that ends too early
const std::string kOverlong = "\xC0\xAF";       // an overlong form of '/'
const std::string kSurrogate = "\xED\xA0\x80";  // U+D800

// Two rows traced: in "ab" + U+20AC + "cd" with limit 3, a and b use two places and the whole
// three-byte sequence the third, so five bytes stay. In E2 82 "z" with limit 2 the sequence is
// incomplete, so each byte uses a place of its own and z is dropped.
const CutCase kCuts[] = {
    {"ShortTextStays", "Alice", 512, "Alice"},
    {"EmptyStays", "", 512, ""},
    {"AsciiAtTheBound", Repeat("a", 512), 512, Repeat("a", 512)},
    {"AsciiOverTheBound", Repeat("a", 4000), 512, Repeat("a", 512)},
    {"TwoByteCharactersCountOnce", Repeat(kTwo, 600), 512, Repeat(kTwo, 512)},
    {"NoCharacterIsCutAtTheBound", "ab" + kThree + "cd", 3, "ab" + kThree},
    {"FourByteCharacters", Repeat(kFour, 3), 2, Repeat(kFour, 2)},
    {"MixedBeforeTheBound", "x" + kTwo + kThree + kFour + "y", 4, "x" + kTwo + kThree + kFour},
    {"StrayContinuationBytesCountSingly", Repeat(kStray, 4000), 512, Repeat(kStray, 512)},
    {"SequenceEndingEarlyCountsByteByByte", kCutShort + "z", 2, kCutShort},
    {"OverlongFormCountsByteByByte", kOverlong + "z", 1, kOverlong.substr(0, 1)},
    {"SurrogateCountsByteByByte", kSurrogate, 2, kSurrogate.substr(0, 2)},
    {"TruncatedAtTheEndOfTheText", "a" + kThree.substr(0, 2), 512, "a" + kThree.substr(0, 2)},
};

class TextBound : public testing::TestWithParam<CutCase> {};

TEST_P(TextBound, KeepsWholeCharactersUpToTheBound) {
    const CutCase& c = GetParam();
    EXPECT_EQ(CutToCharacters(c.text.c_str(), c.limit), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBound, testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextBound, MissingTextIsEmpty) {
    EXPECT_EQ(CutToCharacters(nullptr, 512), "");
}

TEST(PeerLabel, NameAndUriAreBounded) {
    CPeerLabel label;
    std::string uri = "sip:" + Repeat(kThree, 4000) + "@example.test";
    label.SetUri(uri.c_str(), "sip:own@example.test");
    label.SetName(Repeat(kTwo, 4000).c_str());
    // A UTF-8 character takes at most four bytes, so this holds the longest bounded text and its
    // terminator.
    std::string copied(4 * kMaxPeerLabelCharacters + 1, '\0');
    ASSERT_TRUE(label.CopyUri(copied.data()));
    // The four characters of "sip:" count towards the bound, which leaves room for that number
    // less four of the three-byte ones; the host part is cut off. Comparing c_str() stops at the
    // terminator and leaves out the unused rest of the buffer.
    EXPECT_EQ(copied.c_str(), "sip:" + Repeat(kThree, kMaxPeerLabelCharacters - 4));
    ASSERT_TRUE(label.CopyName(copied.data()));
    EXPECT_EQ(copied.c_str(), Repeat(kTwo, kMaxPeerLabelCharacters));
}

}  // namespace
