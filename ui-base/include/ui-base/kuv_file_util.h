// Finding and deleting files. Patterns are a folder, a separator ('\' or '/')
// and a name in which '*' stands for any run of characters and '?' for one
// character, compared without regard to ASCII case ("*.*" matches every name);
// every other character, '[' included, stands for itself. A name without
// wildcards names exactly that entry. Symbolic links are never followed into:
// a link to a folder counts as a folder and a link to anything else as a file.
// Read-only means that the owner may not write the file.
#pragma once

#include "afx/afx.h"

// MAX_PATH: the longest path, terminating zero included, that the helpers build.
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

class AFX_EXT_CLASS CKuvFileHelper {
public:
    // TRUE when an entry matching the pattern is a folder ("." and ".." count).
    static BOOL FindFolder(LPCTSTR lpszPattern);
    // TRUE when an entry matching the pattern is not a folder.
    static BOOL FindFile(LPCTSTR lpszPattern);
    // 0 when no file is found for the path; otherwise makes it writable, deletes
    // it and returns 1 when it is gone, -1 when it could not be deleted.
    static int DeleteFileA(LPCTSTR lpszPath);
    // Deletes the matching files of the folder and of all its subfolders
    // (subfolders first; folders stay). Links are not followed and paths that
    // would not fit in MAX_PATH are skipped. Returns 0.
    static int DeleteAllFiles(LPCTSTR lpszFolder, LPCTSTR lpszPattern);
};
