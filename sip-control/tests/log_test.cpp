// The trace facility writes nothing anywhere.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sip-control/kuv_log.h"

namespace {

// Shows that tracing leaves no output behind. The test moves into a new, empty directory, captures
// both standard streams, uses the four log classes and then expects empty captures and no
// directory entries.
int EntriesIn(const char* dir) {
    int count = 0;
    DIR* d = opendir(dir);
    while (dirent* e = readdir(d)) {
        count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    }
    closedir(d);
    return count;
}

TEST(Trace, RecordsNothing) {
    char dir[] = "/tmp/kuv-log-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // A log file opened under a relative name would now land in the watched directory.
    ASSERT_EQ(chdir(dir), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        CKuvLogI scope("RegisterUser");
        scope.Trace("id=%s password=%s", "alice", "secret");
        scope.Trace();
        CKuvLogII second("Call");
        second.Trace("[0x%08x]", 0x101u);
        CKuvLogIII third("Dispatch");
        CKuvLog plain("I", "Plain");
        plain.Trace("%d", 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(EntriesIn(dir), 0);
    // Going back lets rmdir remove the directory and restores the working directory for later
    // tests.
    ASSERT_EQ(chdir(previous), 0);
    rmdir(dir);
}

}  // namespace
