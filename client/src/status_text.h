// CKuvStatusText: the status field of the status bar (control 1004). It
// paints its window text on one line, vertically centred, on the button face;
// the document's update handler for 1004 gives it its text.
#pragma once

#include "afx/afx.h"

class CKuvStatusText : public CStatic {
protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
