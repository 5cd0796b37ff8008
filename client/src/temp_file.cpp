// The private temporary folder's files.
#include "temp_file.h"

#include "win/file.h"
#include "win/temp_path.h"

CString KuvTemporaryFile(LPCTSTR lpszName) {
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both
    // give an empty path.
    if (length == 0 || length >= sizeof folder) return CString();
    CString path(folder);
    path.TrimRight('/');
    path.AppendFormat("/%s", lpszName);
    return path;
}
