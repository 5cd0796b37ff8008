// The framework in one include.
#pragma once

#include "afx/afxdefs.h"
#include "afx/cmdtarget.h"
#include "afx/cstring.h"
#include "afx/library.h"
#include "afx/wnd.h"
