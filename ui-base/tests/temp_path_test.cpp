/*
 * Checks GetTempPath against a per-user folder under TMPDIR: what it returns, how it creates the
 * folder and which existing entries it refuses. The fixture points TMPDIR at its own directory, so
 * the folder is absent until the call or the test makes it.
 */
#include "win/temp_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/mm_test_support.h"
#include "win/window.h"

namespace {

using kuv::sound::testing::TempDir;

class uibase_files_TempPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(base_.Path().empty());
        setenv("TMPDIR", base_.Path().c_str(), 1);
        private_ = base_.Path() + "/kuv-tmp-" + std::to_string(geteuid());
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    TempDir base_;
    std::string private_;
};

TEST_F(uibase_files_TempPath, IsAPrivateFolderOfTheUser) {
    char path[512];
    const DWORD length = GetTempPath(sizeof path, path);
    // The returned length counts the trailing slash but not the terminating null.
    ASSERT_EQ(length, private_.size() + 1);
    EXPECT_EQ(std::string(path), private_ + "/");
    struct stat info {};
    ASSERT_EQ(lstat(private_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    char tiny[4];
    // When the buffer is too small, the result is the size needed, slash and terminating null
    // included, hence one more than above.
    EXPECT_EQ(GetTempPath(sizeof tiny, tiny), private_.size() + 2);
}

TEST_F(uibase_files_TempPath, RefusesALinkOrAFolderOthersCanUse) {
    ASSERT_EQ(mkdir((base_.Path() + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((base_.Path() + "/elsewhere").c_str(), private_.c_str()), 0);
    char path[512];
    EXPECT_EQ(GetTempPath(sizeof path, path), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_EQ(unlink(private_.c_str()), 0);
    ASSERT_EQ(mkdir(private_.c_str(), 0755), 0);
    // The umask can trim mkdir's mode, so chmod sets the bits for group and others explicitly.
    ASSERT_EQ(chmod(private_.c_str(), 0755), 0);
    EXPECT_EQ(GetTempPath(sizeof path, path), 0u);
}

}  // namespace
