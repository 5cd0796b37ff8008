// The current user's registry in its store file, with a private
// XDG_CONFIG_HOME for each test.
#include "win/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Exercises the registry calls against a real store file and checks both sides: what the calls
// return and what the file holds. Each test gets its own temporary folder, and the store path is
// derived from the environment, so the variable must be set before the first registry call.
// Helpers write and read values through the API, while others read or replace the file directly to
// play the part of another process. Handles stay open across such changes, so several tests depend
// on values being looked up in the current file.
constexpr char kKey[] = "SOFTWARE\\Orvik\\Vantrelle";

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kuv-reg-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs the string's own writable
        // buffer. Afterwards pattern holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        // Only the path is worked out here. Neither the folder nor the file exists until a
        // registry call or WriteStore makes them.
        store_ = root_ + "/config/kuv/registry.ini";
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root_);
    }

    // Opens the key if it already exists, and disposition tells which of the two happened. A
    // failure is recorded without ending the test, and the caller then gets a null handle.
    HKEY Create(REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 access, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // The size includes the terminating null, so "x" is passed as 2 bytes.
    static LONG SetText(HKEY key, const char* name, const std::string& text) {
        return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
    }
    static LONG SetNumber(HKEY key, const char* name, DWORD value) {
        return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value);
    }
    // Returns the text, or the error code in angle brackets, so a failure shows up in a plain
    // string comparison: a missing value gives "<2>". Text that needs more than 1024 bytes with
    // its null would come back as an error too.
    static std::string Text(HKEY key, const char* name, LONG* status = nullptr) {
        char buffer[1024] = {};
        DWORD size = sizeof buffer;
        DWORD type = REG_NONE;
        const LONG result =
            RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (status != nullptr) *status = result;
        if (result != ERROR_SUCCESS) return "<" + std::to_string(result) + ">";
        EXPECT_EQ(type, REG_SZ);
        // The reported size counts the terminating null, 7 for "second". Text with a null inside
        // would fail here because strlen stops early.
        EXPECT_EQ(size, std::strlen(buffer) + 1);
        return buffer;
    }
    // Reads the bytes unchanged, and follows a symbolic link if the store is one. A file that
    // cannot be opened gives an empty string.
    std::string StoreText() const {
        std::ifstream in(store_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the store as another process would: the text and mode are finished on a second
    // file, which is then renamed over the store. A reader sees either the old file or the
    // complete new one.
    void WriteStore(const std::string& text, mode_t mode = 0600) const {
        std::filesystem::create_directories(root_ + "/config/kuv");
        ::chmod((root_ + "/config/kuv").c_str(), 0700);
        const std::string temporary = store_ + ".new";
        // The unnamed stream is closed at the end of this statement, so the text is on file before
        // the mode change and the rename.
        std::ofstream(temporary, std::ios::binary) << text;
        ::chmod(temporary.c_str(), mode);
        std::filesystem::rename(temporary, store_);
    }
    // lstat looks at the path itself, so for a symbolic link this gives the link's own mode. The
    // mask keeps the permission bits and drops the file type.
    static mode_t ModeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }

    std::string root_;
    std::string store_;
};

