/*
 * Passes the active window to the stored step when the posted message arrives; an unset step is
 * ignored.
 */
#include "modal_step.h"

BEGIN_MESSAGE_MAP(CStepper, CWnd)
ON_MESSAGE(WM_APP + 1, OnStep)
END_MESSAGE_MAP()

LRESULT CStepper::OnStep(WPARAM, LPARAM) {
    HWND box = ::GetActiveWindow();
    if (step) step(box);
    return 0;
}
