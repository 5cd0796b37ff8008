// Files by handle and by path, mappings and folder listings, against a real
// temporary folder.
#include "win/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "win/sync.h"
#include "win/window.h"

namespace {

// googletest builds a fresh fixture object for each test, so each runs in a folder of its own and
// leaves nothing behind for the next one. Put, Get and Exists go through the standard library and
// lstat instead of the functions under test, so an error in those cannot hide itself.
class FileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string that is
        // kept until the call returns. folder_ is set after that succeeds. A failed ASSERT here
        // skips the test body, but TearDown still runs.
        std::string pattern = (std::filesystem::temp_directory_path() / "kuv-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    // remove_all deletes a symbolic link itself and not what it points to. Files made read-only by
    // a test are no obstacle, as deleting needs write permission on the folder, not on the file.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file is closed before a test opens it again. An existing file is truncated first.
    void Put(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file. Where the
    // absence of a file matters, the tests ask Exists.
    std::string Get(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // lstat does not follow links, so a dangling link counts as present.
    bool Exists(const std::string& name) const {
        struct stat info {};
        return ::lstat(Path(name).c_str(), &info) == 0;
    }

    std::string folder_;
};

// One row of the table: the state before, the call's disposition and the state expected after. The
// content tells apart dispositions that report the same error: "old" means the file was kept, ""
// that it was created or emptied.
struct DispositionCase {
    const char* label;
    DWORD disposition;
    bool exists;  // the file is there before
    bool opens;
    DWORD error;          // GetLastError afterwards
    const char* content;  // of the file afterwards (nullptr: no file)
};

class DispositionTest : public FileTest, public testing::WithParamInterface<DispositionCase> {};

TEST_P(DispositionTest, OpensOrCreatesAsTheDispositionSays) {
    const DispositionCase& c = GetParam();
    if (c.exists) Put("f", "old");
    // A value that no row expects. The rows with ERROR_SUCCESS therefore pass only if a successful
    // CreateFile sets the last error itself and does not leave the earlier one standing.
    SetLastError(12345);
    HANDLE file = CreateFile(Path("f").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                             nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    // Read before CloseHandle and the file helpers run, since a later call may change the last
    // error.
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(CloseHandle(file));
    }
    if (c.content == nullptr) {
        EXPECT_FALSE(Exists("f"));
    } else {
        EXPECT_EQ(Get("f"), c.content);
    }
}

// Success and the last error are separate answers: AlwaysOnExisting and OpenAlwaysOnExisting both
// return a handle and still report ERROR_ALREADY_EXISTS, but the first empties "old" and the
// second keeps it. The labels become parts of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, DispositionTest,
    testing::Values(
        DispositionCase{"NewOnMissing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"NewOnExisting", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        DispositionCase{"AlwaysOnMissing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"AlwaysOnExisting", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        DispositionCase{"ExistingOnMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
                        nullptr},
        DispositionCase{"ExistingOnExisting", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        DispositionCase{"OpenAlwaysOnMissing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"OpenAlwaysOnExisting", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS,
                        "old"},
        DispositionCase{"TruncateOnExisting", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileTest, WritesReadsAndMeasures) {
    HANDLE out = CreateFile(Path("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    // Starts at a value the call cannot produce, so the 6 below must have been stored by
    // WriteFile.
    DWORD count = 99;
    EXPECT_TRUE(WriteFile(out, "hello ", 6, &count, nullptr));
    EXPECT_EQ(count, 6u);
    EXPECT_TRUE(WriteFile(out, "world", 5, &count, nullptr));
    EXPECT_TRUE(FlushFileBuffers(out));
    char buffer[32] = {};
    // GENERIC_WRITE alone gives no right to read, even for the handle that wrote the data.
    EXPECT_FALSE(ReadFile(out, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(out));

    HANDLE in = CreateFile(Path("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    // Nonzero at first, to show that GetFileSize also stores the high half when it is 0. The low
    // half is 6 + 5 = 11 bytes from the two writes.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(in, &high), 11u);
    EXPECT_EQ(high, 0u);
    // Asks for 32 bytes and gets the 11 there are; a short read counts as success. The position is
    // then at the end, so the next read returns TRUE with a count of 0, and callers must test the
    // count to stop.
    EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "hello world");
    EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);  // the end of the file is not an error
    EXPECT_FALSE(WriteFile(in, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(in));
    // The value in `in` is unchanged but no longer names an open file. A closed handle has to be
    // recognised as such, and reported differently from a missing right.
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Both links must count as existing files. The dangling one is the harder case: a check that
// followed it would find nothing, and the create would then make "nowhere" through the link. The
// last two lines confirm that neither link was written through.
TEST_F(FileTest, CreatingNewNeverFollowsALink) {
    Put("target", "keep");
    ASSERT_EQ(::symlink(Path("target").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    for (const char* name : {"link", "dangling"}) {
        EXPECT_EQ(CreateFile(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE)
            << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << name;
    }
    EXPECT_EQ(Get("target"), "keep");
    EXPECT_FALSE(Exists("nowhere"));
}

// POSIX open() with read access accepts a directory, and a FIFO once it has a writer, so the
// refusal cannot come from open() failing; the type of what was opened or found has to be looked
// at.
TEST_F(FileTest, RefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkdir(Path("dir").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const char* name : {"dir", "fifo"}) {
        // A FIFO without a writer must not hang the opening.
        EXPECT_EQ(CreateFile(Path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE)
            << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << name;
    }
}

// POSIX reports ENOENT in both cases, so errno alone cannot give the two Win32 codes; the parent
// folder has to be considered too. GetFileAttributes must draw the same distinction as CreateFile.
TEST_F(FileTest, TellsAMissingFileFromAMissingFolder) {
    const std::string missingFile = Path("none");
    const std::string missingFolder = Path("nofolder/none");
    struct Case {
        std::string path;
        DWORD error;
    };
    for (const Case& c :
         {Case{missingFile, ERROR_FILE_NOT_FOUND}, Case{missingFolder, ERROR_PATH_NOT_FOUND}}) {
        EXPECT_EQ(CreateFile(c.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_EQ(GetFileAttributes(c.path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

// The descriptors of this process that are open on `path`.
std::vector<int> DescriptorsOn(const std::string& path) {
    std::vector<int> fds;
    // Entries here are links named by descriptor number that point to the open file. The
    // iterator's own descriptor is listed as well, but it points to the listing folder and so does
    // not match.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The overload with an error code does not throw when a descriptor is gone by the time its
        // link is read; it returns an empty path, which matches nothing. The comparison is by
        // text, so `path` must be spelt as the kernel reports it, without links in its folders.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            fds.push_back(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

TEST_F(FileTest, DescriptorsAreCloseOnExec) {
    Put("f", "data");
    HANDLE file = CreateFile(Path("f").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const std::vector<int> fds = DescriptorsOn(Path("f"));
    // The mapping holds a descriptor of its own, which is what lets it go on after the file handle
    // is closed.
    EXPECT_EQ(fds.size(), 2u);  // the file's and the mapping's
    // Without FD_CLOEXEC, a program started by exec would inherit the descriptor and keep the file
    // open.
    for (int fd : fds) EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
    // Neither handle may leave a descriptor behind, whichever of them was closed first.
    EXPECT_TRUE(DescriptorsOn(Path("f")).empty());
}

TEST_F(FileTest, MapsAFileReadOnlyAndOutlivesItsHandles) {
    const std::string content = "[KUV]\r\ncmd=Display\r\n";
    Put("f", content);
    HANDLE file = CreateFile(Path("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A size of 0 in both halves stands for the current size of the file, here 20 bytes. The 0
    // given to MapViewOfFile likewise asks for the whole mapping.
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(CloseHandle(file));  // the mapping keeps the file
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));  // the view keeps its pages
    // The view has no terminator of its own, so the length comes from the content. By now both
    // handles are closed, and reading here would crash if either close had unmapped the pages.
    EXPECT_EQ(std::string(static_cast<const char*>(view), content.size()), content);
    EXPECT_TRUE(UnmapViewOfFile(view));
    // munmap itself succeeds on a range that is no longer mapped, so this refusal requires that
    // the live views are recorded and the address is looked up among them.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST_F(FileTest, MappingRefusals) {
    Put("empty", "");
    Put("f", "abc");
    HANDLE empty = CreateFile(Path("empty").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // This handle and the next are open on the same file at once, both with share mode 0, and both
    // are expected to succeed. The share mode is thus not enforced between handles.
    HANDLE writeOnly = CreateFile(Path("f").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE readable = CreateFile(Path("f").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    ASSERT_NE(readable, INVALID_HANDLE_VALUE);
    struct Case {
        const char* label;
        HANDLE file;
        DWORD protect;
        DWORD size;
        DWORD error;
    };
    // Each row breaks one rule and expects its own code. An empty file cannot be mapped because
    // mmap takes no length of 0. "beyond the end" asks for 4 bytes of the 3 in "abc", and a
    // read-only mapping does not extend the file to fit.
    for (const Case& c :
         {Case{"empty file", empty, PAGE_READONLY, 0, ERROR_FILE_INVALID},
          Case{"write-only", writeOnly, PAGE_READONLY, 0, ERROR_ACCESS_DENIED},
          Case{"writable pages", readable, 0x04u, 0, ERROR_NOT_SUPPORTED},
          Case{"beyond the end", readable, PAGE_READONLY, 4, ERROR_INVALID_PARAMETER},
          Case{"not a file", nullptr, PAGE_READONLY, 0, ERROR_INVALID_HANDLE}}) {
        EXPECT_EQ(CreateFileMapping(c.file, nullptr, c.protect, 0, c.size, nullptr), nullptr)
            << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
    }
    HANDLE mapping = CreateFileMapping(readable, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // An offset of 1 is not a multiple of the page size, where a mapping has to begin. The next
    // call starts at 0 but wants 4 bytes from a mapping of 3. The mapping stays usable after both
    // refusals and closes normally.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 1, 0), nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4), nullptr);
    for (HANDLE h : {mapping, empty, writeOnly, readable}) EXPECT_TRUE(CloseHandle(h));
}

// Adds a fixed set of entries for the wildcard tests. The names cover parentheses, an upper-case
// extension, a name without a dot, and a folder whose name matches the same pattern as the files.
// Each file holds 5 bytes, the size DescribesEachEntry expects.
class FindTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        for (const char* name : {"20110326153000(Alice)sip_1001.kuvsnd", "b(x)y.kuvrcv",
                                 "Upper(x)y.KUVLEV", "notes.txt", "README"})
            Put(name, "12345");
        ASSERT_EQ(::mkdir(Path("sub.kuvdir").c_str(), 0700), 0);
    }

    // Collects all matches and stores in `error` the code that ended the search, whether it failed
    // at once or ran out of entries. A set is used because the order of a folder listing is not
    // fixed.
    std::set<std::string> List(const std::string& pattern, DWORD* error) {
        std::set<std::string> names;
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFile(Path(pattern).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            return names;
        }
        // FindFirstFile has already filled in the first match, so it is taken before FindNextFile
        // is asked. The last error is then saved ahead of FindClose, which might change it.
        do {
            names.insert(data.cFileName);
        } while (FindNextFile(find, &data));
        *error = GetLastError();
        EXPECT_TRUE(FindClose(find));
        return names;
    }
};

TEST_F(FindTest, MatchesWildcardsWithoutCase) {
    struct Case {
        const char* pattern;
        std::set<std::string> names;
        DWORD error;
    };
    const Case cases[] = {
        {"*.kuv*",
         {"20110326153000(Alice)sip_1001.kuvsnd", "b(x)y.kuvrcv", "Upper(x)y.KUVLEV", "sub.kuvdir"},
         ERROR_NO_MORE_FILES},
        {"?(x)y.kuv???", {"b(x)y.kuvrcv"}, ERROR_NO_MORE_FILES},
        {"NOTES.TXT", {"notes.txt"}, ERROR_NO_MORE_FILES},
        {"README.*", {"README"}, ERROR_NO_MORE_FILES},
        {"*",
         {".", "..", "20110326153000(Alice)sip_1001.kuvsnd", "b(x)y.kuvrcv", "Upper(x)y.KUVLEV",
          "notes.txt", "README", "sub.kuvdir"},
         ERROR_NO_MORE_FILES},
        {"*.wav", {}, ERROR_FILE_NOT_FOUND},
        {"[n]otes.txt", {}, ERROR_FILE_NOT_FOUND},
        {"missing/*", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        // List runs in this statement, so `error` is filled before the next one compares it.
        EXPECT_EQ(List(c.pattern, &error), c.names) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
}

TEST_F(FindTest, DescribesEachEntry) {
    // Without the owner's write bit, the file must be listed as read-only.
    ASSERT_EQ(::chmod(Path("notes.txt").c_str(), 0400), 0);
    WIN32_FIND_DATA data;
    struct Case {
        const char* name;
        DWORD attributes;
        DWORD size;
    };
    // FILE_ATTRIBUTE_NORMAL stands alone, for an entry with no other attribute. A folder has size
    // 0 here, whatever st_size says about it.
    for (const Case& c : {Case{"sub.kuvdir", FILE_ATTRIBUTE_DIRECTORY, 0},
                          Case{"notes.txt", FILE_ATTRIBUTE_READONLY, 5},
                          Case{"README", FILE_ATTRIBUTE_NORMAL, 5}}) {
        HANDLE find = FindFirstFile(Path(c.name).c_str(), &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_STREQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.attributes) << c.name;
        EXPECT_EQ(data.nFileSizeLow, c.size) << c.name;
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        // Written after 2020 and before 2100, in 100 ns ticks since 1601.
        const ULONGLONG written =
            (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime;
        // A Unix time lacking the 11644473600 seconds between 1601 and 1970 would fall far below
        // this bound, so a forgotten change of epoch shows up here.
        EXPECT_GT(written, 132223104000000000ull);
        EXPECT_LT(written, 157766016000000000ull);
        EXPECT_TRUE(FindClose(find));
    }
}

TEST_F(FileTest, ReadOnlyIsTheOwnersWriteBitAndGuardsDeletion) {
    Put("f", "x");
    // Sets the mode outright, so that the modes checked below do not depend on the umask.
    ASSERT_EQ(::chmod(Path("f").c_str(), 0644), 0);
    EXPECT_EQ(GetFileAttributes(Path("f").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SetFileAttributes(Path("f").c_str(), FILE_ATTRIBUTE_READONLY));
    struct stat info {};
    ASSERT_EQ(::stat(Path("f").c_str(), &info), 0);
    // Setting read-only clears the write bits of all three classes, not just the owner's: 0644
    // becomes 0444.
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(GetFileAttributes(Path("f").c_str()), FILE_ATTRIBUTE_READONLY);
    // unlink() looks at the folder's permissions and would delete a 0444 file, so DeleteFile has
    // to check the attribute itself.
    EXPECT_FALSE(DeleteFile(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Exists("f"));

    EXPECT_TRUE(SetFileAttributes(Path("f").c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_EQ(::stat(Path("f").c_str(), &info), 0);
    // Clearing read-only gives back the owner's write bit alone, 0444 to 0644. Write bits that
    // group or others had before would not return.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(DeleteFileA(Path("f").c_str()));
    EXPECT_FALSE(Exists("f"));
    EXPECT_FALSE(DeleteFile(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, CreatesFoldersOnce) {
    EXPECT_TRUE(CreateDirectory(Path("History").c_str(), nullptr));
    EXPECT_EQ(GetFileAttributes(Path("History").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // The name with the A suffix has to act on the same folder and give the same kind of answer as
    // the plain one.
    EXPECT_FALSE(CreateDirectoryA(Path("History").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // One level is created per call; a missing parent is an error and is not made on the way.
    EXPECT_FALSE(CreateDirectory(Path("none/user").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // DeleteFile is for files and refuses a folder even when it is empty.
    EXPECT_FALSE(DeleteFile(Path("History").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FileTest, RenamesAtomicallyAndReplacesOnlyWhenAsked) {
    Put("new", "new");
    Put("old", "old");
    // POSIX rename() replaces an existing target silently, so without the flag the target must be
    // protected by other means. Both files have to be intact after the refusal, as the next move
    // uses them again.
    EXPECT_FALSE(MoveFileEx(Path("new").c_str(), Path("old").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Get("old"), "old");
    EXPECT_TRUE(MoveFileEx(Path("new").c_str(), Path("old").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get("old"), "new");
    EXPECT_FALSE(Exists("new"));
    // Without the flag a move still succeeds when the target name is free. "old" is gone
    // afterwards, which the last move relies on to get ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(MoveFileEx(Path("old").c_str(), Path("moved").c_str(), 0));
    EXPECT_EQ(Get("moved"), "new");
    EXPECT_FALSE(MoveFileEx(Path("old").c_str(), Path("again").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
