// The client's own push buttons, drawn alike on every bar and dialog.
//
// CKuvIconButton: an owner-drawn push button showing an icon (from a one-image
// list, 16 x 16) and/or its window text, in three background and three text
// colours (normal, pressed or checked, focused) that its owner hands it. Set
// the icon id before the window is attached (SubclassDlgItem / DDX_Control,
// or Create), then point the colours at three consecutive entries of the
// document's colour table:
//
//     m_button.m_nIconId = IDI_EXIT;
//     DDX_Control(pDX, ID_APP_EXIT, m_button);
//     m_button.SetColours(colours.Block(12), colours.Block(9));
//
// CKuvPressButton sends its command to its parent on the mouse press (the
// release and the space bar do nothing); CKuvClickButton sends it on the mouse
// press and on keyboard activation (space bar). The command is a WM_COMMAND
// with the control's id and lParam 0, as a menu command.
#pragma once

#include "afx/afx.h"

class CKuvIconButton : public CButton {
public:
    static constexpr int kNoIcon = -1;

    CKuvIconButton();
    // Empties and destroys the image list; the icon id becomes kNoIcon.
    ~CKuvIconButton() override;

    // Points the button at three background and three text colours; not owned.
    void SetColours(const COLORREF* background, const COLORREF* text) {
        m_pBackground = background;
        m_pText = text;
    }
    BOOL IsChecked() const { return m_bChecked; }

    const COLORREF* m_pBackground;  // [0] normal, [1] pressed or checked, [2] focused
    const COLORREF* m_pText;        // the same three states
    int m_nIconId = kNoIcon;
    int m_nIconSize = 16;
    BOOL m_bChecked = FALSE;
    HIMAGELIST m_hImageList = nullptr;
    BOOL m_bTextBesideIconOff = FALSE;  // TRUE: the text is centred over the whole face
    BOOL m_bDrawFocus = TRUE;

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // Owner-drawn style, no double clicks, and the icon loaded into the list.
    void Attach();
    void DrawIcon(CDC* pDC, POINT at, BOOL bDisabled, COLORREF background);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_defaultBackground[3];
    COLORREF m_defaultText[3];
};

class CKuvPressButton : public CKuvIconButton {
public:
    CKuvPressButton();

protected:
    // Sends the command to the parent.
    void SendCommand();

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnReflectedClick();

    DECLARE_MESSAGE_MAP()
};

class CKuvClickButton : public CKuvPressButton {
public:
    CKuvClickButton();

protected:
    afx_msg void OnClicked();

    DECLARE_MESSAGE_MAP()
};
