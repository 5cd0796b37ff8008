// Files: handles over file descriptors, read-only mappings, folder listings,
// folders, attributes, deleting and renaming.
//
// Paths are taken as given, with "/" separators; nothing is converted. Every
// descriptor is opened close-on-exec. Failures return FALSE, NULL,
// INVALID_HANDLE_VALUE or the documented invalid value, with the reason in
// GetLastError. The "A" forms are the same functions.
#pragma once

#include <string_view>

#include "win/types.h"
#include "win/window.h"  // GetLastError and the common error codes

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define PAGE_READONLY 0x02u
#define FILE_MAP_READ 0x0004u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u

#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_INVALID_DATA 13
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_FILE_EXISTS 80
#define ERROR_DISK_FULL 112
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MORE_DATA 234
#define ERROR_DIRECTORY 267
#define ERROR_INVALID_ADDRESS 487
#define ERROR_MAPPED_ALIGNMENT 1132
#define ERROR_FILE_INVALID 1006

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;  // the status-change time: Linux keeps no creation time here
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];  // always empty
};
using WIN32_FIND_DATAA = WIN32_FIND_DATA;
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;
using LPWIN32_FIND_DATAA = WIN32_FIND_DATA*;

// Opens or creates a regular file. `access` is GENERIC_READ and/or
// GENERIC_WRITE. The share mode, security, flags beyond
// FILE_ATTRIBUTE_READONLY (a new file without write permission) and the
// template are accepted and not enforced. A file made by CREATE_NEW is made
// afresh: a link in its place is never followed (ERROR_FILE_EXISTS).
// CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file with
// ERROR_ALREADY_EXISTS; otherwise the last error is ERROR_SUCCESS. A folder or
// anything else that is not a regular file is refused (ERROR_ACCESS_DENIED).
// New files get mode 0666 less the umask.
HANDLE CreateFile(LPCSTR fileName, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                  DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to `bytesToRead` bytes at the file position; TRUE with 0 bytes read
// at the end of the file. `overlapped` must be NULL.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
// Writes all bytes at the file position; FALSE when fewer could be written
// (`bytesWritten` tells how many were).
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               void* overlapped);
// The low 32 bits of the size; the high ones into `sizeHigh` when given.
// INVALID_FILE_SIZE with the last error on failure (and ERROR_SUCCESS when a
// size of that value is real).
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// Writes the file's data through to the disk.
BOOL FlushFileBuffers(HANDLE file);

// Read-only mappings of a whole file or its start. Only PAGE_READONLY and
// FILE_MAP_READ; no names. An empty file cannot be mapped (ERROR_FILE_INVALID);
// a size beyond the end of the file is refused (ERROR_INVALID_PARAMETER). The
// mapping keeps the file open by itself, so the file handle may be closed
// first; CloseHandle ends it. A view stays valid until UnmapViewOfFile, also
// after its mapping was closed.
HANDLE CreateFileMapping(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR name);
// The offset must be a multiple of 65536; 0 bytes maps to the end of the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     std::size_t bytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);

// Lists the entries of a folder whose names match the last part of `pattern`:
// "*" any run of characters, "?" one character, ASCII case ignored; a pattern
// ending in ".*" also matches the name without it. "." and ".." are listed
// when they match. Entries come in the order the file system gives; a name too
// long for cFileName is skipped. No match: INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND; a missing folder: ERROR_PATH_NOT_FOUND. Attributes and
// sizes describe a link's target (a dangling link: the link itself).
HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);

// Mode 0777 less the umask; ERROR_ALREADY_EXISTS when the name is taken,
// ERROR_PATH_NOT_FOUND when the parent folder is missing.
BOOL CreateDirectory(LPCSTR pathName, void* security);
// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_READONLY when the
// owner may not write the file; FILE_ATTRIBUTE_NORMAL for a file with neither.
DWORD GetFileAttributes(LPCSTR fileName);
// Only FILE_ATTRIBUTE_READONLY has an effect: it clears the owner's write
// permission of a file, its absence sets it. Folders keep their permissions.
BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes);
// Removes a file (or a link); a folder is refused (ERROR_ACCESS_DENIED), and so
// is a read-only file, as the attribute promises.
BOOL DeleteFile(LPCSTR fileName);
// Renames within one file system, atomically. Without
// MOVEFILE_REPLACE_EXISTING an existing target is kept (ERROR_ALREADY_EXISTS);
// moving to another file system is refused (ERROR_NOT_SAME_DEVICE).
BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);

inline HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, void* security,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    return CreateFile(fileName, access, shareMode, security, disposition, flagsAndAttributes,
                      templateFile);
}
inline HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh,
                                 DWORD maximumSizeLow, LPCSTR name) {
    return CreateFileMapping(file, security, protect, maximumSizeHigh, maximumSizeLow, name);
}
inline HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATA* data) {
    return FindFirstFile(pattern, data);
}
inline BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATA* data) {
    return FindNextFile(find, data);
}
inline BOOL CreateDirectoryA(LPCSTR pathName, void* security) {
    return CreateDirectory(pathName, security);
}
inline DWORD GetFileAttributesA(LPCSTR fileName) {
    return GetFileAttributes(fileName);
}
inline BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
    return SetFileAttributes(fileName, attributes);
}
inline BOOL DeleteFileA(LPCSTR fileName) {
    return DeleteFile(fileName);
}
inline BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    return MoveFileEx(existingFileName, newFileName, flags);
}

namespace win {

// How FindFirstFile matches names: '*' any run of characters, '?' one character, ASCII case
// ignored, everything else literal; a pattern ending in ".*" also matches the name without it.
[[nodiscard]] bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace win
