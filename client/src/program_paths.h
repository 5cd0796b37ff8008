// The two paths the client builds everything from: the program folder (the
// resolver's program folder, ending with "/") and its file URL.
#pragma once

#include "afx/cstring.h"

struct KuvProgramPaths {
    CString folder;  // "/opt/phone/"
    CString url;     // "file:///opt/phone/"
};

KuvProgramPaths KuvGetProgramPaths();
