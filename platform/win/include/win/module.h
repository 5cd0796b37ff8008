// Module loading by name, through the one resolver of the program folder:
//   "Name.dll" -> <program folder>/libName.so, "Name.exe" -> <program folder>/Name.
// Names with a path separator are refused; bare names are never searched on a
// path or in the current directory.
#pragma once

#include <string>

#include "win/types.h"

using FARPROC = void (*)();

HMODULE LoadLibrary(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// The path of a loaded module, or of the program for none.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandle(LPCSTR name);

namespace win {

// The folder of the running program (from /proc/self/exe), without a trailing
// slash; tests may override it.
std::string ProgramFolder();
void SetProgramFolderForTesting(const std::string& folder);

// Maps a module name of the system to an absolute path in the program folder;
// empty when the name is refused.
std::string ResolveModulePath(const std::string& name);

}  // namespace win
