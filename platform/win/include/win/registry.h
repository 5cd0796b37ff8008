// The registry of the current user, kept in one file of the user's
// configuration folder: $XDG_CONFIG_HOME/kuv/registry.ini (else
// ~/.config/kuv/registry.ini).
//
// Keys are groups of a GLib key file named by their full path
// ("HKEY_CURRENT_USER\SOFTWARE\..."); values are typed entries of their group
// ("sz:" text, "dword:" number). Key and value names are matched without ASCII
// case, as on Windows. Every call reads the file afresh, so values written by
// another process are seen; every change is written through at once, to a
// temporary file in the same folder that is then renamed over the store (mode
// 0600), under a lock shared by the user's processes.
//
// A store file that is a link, belongs to another user or is open to others is
// refused with ERROR_ACCESS_DENIED, and one that does not parse (torn or
// damaged) with ERROR_BADDB: opening and creating keys fail, nothing is read
// from it and it is never overwritten; the user may inspect and remove it.
#pragma once

#include <string>

#include "win/types.h"
#include "win/window.h"  // GetLastError and the common error codes

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_DWORD 4u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_CREATED_NEW_KEY 0x0001u
#define REG_OPENED_EXISTING_KEY 0x0002u

#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13
#endif
#define ERROR_BADDB 1009
#define ERROR_BADKEY 1010
#define ERROR_CANTREAD 1012
#define ERROR_CANTWRITE 1013

// Opens the key `subKey` below `key`, creating it and the keys above it when
// missing. `disposition` receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. Results: ERROR_SUCCESS, ERROR_ACCESS_DENIED,
// ERROR_BADDB, ERROR_CANTWRITE (the store could not be written),
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (a name the store cannot hold).
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    REGSAM desired, void* security, PHKEY result, DWORD* disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Without `data`, only the type and the size needed. A REG_SZ value is handed
// back with its terminating zero. ERROR_MORE_DATA (with the size needed) when
// the buffer is too small, ERROR_FILE_NOT_FOUND for a missing value,
// ERROR_INVALID_DATA for a value the store holds damaged, ERROR_ACCESS_DENIED
// without KEY_QUERY_VALUE.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
// REG_SZ (UTF-8 text; it ends at the first zero) and REG_DWORD (4 bytes) only:
// other types and malformed data give ERROR_INVALID_PARAMETER. The value name
// must not be empty. ERROR_ACCESS_DENIED without KEY_SET_VALUE.
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// HKEY_CURRENT_USER itself is never closed.
LONG RegCloseKey(HKEY key);

inline LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                            REGSAM desired, void* security, PHKEY result, DWORD* disposition) {
    return RegCreateKeyEx(key, subKey, reserved, keyClass, options, desired, security, result,
                          disposition);
}
inline LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    return RegOpenKeyEx(key, subKey, options, desired, result);
}
inline LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                             DWORD* dataSize) {
    return RegQueryValueEx(key, valueName, reserved, type, data, dataSize);
}
inline LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                           DWORD dataSize) {
    return RegSetValueEx(key, valueName, reserved, type, data, dataSize);
}
inline LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    return RegDeleteValue(key, valueName);
}

namespace win {

// The store file of the current user's registry, from the environment now.
std::string RegistryStorePath();

}  // namespace win
