// The shell's ShellExecuteEx, for starting the programs of the program folder.
//
// Only the verb "open" (or none) on a program is supported. The file name goes
// through the module resolver ("Name.exe" -> <program folder>/Name; names with
// a path are refused), so nothing is looked up on a search path. The program
// starts detached, in a session of its own, with this process's environment and
// no descriptor beyond the standard three; it is never this process's child, so
// no zombie stays behind. The parameters are split at blanks, double quotes
// group; no shell sees them. No process handle is returned.
#pragma once

#include <string>

#include "win/types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

struct SHELLEXECUTEINFO {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCSTR lpClass;
    void* hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFO = SHELLEXECUTEINFO*;

// TRUE when the program was started. FALSE with ERROR_FILE_NOT_FOUND (and
// hInstApp SE_ERR_FNF) when it is missing or cannot run, ERROR_NOT_SUPPORTED
// for another verb, ERROR_INVALID_PARAMETER for a bad record.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

namespace win {

// ShellExecuteEx with the program resolved in `folder` (absolute) instead of
// the program folder, by the same name rules: a library starts a program that
// lies beside it.
BOOL ShellExecuteInFolder(SHELLEXECUTEINFO* info, const std::string& folder);

}  // namespace win
