// The client's owner-drawn push buttons.
#include "icon_button.h"

#include "afx/wndmacros.h"
#include "window_class.h"

// Draws push buttons from an icon, the window text and colours owned elsewhere, and turns presses
// into menu-like commands. Attaching the window sets the owner-drawn style and loads the icon,
// after which DrawItem paints the button from the item state and the check flag. The two derived
// classes share SendCommand and differ in what the keyboard does: one drops the reflected click,
// the other sends the command for it. The colour arrays are only pointed at, so they must outlive
// the button or be replaced through SetColours.
BEGIN_MESSAGE_MAP(CKuvIconButton, CButton)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_MESSAGE(BM_SETCHECK, OnSetCheck)
END_MESSAGE_MAP()

CKuvIconButton::CKuvIconButton()
    : m_pBackground(m_defaultBackground),
      m_pText(m_defaultText),
      m_defaultBackground{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE),
                          GetSysColor(COLOR_HIGHLIGHT)},
      m_defaultText{GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHTTEXT),
                    GetSysColor(COLOR_HIGHLIGHTTEXT)} {}

CKuvIconButton::~CKuvIconButton() {
    if (m_hImageList != nullptr) {
        while (ImageList_GetImageCount(m_hImageList) > 0) ImageList_Remove(m_hImageList, 0);
        ImageList_Destroy(m_hImageList);
        m_hImageList = nullptr;
    }
    m_nIconId = kNoIcon;
}

// Covers a button bound to an existing dialog control, which gets no WM_CREATE while this object
// is attached.
void CKuvIconButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    Attach();
}

// Returning -1 makes the creation of the window fail.
int CKuvIconButton::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CButton::OnCreate(lpCreateStruct) == -1) return -1;
    Attach();
    return 0;
}

void CKuvIconButton::Attach() {
    ModifyStyle(0, BS_OWNERDRAW);
    RemoveDoubleClickStyle(m_hWnd);
    // Attach can run from both PreSubclassWindow and OnCreate, so an existing list is kept and not
    // loaded again. An icon id set after the last call has no effect.
    if (m_nIconId == kNoIcon || m_hImageList != nullptr) return;
    m_hImageList = ImageList_Create(m_nIconSize, m_nIconSize, ILC_MASK | ILC_COLORDDB, 0, 1);
    if (m_hImageList == nullptr) return;
    auto icon =
        reinterpret_cast<HICON>(LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_nIconId),
                                          IMAGE_ICON, m_nIconSize, m_nIconSize, 0));
    if (icon == nullptr) return;
    ImageList_AddIcon(m_hImageList, icon);
    // The image list holds its own copy of the picture, so the loaded icon can be released at
    // once.
    DestroyIcon(icon);
}

// Claims the erase without painting. DrawItem fills the face itself, and erasing before it would
// show as flicker.
BOOL CKuvIconButton::OnEraseBkgnd(CDC*) {
    return TRUE;
}

// The check state is kept in this class, and any nonzero wParam counts as checked. Repainting only
// on a change spares a redraw when the owner sets the same state again.
LRESULT CKuvIconButton::OnSetCheck(WPARAM wParam, LPARAM) {
    const BOOL checked = wParam != 0 ? TRUE : FALSE;
    if (checked != m_bChecked) {
        m_bChecked = checked;
        Invalidate(TRUE);
    }
    return 0;
}

void CKuvIconButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    const UINT state = lpDrawItemStruct->itemState;
    CRect face;
    GetClientRect(&face);
    // A separate copy, because the pressed states move the face by two pixels for icon and text
    // while the filled area must stay in place.
    CRect fill = face;
    CString text;
    GetWindowText(text);
    COLORREF background = m_pBackground[0];
    COLORREF colour = m_pText[0];
    BOOL disabled = FALSE;

    // The first match wins: disabled, then pressed or checked, then focused, then normal. A
    // checked button with the focus therefore takes the pressed colours.
    if ((state & (ODS_GRAYED | ODS_DISABLED)) != 0) {
        if (m_bChecked) {
            pDC->DrawFrameControl(&face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
            face.left += 2;
            face.top += 2;
        } else {
            CRect edge = face;
            pDC->Draw3dRect(&edge, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            edge.DeflateRect(1, 1);
            pDC->Draw3dRect(&edge, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
        }
        disabled = TRUE;
    } else if ((state & ODS_SELECTED) != 0 || m_bChecked) {
        pDC->DrawFrameControl(&face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
        face.left += 2;
        face.top += 2;
        background = m_pBackground[1];
        colour = m_pText[1];
    } else if ((state & ODS_FOCUS) != 0) {
        background = m_pBackground[2];
        colour = m_pText[2];
    } else {
        pDC->DrawFrameControl(&face, DFC_BUTTON, DFCS_BUTTONPUSH);
    }

    face.DeflateRect(2, 2);
    fill.DeflateRect(2, 2);
    // Painted after the frame and before icon and text; the two-pixel inset keeps the frame
    // visible.
    pDC->FillSolidRect(&fill, background);

    // On a 40 x 20 button with a 16-pixel icon the normal face is (2,2)-(38,18), which puts the
    // icon at (12,2). Pressed, the face starts at (4,4) and the icon moves to (13,3).
    POINT icon{(face.left + face.right) / 2 - m_nIconSize / 2,
               (face.top + face.bottom) / 2 - m_nIconSize / 2};
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (text.IsEmpty()) {
        if (m_hImageList != nullptr) DrawIcon(pDC, icon, disabled, background);
    } else if (m_hImageList != nullptr) {
        // With text the icon sits at the left edge. It covers the pixels from 4 to 20 of the face
        // and the text starts at 22, unless the text is centred over the whole face.
        icon.x = face.left + 4;
        format = DT_SINGLELINE | DT_VCENTER;
        DrawIcon(pDC, icon, disabled, background);
        if (!m_bTextBesideIconOff)
            face.left = face.left + m_nIconSize + 6;
        else
            format |= DT_CENTER;
    }

    if (!text.IsEmpty()) {
        CFont* font = GetFont();
        CFont* oldFont = font != nullptr ? pDC->SelectObject(font) : nullptr;
        const int oldMode = pDC->SetBkMode(TRANSPARENT);
        COLORREF oldColour;
        // Disabled text is drawn twice, a light copy one pixel right and down and then the shadow
        // colour over it, which gives the etched look.
        if (disabled) {
            CRect etched = face;
            etched.left += 1;
            etched.top += 1;
            oldColour = pDC->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            pDC->DrawText(text, &etched, format);
            pDC->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
            pDC->DrawText(text, &face, format);
        } else {
            oldColour = pDC->SetTextColor(colour);
            pDC->DrawText(text, &face, format);
        }
        // The device context belongs to the sender of the draw request, so colour, mode and font
        // are put back as they were.
        pDC->SetTextColor(oldColour);
        pDC->SetBkMode(oldMode);
        if (font != nullptr) pDC->SelectObject(oldFont);
    }

    // Drawn last so that nothing covers it, as two nested rectangles one and two pixels inside the
    // client area. They do not shift with a pressed face.
    if (m_bDrawFocus && (state & ODS_FOCUS) != 0) {
        CRect focus;
        GetClientRect(&focus);
        focus.DeflateRect(1, 1);
        pDC->DrawFocusRect(&focus);
        focus.DeflateRect(1, 1);
        pDC->DrawFocusRect(&focus);
    }
}

// Draws the single image at index 0; the callers check that the list exists. Disabled, the image
// is blended with the background colour to look faded.
void CKuvIconButton::DrawIcon(CDC* pDC, POINT at, BOOL bDisabled, COLORREF background) {
    if (!bDisabled) {
        ImageList_Draw(m_hImageList, 0, pDC->GetSafeHdc(), at.x, at.y, ILD_TRANSPARENT);
    } else {
        ImageList_DrawEx(m_hImageList, 0, pDC->GetSafeHdc(), at.x, at.y, m_nIconSize, m_nIconSize,
                         CLR_NONE, background, ILD_BLEND25);
    }
}

BEGIN_MESSAGE_MAP(CKuvPressButton, CKuvIconButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

CKuvPressButton::CKuvPressButton() {
    m_bDrawFocus = FALSE;
}

// SendMessage returns only after the parent has handled the command, so the handler runs inside
// the button's own mouse or click handling.
void CKuvPressButton::SendCommand() {
    CWnd* parent = GetParent();
    if (parent != nullptr)
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 0), 0);
}

// The base class is not called, so the standard button never starts its press tracking and a mouse
// click raises no BN_CLICKED. CKuvClickButton relies on this to send one command per click, not
// two.
void CKuvPressButton::OnLButtonDown(UINT, CPoint) {
    SendCommand();
}

void CKuvPressButton::OnLButtonUp(UINT, CPoint) {}

// Swallows the click that the space bar raises. CKuvClickButton maps the same notification in its
// own message map, which is searched first.
void CKuvPressButton::OnReflectedClick() {}

BEGIN_MESSAGE_MAP(CKuvClickButton, CKuvPressButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CKuvClickButton::CKuvClickButton() {
    m_bDrawFocus = TRUE;
}

void CKuvClickButton::OnClicked() {
    SendCommand();
}
