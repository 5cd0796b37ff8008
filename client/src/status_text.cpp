// The status field: face colour, then its text 2 pixels in from the edges.
#include "status_text.h"

#include "afx/wndmacros.h"

// Paints the whole field in one pass, background and text together, so no separate erase is
// needed.
BEGIN_MESSAGE_MAP(CKuvStatusText, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CKuvStatusText::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    // With no text, the opaque option just fills the rectangle with the background colour.
    dc.ExtTextOut(0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    client.DeflateRect(2, 2);
    CFont* font = GetFont();
    CFont* oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &client, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (font != nullptr) dc.SelectObject(oldFont);
}

BOOL CKuvStatusText::OnEraseBkgnd(CDC*) {
    // Claims the erase, since OnPaint covers the full client area.
    return TRUE;
}
