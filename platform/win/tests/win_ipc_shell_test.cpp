// Starting programs of the program folder with ShellExecuteEx.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win/module.h"
#include "win/shell.h"
#include "win/window.h"
#include "win_ipc_fixture.h"

namespace {

// The fixture makes a temporary program folder with one program in it, Reporter, a link to
// win_ipc_peer. Tests fill a request with Info, start the program in report mode and read back the
// file in which it describes its own arguments, parent, session, environment and descriptors.
// Because the started program is not a child of the test, nothing can wait for its exit; Report
// polls the file instead, and Value picks single entries from it. The refusal tests look at the
// last error and at hInstApp.
class ShellExecute : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetProgramFolderForTesting(programs_.path());
        const std::string helper = kuv_test::ProgramFolder() + "/win_ipc_peer";
        // The link has no extension, while the tests ask for "Reporter.exe", so each start also
        // covers the dropping of ".exe".
        ASSERT_EQ(symlink(helper.c_str(), (programs_.path() + "/Reporter").c_str()), 0);
    }
    // The override holds for the whole process and programs_ ends with the test, so it must not
    // keep pointing there.
    void TearDown() override { win::SetProgramFolderForTesting(""); }

    // Builds a valid request that tests then alter in one field. It stores the pointers only, so
    // the strings must outlive the call; that is why callers keep the parameters in a named
    // std::string.
    SHELLEXECUTEINFO Info(LPCSTR file, LPCSTR parameters) {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        info.lpVerb = "open";
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = SW_SHOW;
        return info;
    }
    // The report's lines once the program has written all of it.
    std::vector<std::string> Report() {
        // Up to 500 tries with 10 ms pauses, about 5 s, after which the result is empty.
        for (int i = 0; i < 500; ++i) {
            const std::string text = kuv_test::ReadFile(report_);
            // "end" is the last line the helper writes, so a file caught half written is not taken
            // for a full report.
            if (text.ends_with("end\n")) {
                std::vector<std::string> lines;
                std::istringstream in(text);
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    // Returns the rest of the first line that starts with the key and a space. "<missing>" keeps
    // an absent entry apart from one with an empty value, such as "mark " when the variable is not
    // set.
    static std::string Value(const std::vector<std::string>& lines, const std::string& key) {
        for (const std::string& line : lines) {
            if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
        }
        return "<missing>";
    }

    kuv_test::TempDir programs_;
    // Initialised from programs_, so it must stay declared after it.
    const std::string report_ = programs_.path() + "/report";
};

TEST_F(ShellExecute, StartsTheProgramDetachedWithItsParameters) {
    // Set before the start, because the program gets its environment at that moment.
    setenv("KUV_TEST_MARK", "inherited", 1);
    // "report" selects the helper's mode and the path is its output file; the rest comes back as
    // "arg" lines. The quotes must keep "a b" together and the double space must not produce an
    // empty argument.
    const std::string parameters = "report " + report_ + " -d \"a b\"  c";
    SHELLEXECUTEINFO info = Info("Reporter.exe", parameters.c_str());
    ASSERT_TRUE(ShellExecuteEx(&info));
    // ShellExecute reports success by an hInstApp above 32; values up to 32 stand for errors.
    EXPECT_GT(reinterpret_cast<std::intptr_t>(info.hInstApp), 32);
    EXPECT_EQ(info.hProcess, nullptr);
    // Cleared first, so that ECHILD below can only come from waitpid. That error means there is no
    // child at all, neither running nor waiting to be reaped, and WNOHANG keeps the call from
    // blocking if there is one.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child is left to reap";
    EXPECT_EQ(errno, ECHILD);

    const std::vector<std::string> lines = Report();
    ASSERT_FALSE(lines.empty());
    // The helper writes its arguments first. The step of 3 stays in range, since a complete report
    // has further lines after them.
    const std::vector<std::string> args(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(args, (std::vector<std::string>{"arg -d", "arg a b", "arg c"}));
    EXPECT_NE(Value(lines, "ppid"), std::to_string(getpid()));
    EXPECT_NE(Value(lines, "sid"), std::to_string(getsid(0))) << "a session of its own";
    EXPECT_EQ(Value(lines, "mark"), "inherited");
    // The helper leaves out the descriptors it opened itself for the report and the directory
    // listing, so only inherited ones remain.
    EXPECT_EQ(Value(lines, "fds"), "0,1,2") << "no descriptor of this process leaks";
    EXPECT_EQ(Value(lines, "stdin"), "/dev/null");
}

TEST_F(ShellExecute, RunsInTheGivenFolder) {
    const std::string parameters = "report " + report_;
    SHELLEXECUTEINFO info = Info("Reporter.exe", parameters.c_str());
    info.lpDirectory = programs_.path().c_str();
    ASSERT_TRUE(ShellExecuteEx(&info));
    // getcwd returns a path with links resolved, so this comparison needs a temporary folder whose
    // own path contains none.
    EXPECT_EQ(Value(Report(), "cwd"), programs_.path());
}

TEST_F(ShellExecute, RefusesWhatItCannotStart) {
    // The stream creates the file without execute permission, so it exists but cannot be started;
    // this gives the same error as a missing file.
    std::ofstream(programs_.path() + "/Plain") << "not a program";
    struct Case {
        LPCSTR file;
        LPCSTR verb;
        DWORD error;
    };
    // Names with a path are refused even where the file exists. The last case names a program that
    // can be started, so the verb alone causes its different error.
    for (const Case& c : {Case{"Missing.exe", "open", ERROR_FILE_NOT_FOUND},
                          Case{"Plain.exe", "open", ERROR_FILE_NOT_FOUND},
                          Case{"/bin/true", "open", ERROR_FILE_NOT_FOUND},
                          Case{"../Reporter.exe", "open", ERROR_FILE_NOT_FOUND},
                          Case{"Reporter.exe", "print", ERROR_NOT_SUPPORTED}}) {
        // If a refused program did start, its report would go to /dev/null and disturb nothing.
        SHELLEXECUTEINFO info = Info(c.file, "report /dev/null");
        info.lpVerb = c.verb;
        EXPECT_FALSE(ShellExecuteEx(&info)) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
        EXPECT_LE(reinterpret_cast<std::intptr_t>(info.hInstApp), 32) << c.file;
    }
    SHELLEXECUTEINFO wrongSize = Info("Reporter.exe", nullptr);
    wrongSize.cbSize = 4;
    EXPECT_FALSE(ShellExecuteEx(&wrongSize));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}

TEST_F(ShellExecute, StartsAProgramOfAnotherFolderByTheSameRules) {
    // The program lies in a folder that is not the program folder.
    kuv_test::TempDir beside;
    const std::string helper = kuv_test::ProgramFolder() + "/win_ipc_peer";
    ASSERT_EQ(symlink(helper.c_str(), (beside.path() + "/Beside").c_str()), 0);
    const std::string parameters = "report " + report_;
    SHELLEXECUTEINFO info = Info("Beside.exe", parameters.c_str());
    // The same request fails here and succeeds on the next call, so the folder passed in is the
    // only difference.
    EXPECT_FALSE(ShellExecuteEx(&info)) << "not in the program folder";
    ASSERT_TRUE(win::ShellExecuteInFolder(&info, beside.path()));
    EXPECT_FALSE(Report().empty()) << "the program beside ran";

    struct Case {
        LPCSTR file;
        std::string folder;
    };
    // The file must be a plain name and the folder an absolute path. The first two cases break the
    // first rule, the last two the second, and all give the error of a missing file.
    for (const Case& c : {Case{"../Beside.exe", beside.path()}, Case{"sub/Beside.exe", "/"},
                          Case{"Beside.exe", ""}, Case{"Beside.exe", "relative"}}) {
        SHELLEXECUTEINFO refused = Info(c.file, "report /dev/null");
        EXPECT_FALSE(win::ShellExecuteInFolder(&refused, c.folder)) << c.file << " " << c.folder;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

}  // namespace
