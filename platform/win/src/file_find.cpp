// Folder listings with wildcard names.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "file_internal.h"
#include "win/window.h"

namespace {

// Lists a folder one matching entry at a time. FindFirstFile splits its argument into folder and
// name pattern, opens the folder and puts the stream in a FindObject, which gets a handle only
// once a first match is found. FindNextFile carries on from the stream's position, and FindClose
// gives the handle up. Names are compared without regard to ASCII case, and entries that cannot be
// described are passed over.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' and '?' with ASCII case ignored. Greedy, going back only to the last
// '*': linear in practice and never exponential.
bool MatchPlain(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        // The star is tested before plain equality; otherwise a '*' in the name would use it up as
        // an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            // The last star takes one more character and matching restarts behind it. For "*ab"
            // and "aab", 'b' fails against the second 'a', so n goes back to 1 and "ab" then
            // matches.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}



// Counts 100 ns ticks from 1601. Time 0 of 1970 becomes 116444736000000000, split into high
// 0x019DB1DE and low 0xD53E8000. Seconds before 1970 wrap in the unsigned cast, and adding the
// epoch difference wraps them back.
FILETIME FileTimeOf(const struct timespec& time) {
    // Seconds from 1601 to 1970.
    constexpr ULONGLONG kEpochDifference = 11644473600ull;
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.tv_sec) + kEpochDifference) * 10000000ull +
                            static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Owns the directory stream from construction on and closes it when the last reference goes. Waits
// never succeed on it.
class FindObject : public win::detail::KernelObject {
public:
    FindObject(DIR* dir, std::string folder, std::string pattern)
        : dir_(dir), folder_(std::move(folder)), pattern_(std::move(pattern)) {}
    ~FindObject() override { ::closedir(dir_); }

    bool IsSignalledFor(DWORD) const override { return false; }
    bool Acquire(DWORD) override { return false; }

    // The next matching entry, or false at the end.
    bool Next(WIN32_FIND_DATA* data) {
        // Threads sharing the handle share one stream position, so the lock covers the whole
        // search and an entry goes to one caller.
        std::lock_guard<std::mutex> lock(lock_);
        while (struct dirent* entry = ::readdir(dir_)) {
            const std::size_t length = std::strlen(entry->d_name);
            // A name must fit in cFileName with its terminating zero, which also bounds the copy
            // in Describe.
            if (length >= sizeof data->cFileName || !win::WildcardMatch(pattern_, entry->d_name)) continue;
            // An entry deleted since readdir fails here, and the search goes on to the next.
            if (Describe(entry->d_name, data)) return true;
        }
        return false;
    }

private:
    bool Describe(const char* name, WIN32_FIND_DATA* data) const {
        const std::string path = folder_ + "/" + name;
        struct stat info {};
        // stat follows a link to its target; lstat steps in for a dangling link, which is then
        // listed with its own data.
        if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) return false;
        std::memset(data, 0, sizeof *data);
        if (S_ISDIR(info.st_mode)) data->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        if ((info.st_mode & S_IWUSR) == 0) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        // NORMAL stands alone: it is set only when neither of the other attributes is.
        if (data->dwFileAttributes == 0) data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        // This is the inode's change time, so a chmod moves it too.
        data->ftCreationTime = FileTimeOf(info.st_ctim);
        data->ftLastAccessTime = FileTimeOf(info.st_atim);
        data->ftLastWriteTime = FileTimeOf(info.st_mtim);
        if (!S_ISDIR(info.st_mode)) {
            const auto size = static_cast<ULONGLONG>(info.st_size);
            // A file of 5368709120 bytes gives high 1 and low 1073741824. Folders keep the zeros
            // from memset.
            data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        }
        std::memcpy(data->cFileName, name, std::strlen(name) + 1);
        return true;
    }

    std::mutex lock_;
    DIR* dir_;
    std::string folder_;
    std::string pattern_;
};

// The returned reference keeps the object alive after the lock is released, even if another thread
// closes the handle meanwhile.
std::shared_ptr<FindObject> FindOfHandle(HANDLE handle) {
    std::shared_ptr<FindObject> find;
    {
        std::lock_guard<std::mutex> lock(win::detail::KernelLock());
        find = win::detail::FindHandleAs<FindObject>(handle);
    }
    if (!find) SetLastError(ERROR_INVALID_HANDLE);
    return find;
}

}  // namespace

HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data) {
    if (pattern == nullptr || data == nullptr || pattern[0] == '\0') {
        SetLastError(pattern == nullptr || data == nullptr ? ERROR_INVALID_PARAMETER
                                                           : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string text(pattern);
    const std::size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : text.substr(0, slash);
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        const int error = errno;
        // What is missing here is the folder itself. ErrorFromErrno without a path would report
        // ENOENT as a missing file.
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : win::detail::ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    // The object now owns dir, so the return below closes the stream by dropping the last
    // reference.
    auto find = std::make_shared<FindObject>(dir, folder, name);
    if (!find->Next(data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(win::detail::KernelLock());
    return win::detail::AddHandle(std::move(find));
}

BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATA* data) {
    std::shared_ptr<FindObject> find = FindOfHandle(handle);
    if (!find) return FALSE;
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!find->Next(data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// The lookup comes first so that a handle of another kind is refused and stays open.
BOOL FindClose(HANDLE handle) {
    if (!FindOfHandle(handle)) return FALSE;
    return CloseHandle(handle);
}

// A trailing ".*" also matches names without a dot: "*.*" fails on "README" as it stands, but the
// remaining "*" matches. Likewise "notes.*" accepts "notes".
bool win::WildcardMatch(std::string_view pattern, std::string_view name) {
    if (MatchPlain(pattern, name)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           MatchPlain(pattern.substr(0, pattern.size() - 2), name);
}
