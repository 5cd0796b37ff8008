// The dialog base and the message box.
#include "ui-base/dialog_base.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CKuvDialogBase, CDialog)
ON_REGISTERED_MESSAGE(WM_KUV_DLGCLOSE, OnDlgClose)
END_MESSAGE_MAP()

CKuvDialogBase::CKuvDialogBase(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd) {}

CKuvDialogBase::CKuvDialogBase(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : CDialog(lpszTemplateName, pParentWnd) {}

CKuvDialogBase::~CKuvDialogBase() = default;

INT_PTR CKuvDialogBase::DoModal() {
    return CDialog::DoModal();
}

void CKuvDialogBase::DoDataExchange(CDataExchange*) {}

BOOL CKuvDialogBase::OnInitDialog() {
    // The base call runs the data exchange, which attaches the controls of a derived dialog; code
    // that uses them has to come after it.
    CDialog::OnInitDialog();
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && ::IsWindow(main->m_hWnd)) {
        // Paints what is still pending in the main window now, before this dialog comes up over
        // it.
        main->UpdateWindow();
    }
    return TRUE;
}

LRESULT CKuvDialogBase::OnDlgClose(WPARAM, LPARAM) {
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CKuvDialogBase::OnPower(WPARAM wParam, LPARAM lParam) {
    // Waking from suspend ends the dialog as WM_KUV_DLGCLOSE does, with IDCANCEL; other power
    // events change nothing.
    if (wParam == PBT_APMRESUMESUSPEND) OnDlgClose(wParam, lParam);
    return 0;
}

// Modes 1 and 2 keep the left edge and the size and set only the top edge; any other mode centres
// the dialog. The parent is brought forward first and the dialog after it, so that the dialog ends
// up in front.
void CKuvDialogBase::ShowDialog(int nMode) {
    if (nMode == 1 || nMode == 2) {
        CRect rect;
        GetWindowRect(&rect);
        int top = 8;
        if (nMode == 2) {
            CRect client;
            if (CWnd* parent = GetParent()) parent->GetClientRect(&client);
            top = client.top + 8;
        }
        ::SetWindowPos(m_hWnd, nullptr, rect.left, top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        CenterWindow();
    }
    if (CWnd* parent = GetParent(); parent != nullptr && ::IsWindow(parent->m_hWnd)) {
        parent->SetForegroundWindow();
    }
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow();
}

namespace {
constexpr int kMessageId = 6001;
constexpr int kIconId = -1;
}  // namespace

BEGIN_MESSAGE_MAP(CKuvMessageBox, CKuvDialogBase)
ON_WM_TIMER()
ON_COMMAND(IDYES, OnYes)
ON_COMMAND(IDNO, OnNo)
ON_WM_PAINT()
END_MESSAGE_MAP()

CKuvMessageBox::CKuvMessageBox(const char* caption, UINT type, UINT timeout, CWnd* pParent)
    : CKuvDialogBase("VOIPMESSAGEBOX", pParent),
      m_strCaption(caption != nullptr ? caption : "Orvik VoIP Software"),
      m_nType(type),
      m_nTimeout(timeout) {}

CKuvMessageBox::~CKuvMessageBox() {
    if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
}

int CKuvMessageBox::Show(const char* text) {
    // Null text becomes an empty string, and two blanks follow the text: "Busy" is held as "Busy
    // ". This string is the one measured, set in the control and painted.
    m_strText.Format("%s  ", text != nullptr ? text : "");
    // Blocks until a button, the timer or a close message ends the box, and gives the id passed to
    // EndDialog. The main window is then redrawn at once with its children, where the box had
    // covered it.
    const INT_PTR result = DoModal();
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && ::IsWindow(main->m_hWnd)) {
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    return static_cast<int>(result);
}

void CKuvMessageBox::DoDataExchange(CDataExchange* pDX) {
    CKuvDialogBase::DoDataExchange(pDX);
    DDX_Control(pDX, kIconId, m_icon);
    DDX_Control(pDX, kMessageId, m_message);
}

BOOL CKuvMessageBox::OnInitDialog() {
    // Without a font from the caller the dialog's own is used. The font is borrowed: it must live
    // as long as the box, which does not delete it.
    if (m_pFont == nullptr) m_pFont = GetFont();
    CKuvDialogBase::OnInitDialog();
    ModifyStyleEx(0, WS_EX_TOOLWINDOW);

    LPCSTR iconName = nullptr;
    switch (m_nType & MB_ICONMASK) {
        case MB_ICONHAND:
            iconName = "HAND";
            break;
        case MB_ICONQUESTION:
            iconName = "QUESTION";
            break;
        case MB_ICONEXCLAMATION:
            iconName = "EXCLAMATION";
            break;
        case MB_ICONINFORMATION:
            iconName = "INFORMATION";
            break;
        default:
            break;
    }
    if (iconName != nullptr) {
        m_hIcon = ::LoadIcon(afx::ResourceHandleOf("KuvUIBase"), iconName);
        if (m_hIcon != nullptr && m_icon.m_hWnd != nullptr) {
            m_icon.SendMessage(STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_hIcon));
        }
    }
    // True only if the icon was really loaded; a failed load gives the same layout as a type
    // without an icon.
    const bool withIcon = m_hIcon != nullptr;

    std::vector<CWnd*> buttons;
    // A button missing from the template is skipped, so the list can be shorter than the type asks
    // for, even empty. The layout below depends on its size.
    auto use = [&](int id) {
        if (CWnd* button = GetDlgItem(id)) buttons.push_back(button);
    };
    // Only these two types give two buttons; other types fall back to a single OK.
    switch (m_nType & MB_TYPEMASK) {
        case MB_OKCANCEL:
            use(IDOK);
            use(IDCANCEL);
            break;
        case MB_YESNO:
            use(IDYES);
            use(IDNO);
            break;
        default:
            use(IDOK);
            break;
    }
    for (CWnd* button : buttons) {
        button->EnableWindow(TRUE);
        button->ShowWindow(SW_SHOWNA);
    }
    MessageBeep(m_nType & MB_ICONMASK);
    if (m_message.m_hWnd != nullptr) m_message.SetWindowText(m_strText);

    if (m_message.m_hWnd != nullptr && !buttons.empty()) {
        CClientDC dc(this);
        CFont* previous = dc.SelectObject(m_pFont);
        // The widest text in pixels, smaller when the icon takes room beside it.
        const int limit = withIcon ? 168 : 200;
        CRect measured(0, 0, limit, 240);
        dc.DrawText(m_strText, &measured,
                    DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        int w = measured.Width();
        int h = measured.Height();
        if (w > limit) {
            // A word that does not break: the width is the limit, the height that of the drawn
            // text.
            w = limit;
            // Drawing into a memory context shows nothing on the dialog; only the height that
            // DrawText returns is wanted. The old font goes back in before the context is
            // destroyed.
            CDC scratch;
            scratch.CreateCompatibleDC(&dc);
            CFont* before = scratch.SelectObject(m_pFont);
            CRect drawn(0, 0, limit, 240);
            h = scratch.DrawText(m_strText, &drawn, DT_WORDBREAK | DT_NOPREFIX);
            scratch.SelectObject(before);
        }
        dc.SelectObject(previous);
        CRect first;
        buttons.front()->GetWindowRect(&first);
        const int bw = first.Width();
        const int bh = first.Height();
        int cw = 0;
        int ch = 0;
        if (withIcon) {
            // Text starts at 44, right of the icon, and 6 pixels stay free after it, which makes w
            // + 50. A text of 100 by 16 gives cw 150 and ch 32 + 12 = 44; the icon then sits at y
            // 6 and the text at y 14, both centred in height.
            cw = w + 50;
            ch = std::max(h, 32) + 12;
            m_icon.MoveWindow(6, (ch - 32) / 2, 32, 32);
            m_message.MoveWindow(44, (ch - h) / 2, w, h);
        } else {
            if (m_icon.m_hWnd != nullptr) m_icon.ShowWindow(SW_HIDE);
            cw = w + 12;
            ch = h + 12;
            m_message.MoveWindow(6, 6, w, h);
        }
        // Never narrower than the row of buttons with its margins: 6 pixels at
        // each side and 12 between two buttons around the centre.
        const int rowWidth = buttons.size() == 2 ? 2 * (bw + 12) : bw + 12;
        // With two buttons 75 wide the row needs 2 * (75 + 12) = 174, so a content width of 150
        // grows to 174. The centre is then 87 and the buttons start at 6 and 93, leaving 6 pixels
        // at the right.
        cw = std::max(cw, rowWidth);
        CRect window(0, 0, cw, ch + bh + 6);
        // Adds the frame and caption, so that the client area, not the window, gets the computed
        // size.
        CalcWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CRect client;
        GetClientRect(&client);
        const int c = client.Width() / 2;
        const int top = client.Height() - 6 - bh;
        if (buttons.size() == 2) {
            buttons[0]->MoveWindow(c - 6 - bw, top, bw, bh);
            buttons[1]->MoveWindow(c + 6, top, bw, bh);
        } else {
            buttons[0]->MoveWindow(c - bw / 2, top, bw, bh);
        }
    }
    // The timeout is in milliseconds. Each way out through a button handler or the timer stops it
    // again.
    if (m_nTimeout != kNoTimeout) SetTimer(kTimerId, m_nTimeout);
    ShowDialog(0);
    return TRUE;
}

void CKuvMessageBox::OnPaint() {
    // Made before the early return on purpose of validation: a WM_PAINT that is not answered with
    // a paint context would be sent over and over.
    CPaintDC dc(this);
    if (m_message.m_hWnd == nullptr) return;
    CFont* previous = dc.SelectObject(m_pFont);
    dc.SetBkMode(TRANSPARENT);
    CRect rect;
    // The control only marks the place here: its screen rectangle is turned into client
    // coordinates and the dialog paints the text there itself, with the flags used for measuring,
    // so that the lines break alike.
    m_message.GetWindowRect(&rect);
    ScreenToClient(&rect);
    dc.DrawText(m_strText, &rect, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    dc.SelectObject(previous);
}

void CKuvMessageBox::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerId) return;
    KillTimer(kTimerId);
    // Running out of time counts as cancelling, so a yes/no box can also return IDCANCEL.
    OnCancel();
}

void CKuvMessageBox::OnOK() {
    KillTimer(kTimerId);
    CDialog::OnOK();
}

void CKuvMessageBox::OnCancel() {
    KillTimer(kTimerId);
    CDialog::OnCancel();
}

void CKuvMessageBox::OnYes() {
    KillTimer(kTimerId);
    // CDialog has no handler for this button, so the dialog is ended here directly and Show
    // returns IDYES.
    EndDialog(IDYES);
}

void CKuvMessageBox::OnNo() {
    KillTimer(kTimerId);
    EndDialog(IDNO);
}

int KuvMessageBox(CFont* pFont, const char* text, const char* caption, UINT type) {
    // The box closes itself after 5000 ms, so callers must expect IDCANCEL for any type. A null
    // font selects the dialog's own.
    CKuvMessageBox box(caption, type, 5000, nullptr);
    box.SetTextFont(pFont);
    return box.Show(text);
}
