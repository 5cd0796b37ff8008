// The temporary folder: a private folder of the current user, made on first use.
#pragma once

#include "win/types.h"

// Copies "<base>/kuv-tmp-<uid>/" into the buffer, where <base> is $TMPDIR when
// it is an absolute path, else /tmp. The folder is created with mode 0700; an
// existing one is used only when it is a real folder (not a link) owned by the
// user and closed to others. Returns the length copied without the terminating
// zero, or the size needed (terminating zero included) when the buffer is too
// small, or 0 with ERROR_ACCESS_DENIED when no such folder can be had.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer);
