/*
 * Tests the wildcard matcher on its own and the file helper on a real folder tree, which is made
 * afresh in a temporary folder for each test. The matcher runs over a table of patterns, names and
 * results. The helper gets its paths with backslashes from Win or with slashes from Path, and
 * Exists then looks at the disc without the helper. The tree has links that lead out of root, so a
 * deletion that followed them would show as files missing in the outside folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../src/file_search.h"
#include "testing/mm_test_support.h"
#include "ui-base/kuv_file_util.h"

namespace {

using kuv::sound::testing::TempDir;
using kuv::sound::testing::WriteBytes;

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class uibase_files_Wildcard : public ::testing::TestWithParam<MatchCase> {};

TEST_P(uibase_files_Wildcard, MatchesLikeTheFileSearch) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(kuv::uibase::WildcardMatch(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
}

// The rows fix these rules: case does not count, ".*" also matches a name without a dot, and
// brackets and backslashes are ordinary characters. The row with many stars has no 'b' to find,
// which makes a matcher that tries the splits one after another do a great deal of work before it
// can say no.
INSTANTIATE_TEST_SUITE_P(
    uibase_files, uibase_files_Wildcard,
    ::testing::Values(MatchCase{"*.*", "abc", true}, MatchCase{"*.*", ".", true},
                      MatchCase{"*", "", true}, MatchCase{"*.wav", "RING.WAV", true},
                      MatchCase{"*.wav", "ring.wav.txt", false}, MatchCase{"a?c", "abc", true},
                      MatchCase{"a?c", "ac", false}, MatchCase{"a*b*c", "aXXbYYbZc", true},
                      MatchCase{"a*b*c", "aXXbYYbZ", false},
                      MatchCase{"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaa", false},
                      MatchCase{"x[1].wav", "x[1].wav", true},
                      MatchCase{"x[1].wav", "x1.wav", false}, MatchCase{"[ab]", "a", false},
                      MatchCase{"\\*", "\\x", true}, MatchCase{"abc.*", "abc", true}));

// root/ a.wav A2.WAV b.txt ro.wav (read-only) x[1].wav x1.wav
//       sub/ c.wav d.txt deeper/ e.wav
//       link -> outside (a folder)   filelink.wav -> outside/g.wav
// outside/ f.wav g.wav
class uibase_files_Helper : public ::testing::Test {
protected:
    // Folders are listed parent before child because mkdir makes one level at a time. The
    // read-only mode is set after the writing, since a file of mode 0444 may refuse to be opened
    // for it.
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        for (const char* folder : {"root", "root/sub", "root/sub/deeper", "outside"})
            ASSERT_EQ(mkdir(Path(folder).c_str(), 0700), 0);
        for (const char* file : {"root/a.wav", "root/A2.WAV", "root/b.txt", "root/ro.wav",
                                 "root/x[1].wav", "root/x1.wav", "root/sub/c.wav", "root/sub/d.txt",
                                 "root/sub/deeper/e.wav", "outside/f.wav", "outside/g.wav"})
            ASSERT_TRUE(WriteBytes(Path(file), {'x'}));
        ASSERT_EQ(chmod(Path("root/ro.wav").c_str(), 0444), 0);
        ASSERT_EQ(symlink(Path("outside").c_str(), Path("root/link").c_str()), 0);
        ASSERT_EQ(symlink(Path("outside/g.wav").c_str(), Path("root/filelink.wav").c_str()), 0);
    }

    [[nodiscard]] std::string Path(const std::string& relative) const {
        return dir_.Path() + "/" + relative;
    }
    // The same path written with the platform's backslashes.
    [[nodiscard]] std::string Win(const std::string& relative) const {
        // The slashes inside the temporary folder's own path are changed too, so the helper gets
        // no mixed path.
        std::string path = dir_.Path() + "\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    // lstat looks at the entry itself, so a link counts as gone once it is removed, even though
    // its target is still there.
    [[nodiscard]] bool Exists(const std::string& relative) const {
        struct stat info {};
        return lstat(Path(relative).c_str(), &info) == 0;
    }

    TempDir dir_;
};

// A pattern is found as a folder or as a file when some match is of that kind. "*.wav" in root
// matches files and a link to a file but no folder, while "sub" matches only a folder.
TEST_F(uibase_files_Helper, FindFolderAndFindFile) {
    EXPECT_TRUE(CKuvFileHelper::FindFolder(Win("root\\*").c_str()));  // "." is a folder
    EXPECT_TRUE(CKuvFileHelper::FindFolder(Win("root\\sub").c_str()));
    EXPECT_TRUE(CKuvFileHelper::FindFolder(Win("root\\link").c_str()));
    EXPECT_FALSE(CKuvFileHelper::FindFolder(Win("root\\*.wav").c_str()));
    EXPECT_FALSE(CKuvFileHelper::FindFolder(Win("root\\missing").c_str()));
    EXPECT_TRUE(CKuvFileHelper::FindFile(Win("root\\*.WAV").c_str()));
    EXPECT_TRUE(CKuvFileHelper::FindFile(Path("root/sub/c.wav").c_str()));
    EXPECT_FALSE(CKuvFileHelper::FindFile(Win("root\\sub").c_str()));
    EXPECT_FALSE(CKuvFileHelper::FindFile(Win("root\\sub\\*.mp3").c_str()));
    // The trailing backslash leaves no name to match, so no file is found although root holds
    // several.
    EXPECT_FALSE(CKuvFileHelper::FindFile(Win("root\\").c_str()));
    // The cast gives the list one element type, so that null and the empty string can share the
    // loop.
    for (LPCTSTR empty : {static_cast<LPCTSTR>(nullptr), ""}) {
        EXPECT_FALSE(CKuvFileHelper::FindFolder(empty));
        EXPECT_FALSE(CKuvFileHelper::FindFile(empty));
    }
}

TEST_F(uibase_files_Helper, DeleteFileA) {
    // Read-only does not protect a file here. The second call returns 0 because the name is gone
    // by then.
    EXPECT_EQ(CKuvFileHelper::DeleteFileA(Win("root\\ro.wav").c_str()), 1);
    EXPECT_FALSE(Exists("root/ro.wav"));
    EXPECT_EQ(CKuvFileHelper::DeleteFileA(Win("root\\ro.wav").c_str()), 0);
    EXPECT_EQ(CKuvFileHelper::DeleteFileA(Win("root\\sub").c_str()), 0);
    EXPECT_TRUE(Exists("root/sub"));
    // A link to a file is deleted itself; its target stays as it was.
    ASSERT_EQ(chmod(Path("outside/g.wav").c_str(), 0444), 0);
    EXPECT_EQ(CKuvFileHelper::DeleteFileA(Win("root\\filelink.wav").c_str()), 1);
    EXPECT_FALSE(Exists("root/filelink.wav"));
    struct stat info {};
    ASSERT_EQ(stat(Path("outside/g.wav").c_str(), &info), 0);
    // A mode that is still 0444 shows that the target was not made writable through the link on
    // the way.
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// "*.wav" also takes A2.WAV and reaches down to sub/deeper. The link filelink.wav matches and goes
// as an entry of root. The folder link has to stay closed, or outside/f.wav would be deleted
// through it.
TEST_F(uibase_files_Helper, DeleteAllFilesOnTwoLevelsLeavesFoldersAndDoesNotEnterLinks) {
    EXPECT_EQ(CKuvFileHelper::DeleteAllFiles(Win("root").c_str(), "*.wav"), 0);
    for (const char* gone :
         {"root/a.wav", "root/A2.WAV", "root/ro.wav", "root/x[1].wav", "root/x1.wav",
          "root/sub/c.wav", "root/sub/deeper/e.wav", "root/filelink.wav"})
        EXPECT_FALSE(Exists(gone)) << gone;
    for (const char* kept : {"root/b.txt", "root/sub/d.txt", "root/sub", "root/sub/deeper",
                             "root/link", "outside/f.wav", "outside/g.wav"})
        EXPECT_TRUE(Exists(kept)) << kept;
}

// Read as a set of characters, "[1]" would match x1.wav and not x[1].wav, so both checks would
// come out the other way round.
TEST_F(uibase_files_Helper, BracketIsAnOrdinaryCharacter) {
    EXPECT_EQ(CKuvFileHelper::DeleteAllFiles(Path("root").c_str(), "x[1].*"), 0);
    EXPECT_FALSE(Exists("root/x[1].wav"));
    EXPECT_TRUE(Exists("root/x1.wav"));
}

TEST_F(uibase_files_Helper, PathsBeyondTheLimitAreSkipped) {
    // Folders nested until the path of a file in the last one passes MAX_PATH.
    std::string relative = "root/sub";
    while (Path(relative).size() < MAX_PATH - 40) relative += "/" + std::string(20, 'n');
    // Each round of the loop adds 21 characters, so it ends between MAX_PATH - 40 and MAX_PATH -
    // 20. With a limit of 260 and a path of 225, near has 234 characters and deep has 264. The
    // lengths depend on the temporary folder, so the asserts below confirm that the two files lie
    // on different sides of the limit.
    std::filesystem::create_directories(Path(relative));
    const std::string near = relative + "/near.wav";
    const std::string deep = relative + "/" + std::string(30, 'd') + "/far.wav";
    std::filesystem::create_directories(Path(relative + "/" + std::string(30, 'd')));
    ASSERT_TRUE(WriteBytes(Path(near), {'x'}));
    ASSERT_TRUE(WriteBytes(Path(deep), {'x'}));
    ASSERT_LT(Path(near).size(), MAX_PATH);
    ASSERT_GE(Path(deep).size(), MAX_PATH);
    // A skipped path does not turn the result into a failure, and the files within the limit are
    // still deleted.
    EXPECT_EQ(CKuvFileHelper::DeleteAllFiles(Path("root").c_str(), "*.wav"), 0);
    EXPECT_FALSE(Exists(near));
    EXPECT_TRUE(Exists(deep));
    EXPECT_FALSE(Exists("root/sub/c.wav"));
}

TEST_F(uibase_files_Helper, MissingFolderDeletesNothing) {
    // Neither a missing folder nor an empty pattern is an error. The empty pattern must not be
    // taken as one that matches everything.
    EXPECT_EQ(CKuvFileHelper::DeleteAllFiles(Win("nothing").c_str(), "*.*"), 0);
    EXPECT_EQ(CKuvFileHelper::DeleteAllFiles(Win("root").c_str(), ""), 0);
    EXPECT_TRUE(Exists("root/a.wav"));
}

}  // namespace
