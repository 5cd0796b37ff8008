// Runs a modal dialog with steps that run inside its loop.
#pragma once

#include <functional>
#include <vector>

#include "afx/afx.h"

namespace screens_test {

using Step = std::function<void(HWND dialog)>;

// Runs the dialog modally; each step runs inside its loop after what the one
// before posted has been handled. A dialog still open after the last step is
// closed with "KUV_DLGCLOSE". The dialog's result.
INT_PTR RunModal(CDialog& dialog, std::vector<Step> steps);

}  // namespace screens_test
