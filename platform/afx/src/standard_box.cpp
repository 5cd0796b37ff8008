// The framework's own message box: a dialog made in code around the text.
#include <algorithm>

#include "afx/app.h"
#include "afx/dialog.h"
#include "user_internal.h"

namespace {

// Shows a message box by building a dialog template in memory and running it modally.
// AfxStandardMessageBox measures the text, converts pixels to dialog units, lays out a label and a
// centred row of buttons, and passes the template to CStandardBox. The box ends with the id of the
// button pressed, which becomes the function's result. The template is held by address, so it must
// outlive the box.
class CStandardBox : public CDialog {
public:
    CStandardBox(HWND owner, const afx::DialogTemplate& tmpl) {
        m_pTemplate = &tmpl;
        m_owner.m_hWnd = owner;
        m_pParentWnd = owner != nullptr ? &m_owner : nullptr;
    }
    // m_owner borrows the owner's handle; clearing it first keeps the CWnd destructor from acting
    // on a window the box does not own.
    ~CStandardBox() override { m_owner.m_hWnd = nullptr; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const UINT id = LOWORD(wParam);
        // A non-zero lParam marks a command from a control. Yes and No need this branch to close
        // the box with their own ids.
        if (lParam != 0 && (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO)) {
            EndDialog(static_cast<int>(id));
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

private:
    CWnd m_owner;
};

}  // namespace

int AfxStandardMessageBox(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    HFONT font = afx::detail::DefaultGuiFont();
    const CSize base = AfxDialogBaseUnits(font);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    // The text wraps at 300 pixels; DT_CALCRECT draws nothing and writes the measured size back.
    RECT text{0, 0, 300, 0};
    DrawText(dc, lpszText != nullptr ? lpszText : "", -1, &text,
             DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    DeleteDC(dc);
    std::vector<std::pair<int, const char*>> buttons;
    switch (nType & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
            break;
        case MB_YESNO:
            buttons = {{IDYES, "Yes"}, {IDNO, "No"}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
            break;
        default:
            buttons = {{IDOK, "OK"}};
            break;
    }
    // Rounds up so the label is not too small: 130 pixels with a base width of 7 give (520 + 6) /
    // 7 = 75 units.
    auto du = [&](int px, int unit, int per) { return (px * per + unit - 1) / std::max(1, unit); };
    const int buttonW = 50;
    const int buttonH = 14;
    const int gap = 6;
    const int textW = du(text.right, base.cx, 4);
    const int textH = du(text.bottom, base.cy, 8);
    // There is one gap fewer than buttons: two take 2 * 56 - 6 = 106 units, so with a text of 75
    // the box is 106 + 16 = 122 wide and the row starts at 8.
    const int rowW = static_cast<int>(buttons.size()) * (buttonW + gap) - gap;
    const int width = std::max(textW, rowW) + 2 * 8;
    afx::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    tmpl.cx = width;
    tmpl.cy = 8 + textH + 8 + buttonH + 8;
    tmpl.caption = lpszCaption != nullptr ? lpszCaption : "";
    afx::DialogItemTemplate label;
    label.id = 0xFFFF;
    label.className = WC_STATIC;
    label.text = lpszText != nullptr ? lpszText : "";
    label.style = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
    label.x = 8;
    label.y = 8;
    label.cx = width - 16;
    label.cy = textH;
    tmpl.items.push_back(label);
    int x = (width - rowW) / 2;
    for (const auto& [id, caption] : buttons) {
        afx::DialogItemTemplate button;
        button.id = id;
        button.className = WC_BUTTON;
        button.text = caption;
        button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                       (id == buttons.front().first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        button.x = x;
        button.y = 8 + textH + 8;
        button.cx = buttonW;
        button.cy = buttonH;
        tmpl.items.push_back(button);
        x += buttonW + gap;
    }
    MessageBeep(nType & MB_ICONMASK);
    // Declared after tmpl, so it is destroyed before it.
    CStandardBox box(hWndOwner, tmpl);
    const INT_PTR result = box.DoModal();
    // An MB_OK box has no Cancel button, so a cancelled one reports IDOK.
    if (result == IDCANCEL && (nType & MB_TYPEMASK) == MB_OK) return IDOK;
    return static_cast<int>(result);
}
