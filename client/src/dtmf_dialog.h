// CKuvDtmfDialog (dialog 153): the key pad of a connected call. A key button
// sends its DTMF key; a digit typed on the keyboard goes into a hidden digits
// field (CKuvDtmfEdit, which keeps the focus), flashes its key and sends it.
// Text of more than one character (pasted) sends nothing. The in-call dialog
// runs it over itself:
//
//     CKuvDtmfDialog dialog(m_pDoc, this);
//     dialog.DoModal();
#pragma once

#include "client_dialog.h"
#include "icon_button.h"

// The digits field of the key pad: an edit control of its own class, never
// shown, which takes what is typed while the pad is open.
class CKuvDtmfEdit : public CEdit {};

class CKuvDtmfDialog : public CKuvClientDialog {
public:
    static constexpr int kKeys = 12;

    CKuvDtmfDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd);

    void LayoutControls(const CRect& area) override;
    // The key number of a key button's id (1035 "1" ... 1046 "#"), -1 for another id.
    static int KeyNumber(UINT nID);

    CKuvIconButton m_keys[kKeys];  // in the order of the ids 1035 to 1046
    CKuvIconButton m_btnClose;
    CKuvDtmfEdit m_digits;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnKey(UINT nID);
    afx_msg void OnDigitsChanged();
    afx_msg void OnClose();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    // Checked look for 100 ms, repainted at once on and off.
    void FlashKey(CKuvIconButton& key);

    DECLARE_MESSAGE_MAP()
};
