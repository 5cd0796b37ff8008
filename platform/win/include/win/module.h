// Module loading by name, through the one resolver of the program folder:
//   "Name.dll" -> <program folder>/libName.so, "Name.exe" -> <program folder>/Name.
// Names with a path separator are refused; bare names are never searched on a
// path or in the current directory.
#pragma once

#include <string>

#include "win/types.h"

using FARPROC = void (*)();

#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_BAD_EXE_FORMAT 193

// Reference-counted like Win32: loading a loaded module returns the same handle,
// and the module is unloaded when every load was freed. A name without an
// extension is taken as "Name.dll". On failure NULL with the last error:
// ERROR_INVALID_NAME (refused name), ERROR_MOD_NOT_FOUND (no such file),
// ERROR_BAD_EXE_FORMAT (the file cannot be loaded).
HMODULE LoadLibrary(LPCSTR name);
// FALSE with ERROR_INVALID_HANDLE for a handle that LoadLibrary did not give.
BOOL FreeLibrary(HMODULE module);
// NULL with ERROR_PROC_NOT_FOUND when the module has no such export.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// The path of a loaded module, or of the program for none; the length copied
// (without the terminating zero), or `size` with ERROR_INSUFFICIENT_BUFFER when
// cut short.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
// The handle of a module that is loaded already (no reference is added), or of
// the program for none.
HMODULE GetModuleHandle(LPCSTR name);

namespace win {

// The folder of the running program (from /proc/self/exe), without a trailing
// slash; tests may override it (an empty folder ends the override).
std::string ProgramFolder();
void SetProgramFolderForTesting(const std::string& folder);

// Maps a module name of the system to an absolute path in the program folder;
// empty when the name is refused.
std::string ResolveModulePath(const std::string& name);
// The same rules with another folder in place of the program folder.
std::string ResolveModulePathIn(const std::string& folder, const std::string& name);

// The folder, without a trailing slash and with links resolved, of the loaded
// file (a shared library or the program) that holds `address`; empty when no
// loaded file holds it. A library can find its own folder with the address of
// one of its objects, wherever the program that loaded it is installed.
std::string ModuleFolderOf(const void* address);

}  // namespace win
