// CKuvVolumeDialog (dialog 116): a trackbar of eleven steps (0 to 10) for the
// wave-out volume of the call, with the volume scale drawn above it. The
// arrow keys and the soft keys 32932 / 32933 step it; Close, Enter and the
// soft keys 32924 / 32928 end it. The in-call dialog runs it over itself:
//
//     CKuvVolumeDialog dialog(m_pDoc, this);
//     dialog.DoModal();
#pragma once

#include "client_dialog.h"
#include "icon_button.h"

class CKuvVolumeDialog : public CKuvClientDialog {
public:
    CKuvVolumeDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd);

    void LayoutControls(const CRect& area) override;
    // Left channel of the wave-out volume * 10 / 65535.
    static int GetVolumeStep();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CSliderCtrl m_slider;
    CKuvIconButton m_btnClose;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The trackbar's position * 65535 / 10 on both channels.
    void ApplyVolume();
    afx_msg void VolumeUp();
    afx_msg void VolumeDown();
    afx_msg void OnClose();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()
};
