// The client dialogs' common look: caption band, grid layout, shared fonts.
#include "client_dialog.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "window_class.h"

namespace {

// The CFont member exists before its font is created, so the handle is tested; on null the drawing
// methods keep the current font.
CFont* HeldFont(CFont& font) {
    return font.GetSafeHandle() != nullptr ? &font : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CKuvClientDialog, CKuvDialogBase)
ON_WM_SIZE()
ON_WM_NCHITTEST()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CKuvClientDialog::CKuvClientDialog(UINT nIDTemplate, CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvDialogBase(nIDTemplate, pParentWnd), m_pDoc(pDoc) {}

CKuvClientDialog::~CKuvClientDialog() {
    if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
}

// Skips CDialog's routing, which would offer an unhandled command to the parent window and the
// application. The document's OnCmdMsg can then go on to the state controller and its own map.
BOOL CKuvClientDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra,
                                AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

CFont* CKuvClientDialog::DialogFont() const {
    return m_pDoc != nullptr ? HeldFont(m_pDoc->m_fontNormal) : nullptr;
}

CFont* CKuvClientDialog::BoldFont() const {
    return m_pDoc != nullptr ? HeldFont(m_pDoc->m_fontBold) : nullptr;
}

BOOL CKuvClientDialog::OnInitDialog() {
    CFont* font = DialogFont();
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr),
                TRUE);
    CKuvDialogBase::OnInitDialog();
    SetForegroundWindow();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RemoveDoubleClickStyle(m_hWnd);
    return TRUE;
}

// CDialog's versions would call EndDialog; with these empty, a derived dialog has to end itself
// from its own handlers.
void CKuvClientDialog::OnOK() {}

void CKuvClientDialog::OnCancel() {}

void CKuvClientDialog::SetIcon(UINT nIconId) {
    auto icon =
        reinterpret_cast<HICON>(LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(nIconId & 0xFFFF),
                                          IMAGE_ICON, m_nIconSize, m_nIconSize, LR_DEFAULTCOLOR));
    // Without LR_SHARED the loaded icon belongs to this object, so the old one must be destroyed.
    // A failed load leaves null, and DrawCaption then draws the title alone.
    if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
    m_hIcon = icon;
}

// With icon size 16 a cell is (16 + 6) / 4 = 5 pixels, so 48 by 30 cells give a client area of 240
// by 172, band included.
void CKuvClientDialog::SetGridSize(int w, int h) {
    const int u = GetGridUnit();
    CRect rect(0, 0, u * w, GetHeaderHeight() + u * h);
    CalcWindowRect(&rect, adjustBorder);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.Width(), rect.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow();
}

// Rows count from below the band: column 2, row 3, size 4 by 2 gives left 10, top 37, right 30,
// bottom 47.
void CKuvClientDialog::GetGridRect(CRect& rect, int x, int y, int w, int h) const {
    const int u = GetGridUnit();
    const int top = GetHeaderHeight() + u * y;
    rect.SetRect(u * x, top, u * (x + w), top + u * h);
}

void CKuvClientDialog::MoveControl(CWnd* pControl, int x, int y, int w, int h) {
    // A WM_SIZE can lead here before DoDataExchange has attached the controls.
    if (pControl == nullptr || pControl->m_hWnd == nullptr) return;
    CRect rect;
    GetGridRect(rect, x, y, w, h);
    pControl->MoveWindow(&rect, TRUE);
}

void CKuvClientDialog::InvalidateGrid(int x, int y, int w, int h) {
    CRect rect;
    GetGridRect(rect, x, y, w, h);
    // Matches the growth in DrawGridText, so that no edge of the old text stays behind.
    rect.InflateRect(2, 2);
    InvalidateRect(&rect, TRUE);
}

void CKuvClientDialog::FillBackground(CDC* pDC, COLORREF colour) {
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, colour);
}

void CKuvClientDialog::DrawCaption(CDC* pDC, COLORREF colour) {
    CString title;
    GetWindowText(title);
    CRect band;
    GetClientRect(&band);
    band.bottom = band.top + GetHeaderHeight();
    band.right -= 1;
    pDC->FillSolidRect(&band, colour);
    // Centres the icon in a square as wide as the band is high: 22 / 2 - 16 / 2 = 3 pixels.
    const int x = (band.left + band.left + band.Height()) / 2 - m_nIconSize / 2;
    const int y = (band.top + band.bottom) / 2 - m_nIconSize / 2;
    if (m_hIcon != nullptr)
        DrawIconEx(pDC->GetSafeHdc(), x, y, m_hIcon, m_nIconSize, m_nIconSize, 0, nullptr,
                   DI_NORMAL);
    CRect text(band.left + band.Height() + 2, band.top, band.right, band.bottom);
    CFont* bold = BoldFont();
    CFont* oldFont = bold != nullptr ? pDC->SelectObject(bold) : nullptr;
    pDC->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (bold != nullptr) pDC->SelectObject(oldFont);
}

void CKuvClientDialog::DrawGridText(CDC* pDC, LPCTSTR text, int x, int y, int w, int h, UINT format,
                                    BOOL bBold) {
    CRect rect;
    GetGridRect(rect, x, y, w, h);
    rect.InflateRect(2, 2);
    CFont* font = bBold ? BoldFont() : DialogFont();
    CFont* oldFont = font != nullptr ? pDC->SelectObject(font) : nullptr;
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(text, -1, &rect, format);
    pDC->SetBkMode(oldMode);
    if (font != nullptr) pDC->SelectObject(oldFont);
}

// Counts whole cells and rounds down: 240 pixels are 48 cells, so width 10 starts at column 19 and
// width 11 at 18.
int CKuvClientDialog::GetCentreColumn(HWND hWnd, int w) const {
    if (hWnd == nullptr || w <= 0) return -1;
    RECT client;
    if (!::GetClientRect(hWnd, &client)) return -1;
    const int u = GetGridUnit();
    return ((client.right - client.left) / u - w) / 2;
}

void CKuvClientDialog::LayoutControls(const CRect&) {}

// SetGridSize leads here too when it changes the size, which places the controls.
void CKuvClientDialog::OnSize(UINT nType, int cx, int cy) {
    CKuvDialogBase::OnSize(nType, cx, cy);
    CRect area;
    GetClientRect(&area);
    area.top += GetHeaderHeight();
    LayoutControls(area);
}

// The point is in screen coordinates, so the band is converted first. Borders also answer
// HTCLIENT, so they cannot be dragged to resize the window.
LRESULT CKuvClientDialog::OnNcHitTest(CPoint point) {
    CRect band;
    GetClientRect(&band);
    band.bottom = band.top + GetHeaderHeight();
    ClientToScreen(&band);
    return band.PtInRect(point) ? HTCAPTION : HTCLIENT;
}

// Runs only the default processing and passes over the base class's OnActivate.
void CKuvClientDialog::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
