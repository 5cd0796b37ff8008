// Loading the stack library prepares sofia-sip's per-process state, so sofia-sip's unload
// handler never deletes a thread-specific key of another library; the probe runs in a
// process of its own, where key 0 is not the test framework's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "testing/subprocess.h"

namespace {

TEST(UnloadTest, siplib_SofiaUnloadLeavesOtherKeysAlone) {
    auto probe = kuv_test::Subprocess::Start(kuv_test::ProgramFolder() + "/siplib_unload_probe",
                                             {std::string(SIPLIB_LIBRARY)});
    ASSERT_NE(probe, nullptr);
    auto status = probe->Wait(10000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "1: key 0 was deleted by sofia-sip's unload handler";
}

}  // namespace
