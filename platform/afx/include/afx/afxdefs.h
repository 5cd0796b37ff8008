// Basic names of the framework: character types and the export marker.
#pragma once

#include "win/types.h"

using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;

// A place in a list or map of the framework; NULL past the end.
struct __POSITION;
using POSITION = __POSITION*;

// Classes exported whole from a library of the system. Default visibility is
// the rule on this platform, so the marker is empty.
#define AFX_EXT_CLASS
