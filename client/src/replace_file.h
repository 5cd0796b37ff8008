// Rewriting a file as a whole: the new text goes to a temporary file created
// afresh in the same folder, which is then renamed over the file. Readers see
// the old file or the new one, never a part; a link in the file's place is
// replaced, never written through.
#pragma once

#include <functional>

#include "afx/cstring.h"
#include "win/types.h"

// Calls `write` with the open temporary file and, when it succeeds, puts the
// file in place of `path`. FALSE (and no temporary file left) on any failure.
BOOL KuvReplaceFile(const CString& path, const std::function<BOOL(HANDLE)>& write);
