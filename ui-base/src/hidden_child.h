// The hidden child windows of the library (wave player and recorder, alert devices).
#pragma once

#include "afx/afx.h"

namespace kuv::uibase {

// Creates `wnd` as a never visible child (WS_CHILD only, empty rectangle) of
// `parent` with the caption and control id given.
BOOL CreateHiddenChild(CWnd& wnd, CWnd* parent, LPCTSTR caption, UINT id);

}  // namespace kuv::uibase
