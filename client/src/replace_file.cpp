// Replacing a file through a temporary file beside it.
#include "replace_file.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "win/file.h"
#include "win/sync.h"  // CloseHandle

namespace {

constexpr int kNameAttempts = 16;

// A name beside the file that no one else uses: its own name with the process
// id and a counter, as a hidden file.
CString TemporaryName(const CString& path) {
    static std::atomic<unsigned> counter{0};
    const int slash = path.ReverseFind('/');
    const CString folder = slash >= 0 ? path.Left(slash + 1) : CString();
    const CString name = slash >= 0 ? path.Mid(slash + 1) : path;
    return folder + "." + name + "." + std::to_string(::getpid()).c_str() + "." +
           std::to_string(counter++).c_str() + ".tmp";
}

}  // namespace

BOOL KuvReplaceFile(const CString& path, const std::function<BOOL(HANDLE)>& write) {
    CString temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryName(path);
        // CREATE_NEW makes the file afresh and never follows a link in its place.
        file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return FALSE;
    }
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    const BOOL written = write(file) && FlushFileBuffers(file);
    CloseHandle(file);
    if (written && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) return TRUE;
    DeleteFileA(temporary);
    return FALSE;
}
