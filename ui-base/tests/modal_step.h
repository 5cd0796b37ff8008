// Runs a step inside the modal loop of whatever box is open: the step is
// posted to a helper window before the box starts, and finds the box as the
// active window.
#pragma once

#include <functional>

#include "afx/afx.h"

class CStepper : public CWnd {
public:
    std::function<void(HWND box)> step;
    // A message-only window; PostMessage(WM_APP + 1) runs the step.
    BOOL Make() { return CreateEx(0, nullptr, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0); }

protected:
    afx_msg LRESULT OnStep(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