TEST_F(RegistryTest, KeepsTypedValuesInAPrivateStoreFile) {
    DWORD disposition = 0;
    HKEY key = Create(KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(SetText(key, "userid", "dXNlcg=="), ERROR_SUCCESS);
    EXPECT_EQ(SetNumber(key, "auto", 1), ERROR_SUCCESS);
    EXPECT_EQ(SetNumber(key, "volume", 0xFFFFFFFFu), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The first close ends the handle's life, so using it again must be reported and not ignored.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    EXPECT_EQ(ModeOf(store_), 0600u);
    EXPECT_EQ(ModeOf(root_ + "/config/kuv"), 0700u);
    EXPECT_EQ(win::RegistryStorePath(), store_);
    const std::string text = StoreText();
    // A key is one group headed by its full path, and each value is a line of name, type and data,
    // such as auto=dword:1.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Orvik\\Vantrelle]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("userid=sz:dXNlcg=="), std::string::npos) << text;
    EXPECT_NE(text.find("auto=dword:1"), std::string::npos) << text;

    // Key and value names are matched without case.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\orvik\\VANTRELLE", 0, KEY_READ, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(Text(again, "UserID"), "dXNlcg==");
    // size is both input and output: the room in value going in, the bytes written coming out. The
    // second query reuses it, still 4 from the first.
    DWORD value = 0, size = sizeof value, type = REG_NONE;
    EXPECT_EQ(
        RegQueryValueEx(again, "auto", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(
        RegQueryValueEx(again, "volume", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);

    // The key outlives its closed handles, so creating it again must report that it was merely
    // opened.
    Create(KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // The keys above were made too.
    HKEY company = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Orvik", 0, KEY_READ, &company),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, ReportsSizesMissingValuesAndRights) {
    HKEY key = Create();
    ASSERT_EQ(SetText(key, "passwd", "0123456789"), ERROR_SUCCESS);
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &reader), ERROR_SUCCESS);

    DWORD size = 0, type = REG_NONE;
    // A null buffer asks only for the size: ten characters and the null make 11.
    EXPECT_EQ(RegQueryValueEx(key, "passwd", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 11u);
    char small[4] = {};
    // Four bytes cannot hold the text. The call must fail and still report the full 11, so a
    // caller can allocate that much and try again.
    size = sizeof small;
    EXPECT_EQ(
        RegQueryValueEx(key, "passwd", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 11u);

    struct Case {
        const char* label;
        LONG result;
        LONG expected;
    };
    DWORD number = 5;
    HKEY none = nullptr;
    // The calls run while the array is being filled, from top to bottom, and the loop below only
    // compares their results. All of them must fail, and passwd must still be there for the delete
    // that follows.
    const Case cases[] = {
        {"missing value", RegQueryValueEx(key, "userid", nullptr, nullptr, nullptr, &size),
         ERROR_FILE_NOT_FOUND},
        {"missing key", RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Other", 0, KEY_READ, &none),
         ERROR_FILE_NOT_FOUND},
        {"set through a reading handle", SetNumber(reader, "auto", 1), ERROR_ACCESS_DENIED},
        {"delete through a reading handle", RegDeleteValue(reader, "passwd"), ERROR_ACCESS_DENIED},
        {"query through a writing handle",
         RegQueryValueEx(Create(KEY_WRITE), "passwd", nullptr, nullptr, nullptr, &size),
         ERROR_ACCESS_DENIED},
        {"dword of 2 bytes",
         RegSetValueEx(key, "auto", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 2),
         ERROR_INVALID_PARAMETER},
        {"binary type", RegSetValueEx(key, "auto", 0, 3, reinterpret_cast<const BYTE*>(&number), 4),
         ERROR_INVALID_PARAMETER},
        {"empty value name", SetText(key, "", "x"), ERROR_INVALID_PARAMETER},
        {"name with =", SetText(key, "a=b", "x"), ERROR_INVALID_PARAMETER},
        {"key part empty",
         RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\\\Orvik", 0, nullptr, 0, KEY_READ, nullptr,
                        &none, nullptr),
         ERROR_INVALID_PARAMETER},
        {"closed handle",
         RegQueryValueEx(reinterpret_cast<HKEY>(0x4), "passwd", nullptr, nullptr, nullptr, &size),
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.label;

    // Deleting ignores case as well, so the second delete with the original spelling finds
    // nothing.
    EXPECT_EQ(RegDeleteValue(key, "PASSWD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "passwd"), ERROR_FILE_NOT_FOUND);
    // reader was opened before the delete and must see it, which shows that a handle holds no
    // private copy of the values.
    EXPECT_EQ(Text(reader, "passwd"), "<2>");
}

// The store is line-based text, so these values are the ones that could upset it: a line break,
// outer spaces, comment characters, a backslash, and text that looks like a group header. Each
// must come back byte for byte.
TEST_F(RegistryTest, TextIsKeptWhateverItHolds) {
    HKEY key = Create();
    for (const std::string& text :
         {std::string(""), std::string(" leading and trailing "),
          std::string("line\nbreak\ttab\\back;semi#hash"), std::string("[not a group]"),
          std::string("\xc3\xa4\xc3\xb6")}) {
        ASSERT_EQ(SetText(key, "value", text), ERROR_SUCCESS) << text;
        EXPECT_EQ(Text(key, "value"), text);
    }
    // Text that is not UTF-8 cannot be stored.
    EXPECT_EQ(SetText(key, "value", "\xff\xfe"), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ReadsWhatAnotherProcessWroteSinceTheKeyWasOpened) {
    HKEY key = Create();
    ASSERT_EQ(SetText(key, "userid", "first"), ERROR_SUCCESS);
    // The whole file is swapped while key stays open. A lookup that relied on what it read earlier
    // would still answer "first".
    WriteStore("[HKEY_CURRENT_USER\\SOFTWARE\\Orvik\\Vantrelle]\nuserid=sz:second\n");
    EXPECT_EQ(Text(key, "userid"), "second");
}

// Each change rewrites a file that all processes share. If two of them read the same old text and
// both wrote it back, one change would vanish, so all 45 values are looked for at the end.
TEST_F(RegistryTest, ChangesFromSeveralProcessesAreAllKept) {
    HKEY key = Create();
    constexpr int kProcesses = 3, kValues = 15;
    pid_t children[kProcesses];
    for (int p = 0; p < kProcesses; ++p) {
        // The child inherits the open key handle and uses it as it is.
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        // The child leaves through _exit, so it never goes on into the parent's checks and runs no
        // exit handlers or flushes of buffers copied from the parent.
        if (children[p] == 0) {
            bool ok = true;
            for (int v = 0; v < kValues; ++v) {
                const std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
                // The names differ between processes, from p0v0 to p2v14, so no write is meant to
                // replace another. After the first failure ok stays false and no more values are
                // set.
                ok = ok && SetNumber(key, name.c_str(), static_cast<DWORD>(v)) == ERROR_SUCCESS;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code, so a normal exit is checked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p) {
        for (int v = 0; v < kValues; ++v) {
            const std::string name = "p" + std::to_string(p) + "v" + std::to_string(v);
            // 99 lies outside the written range of 0 to 14, so a query that left value untouched
            // could not pass for a correct one.
            DWORD value = 99, size = sizeof value;
            EXPECT_EQ(RegQueryValueEx(key, name.c_str(), nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(value, static_cast<DWORD>(v)) << name;
        }
    }
}

// Opening, creating and setting must all be refused for a bad store, and its text and mode must be
// the same afterwards. Repairing or replacing it would destroy data that may still be of use.
TEST_F(RegistryTest, RefusesAStoreThatIsTornForeignOrOpenAndLeavesItAlone) {
    const std::string good = "[HKEY_CURRENT_USER\\SOFTWARE\\Orvik\\Vantrelle]\nuserid=sz:u\n";
    struct Case {
        const char* label;
        std::string text;
        mode_t mode;
        bool link;
        bool foreign;
        LONG expected;
    };
    // The last four cases hold good text, so only the mode, the link or the owner can be the
    // reason for the refusal. The first two have the right mode and fail on their content: a
    // header without its closing bracket, and a value before any header.
    const Case cases[] = {
        {"torn", "[HKEY_CURRENT_USER\\SOFTWARE\\Orv", 0600, false, false, ERROR_BADDB},
        {"not key-file text", "userid=sz:u\n", 0600, false, false, ERROR_BADDB},
        {"readable by others", good, 0644, false, false, ERROR_ACCESS_DENIED},
        {"writable by the group", good, 0620, false, false, ERROR_ACCESS_DENIED},
        {"a link", good, 0600, true, false, ERROR_ACCESS_DENIED},
        {"another user's", good, 0600, false, true, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        if (c.foreign && ::geteuid() != 0) continue;  // only root can give a file away
        WriteStore(c.text, c.mode);
        if (c.link) {
            // The real file moves aside with its text and mode intact and the link takes its
            // place.
            std::filesystem::rename(store_, store_ + ".target");
            std::filesystem::create_symlink(store_ + ".target", store_);
        }
        if (c.foreign) {
            ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
        }
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), c.expected) << c.label;
        EXPECT_EQ(key, nullptr) << c.label;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  c.expected)
            << c.label;
        // Sets a value straight on the predefined root, so the store is checked even where no key
        // was opened first.
        EXPECT_EQ(SetText(HKEY_CURRENT_USER, "direct", "x"), c.expected) << c.label;
        EXPECT_EQ(StoreText(), c.text) << c.label;
        // The mode of a link says nothing about the file behind it, so the target is checked
        // instead.
        EXPECT_EQ(ModeOf(c.link ? store_ + ".target" : store_), c.mode) << c.label;
        std::filesystem::remove(store_);
        // Exists only in the link case. Removing a path that is not there is no error.
        std::filesystem::remove(store_ + ".target");
    }
}

// Three values are damaged in different ways: abc is no number, 4294967296 is one more than a
// DWORD can hold, and word is no known type. The key still opens and the value next to them can be
// read.
TEST_F(RegistryTest, ADamagedValueFailsAlone) {
    WriteStore(
        "[HKEY_CURRENT_USER\\SOFTWARE\\Orvik\\Vantrelle]\n"
        "auto=dword:abc\nvolume=dword:4294967296\noldvolume=word:1\nuserid=sz:u\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    for (const char* name : {"auto", "volume", "oldvolume"}) {
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(
            RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_INVALID_DATA)
            << name;
    }
    EXPECT_EQ(Text(key, "userid"), "u");
}

TEST_F(RegistryTest, TheStoreFollowsTheConfigurationFolderOfTheEnvironment) {
    const char* home = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer hold once the variable is
    // changed.
    const std::string savedHome = home != nullptr ? home : "";
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("HOME", root_.c_str(), 1);
    // A relative XDG_CONFIG_HOME is ignored, as if it were unset, and the path falls back to
    // .config under HOME. The same result is expected below with the variable removed.
    EXPECT_EQ(win::RegistryStorePath(), root_ + "/.config/kuv/registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(win::RegistryStorePath(), root_ + "/.config/kuv/registry.ini");
    // No folder has been made under the new home yet, so the registry has to create the whole path
    // itself and still give the file mode 0600.
    HKEY key = Create();
    EXPECT_EQ(SetNumber(key, "auto", 0), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(root_ + "/.config/kuv/registry.ini"), 0600u);
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
