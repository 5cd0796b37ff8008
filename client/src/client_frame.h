// The client's main frame: the one top-level window, of the window class
// "KUV_MAIN_WINDOW" by which other programs find it, and the receiver of the
// command URLs they deliver (WM_COPYDATA).
#pragma once

#include "afx/afx.h"

// The framework frame the client's frame derives from; nothing of its own.
class CTOLBMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTOLBMainFrame)
};

class CKuvClientFrame : public CTOLBMainFrame {
    DECLARE_DYNCREATE(CKuvClientFrame)
public:
    CKuvClientFrame();
    ~CKuvClientFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    // Runs the delivered text as a command URL; always TRUE.
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

    DECLARE_MESSAGE_MAP()
};
