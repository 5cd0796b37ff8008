// The module name resolver and the loader over it.
#include "win/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "win/window.h"

namespace {

// A name as a Win32 caller would pass it, and the path it must become under the folder that
// ResolveTest sets.
struct ResolveCase {
    const char* name;
    const char* path;  // empty: refused
};

// googletest finds this overload by argument type and uses it in messages, instead of printing the
// bytes of the struct. The null check is needed because streaming a null char pointer is
// undefined.
void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << (c.name ? c.name : "(null)");
}

// The folder is given with a trailing slash, while the expected paths have a single one, so the
// resolver must not double it. The override is shared by the whole process; TearDown takes it back
// so that later tests do not see it.
class ResolveTest : public testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override { win::SetProgramFolderForTesting("/opt/kuv/"); }
    void TearDown() override { win::SetProgramFolderForTesting(""); }
};

TEST_P(ResolveTest, MapsNamesIntoTheProgramFolder) {
    EXPECT_EQ(win::ResolveModulePath(GetParam().name), GetParam().path);
}

// The suffix is compared without case and may be missing: "KuvSipRoviv.DLL" and "KuvSipRoviv" both
// give libKuvSipRoviv.so. An .exe name loses its suffix and gets no "lib" in front. Names with a
// slash or backslash, with another suffix or with nothing before the suffix are refused. The tests
// are named by index, as dots and slashes are not allowed in test names.
INSTANTIATE_TEST_SUITE_P(
    Names, ResolveTest,
    testing::Values(ResolveCase{"KuvSipRoviv.dll", "/opt/kuv/libKuvSipRoviv.so"},
                    ResolveCase{"KuvSipRoviv.DLL", "/opt/kuv/libKuvSipRoviv.so"},
                    ResolveCase{"KuvSipRoviv", "/opt/kuv/libKuvSipRoviv.so"},
                    ResolveCase{"KuvClient.exe", "/opt/kuv/KuvClient"},
                    ResolveCase{"KuvClient.ExE", "/opt/kuv/KuvClient"},
                    ResolveCase{"yMel2.dll", "/opt/kuv/libyMel2.so"},
                    ResolveCase{"sub/KuvSipRoviv.dll", ""}, ResolveCase{"..\\KuvSipRoviv.dll", ""},
                    ResolveCase{"/usr/lib/libc.so.6", ""}, ResolveCase{"libKuvSipRoviv.so", ""},
                    ResolveCase{"notes.txt", ""}, ResolveCase{".dll", ""}, ResolveCase{"", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ProgramFolder, ComesFromTheRunningProgram) {
    char exe[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the one byte held back provide it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string path(exe);
    EXPECT_EQ(win::ProgramFolder(), path.substr(0, path.rfind('/')));
    char buffer[4096];
    // The returned length leaves out the terminator.
    EXPECT_EQ(GetModuleFileName(nullptr, buffer, sizeof buffer), path.size());
    EXPECT_EQ(std::string(buffer), path);
}

// RTLD_NOLOAD gives a handle only if the library is already loaded, but that handle counts as a
// reference. It has to be closed again, or the check itself would keep the module loaded after the
// last FreeLibrary.
bool IsLoaded(const std::string& path) {
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) {
        return false;
    }
    dlclose(dl);
    return true;
}

TEST(LoadLibrary, CountsLoadsLikeWin32) {
    const std::string path = win::ResolveModulePath("KuvWinTestModule.dll");
    // The counts below start from zero, so no earlier test may leave the module loaded.
    ASSERT_FALSE(IsLoaded(path));
    HMODULE first = LoadLibrary("KuvWinTestModule.dll");
    ASSERT_NE(first, nullptr);
    // The name without a suffix resolves to the same file, and the second load returns the same
    // handle with one more count.
    HMODULE again = LoadLibrary("KuvWinTestModule");
    EXPECT_EQ(again, first);

    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(GetProcAddress(first, "KuvWinTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    char buffer[4096];
    EXPECT_EQ(GetModuleFileName(first, buffer, sizeof buffer), path.size());
    EXPECT_EQ(std::string(buffer), path);
    // GetModuleHandle adds no count: two loads and this call are undone by the two FreeLibrary
    // calls below.
    EXPECT_EQ(GetModuleHandle("KuvWinTestModule.dll"), first);

    // The count goes from 2 to 1 and the code stays in place; the second call brings it to 0 and
    // unloads it.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(IsLoaded(path));
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_FALSE(IsLoaded(path));
    // The handle is stale now. It must be recognised without being used, both here and in
    // GetProcAddress.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(first, "KuvWinTestModuleAnswer"), nullptr);
}

struct FailCase {
    const char* name;
    DWORD error;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << (c.name ? c.name : "(null)");
}

class LoadFailureTest : public testing::TestWithParam<FailCase> {};

TEST_P(LoadFailureTest, ReturnsNoneWithTheReason) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(GetParam().name), nullptr);
    EXPECT_EQ(GetLastError(), GetParam().error);
}

// A well-formed name with no file behind it gives ERROR_MOD_NOT_FOUND. Names the resolver refuses,
// and a null name, give ERROR_INVALID_NAME, even where the file itself exists.
INSTANTIATE_TEST_SUITE_P(Names, LoadFailureTest,
                         testing::Values(FailCase{"KuvNoSuchLibrary.dll", ERROR_MOD_NOT_FOUND},
                                         FailCase{"./KuvWinTestModule.dll", ERROR_INVALID_NAME},
                                         FailCase{"tests\\KuvWinTestModule.dll",
                                                  ERROR_INVALID_NAME},
                                         FailCase{"libKuvWinTestModule.so", ERROR_INVALID_NAME},
                                         FailCase{nullptr, ERROR_INVALID_NAME}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(LoadLibrary, LooksOnlyInTheProgramFolder) {
    // With the program folder elsewhere, the module beside the test (and in the
    // current directory) is not found.
    std::string bin = win::ProgramFolder();
    // A writable array, since mkdtemp fills in the name in place. The new folder is empty, so a
    // module found after the override could come only from somewhere else.
    char dir[] = "/tmp/kuv-module-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(bin.c_str()), 0);
    win::SetProgramFolderForTesting(dir);
    EXPECT_EQ(LoadLibrary("KuvWinTestModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    win::SetProgramFolderForTesting("");
    rmdir(dir);
}

TEST(ModuleFolderOf, IsTheFolderOfTheFileThatHoldsTheAddress) {
    // Static, so that it lies in the program's own image; the local variable further down has an
    // address on the stack instead.
    static const int kInTheProgram = 0;
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string program(exe);
    const std::string programFolder = program.substr(0, program.rfind('/'));

    // A copy of the test module in a folder of its own, reached through a link
    // from the folder that is made the program folder.
    char dir[] = "/tmp/kuv-module-folder-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string real = std::string(dir) + "/real";
    const std::string linked = std::string(dir) + "/linked";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(linked.c_str(), 0700), 0);
    // Has to be resolved before the override below, after which the same name would lead to the
    // linked folder.
    const std::string source = win::ResolveModulePath("KuvWinTestModule.dll");
    const std::string copy = real + "/libKuvWinTestModule.so";
    ASSERT_EQ(std::system(("cp " + source + " " + copy).c_str()), 0);
    ASSERT_EQ(symlink(copy.c_str(), (linked + "/libKuvWinTestModule.so").c_str()), 0);

    win::SetProgramFolderForTesting(linked);
    HMODULE module = LoadLibrary("KuvWinTestModule.dll");
    ASSERT_NE(module, nullptr);
    const void* inModule =
        reinterpret_cast<const void*>(GetProcAddress(module, "KuvWinTestModuleAnswer"));
    // The module was loaded through "linked" but its file lies in "real", and the folder of the
    // file is the one expected.
    EXPECT_EQ(win::ModuleFolderOf(inModule), real) << "links resolved";
    // The program's own folder does not follow the testing override.
    EXPECT_EQ(win::ModuleFolderOf(&kInTheProgram), programFolder);
    win::SetProgramFolderForTesting("");
    EXPECT_TRUE(FreeLibrary(module));

    const int onTheStack = 0;
    // An address on the stack belongs to no loaded file, and neither does null; both give an empty
    // string and not the program's folder.
    EXPECT_EQ(win::ModuleFolderOf(&onTheStack), "");
    EXPECT_EQ(win::ModuleFolderOf(nullptr), "");
    std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
