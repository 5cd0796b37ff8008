// Dialogs from templates, CDialog with its modal loop, and data exchange.
#include "afx/dialog.h"

#include <cstring>

#include "afx/app.h"
#include "afx/wndmacros.h"
#include "user_internal.h"

namespace {

// Counts the RunModalLoop calls now active on this thread. Together with the flag below it lets a
// close of the main window wait until the outermost loop has ended.
thread_local int t_modalDepth = 0;
thread_local bool t_closeDeferred = false;

HFONT TemplateFont(const afx::DialogTemplate& tmpl, bool* owned) {
    *owned = false;
    // A template without a font size uses the shared default font, which must not be deleted.
    // `owned` stays false so the caller knows that.
    if (tmpl.fontPoints <= 0) return afx::detail::DefaultGuiFont();
    LOGFONT lf{};
    // Points to pixels at 96 per inch, rounded: 8 points gives 10.67 and so -11, where the minus
    // sign asks for character height.
    lf.lfHeight = -MulDiv(tmpl.fontPoints, 96, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, tmpl.fontFace.c_str(), LF_FACESIZE - 1);
    *owned = true;
    return CreateFontIndirect(&lf);
}

}  // namespace

int AfxModalDepth() {
    return t_modalDepth;
}

// Only records the request. RunModalLoop acts on it when the depth is back at 0, by posting
// WM_CLOSE to the main window.
void AfxDeferMainWindowClose() {
    t_closeDeferred = true;
}

BOOL AfxIsMainWindowCloseDeferred() {
    return t_closeDeferred ? TRUE : FALSE;
}

// Gives the pixel size that dialog units are based on: the average letter width and the font
// height.
CSize AfxDialogBaseUnits(HFONT hFont) {
    const afx::FontDesc font = afx::detail::ResolveFont(hFont);
    const afx::FontMetrics metrics = afx::AfxUserDriver().GetFontMetrics(font);
    const int width = afx::AfxUserDriver().MeasureText(
        font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The text has 52 letters, so this is the average width rounded to the nearest pixel: a width
    // of 338 averages 6.5 and gives (13 + 1) / 2 = 7.
    return CSize((width / 26 + 1) / 2, metrics.height);
}

// Creates the window, hands it its font, adds the controls, then sends WM_INITDIALOG, and only
// then sets the focus and shows it. Initialisation code can thus reach every control before
// anything is visible. Returns null if a window could not be created or the dialog was destroyed
// while initialising.
HWND AfxCreateDialogWindow(CWnd* pWnd, const afx::DialogTemplate& tmpl, HWND hWndParent,
                           BOOL bChild, LPARAM initParam) {
    bool ownedFont = false;
    HFONT font = TemplateFont(tmpl, &ownedFont);
    const CSize base = AfxDialogBaseUnits(font);
    // A horizontal unit is a quarter of the average letter width and a vertical one an eighth of
    // the font height. With a base of 6 by 13, 50 units across is 75 pixels and 14 units down is
    // 23.
    auto px = [&](int du) { return MulDiv(du, base.cx, 4); };
    auto py = [&](int du) { return MulDiv(du, base.cy, 8); };
    // The window starts hidden whatever the template says; the template's own flag is looked at
    // again at the end.
    DWORD style = tmpl.style & ~WS_VISIBLE;
    DWORD exStyle = tmpl.exStyle;
    if ((tmpl.style & DS_MODALFRAME) != 0) exStyle |= WS_EX_DLGMODALFRAME;
    int x = px(tmpl.x);
    int y = py(tmpl.y);
    if (bChild) {
        // An embedded dialog loses its frame, caption and system menu and starts at the parent's
        // origin, so the template position has no effect.
        style = (style & ~(WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU)) | WS_CHILD;
        x = 0;
        y = 0;
    } else {
        style &= ~WS_CHILD;
        // A top-level dialog with neither a popup style nor any caption bit is made a popup.
        if ((style & WS_POPUP) == 0 && (style & WS_CAPTION) == 0) style |= WS_POPUP;
    }
    const int cx = px(tmpl.cx);
    const int cy = py(tmpl.cy);
    // The hook covers this one creation and is removed right after it, so the controls created
    // further down are not tied to pWnd.
    if (pWnd != nullptr) AfxHookWindowCreate(pWnd, "#32770", hWndParent);
    HWND hwnd = CreateWindowEx(exStyle, "#32770", tmpl.caption.c_str(), style, x, y, cx, cy,
                               hWndParent, 0, nullptr, nullptr);
    AfxUnhookWindowCreate();
    if (hwnd == nullptr) {
        // No window exists to take over the font, so it has to be released here.
        if (ownedFont) DeleteObject(font);
        return nullptr;
    }
    if (ownedFont) {
        if (auto* model = afx::detail::Find(hwnd)) model->ownedFont = font;
    }
    SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const afx::DialogItemTemplate& item : tmpl.items) {
        HWND control = CreateWindowEx(
            item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
            px(item.x), py(item.y), px(item.cx), py(item.cy), hwnd,
            static_cast<UINT_PTR>(static_cast<LONG_PTR>(item.id)), nullptr, nullptr);
        // One control that cannot be created gives up the whole dialog, so callers never get a
        // partly built one.
        if (control == nullptr) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (!bChild && (tmpl.style & DS_CENTER) != 0) {
        CWnd temp;
        // Borrows the handle just to use CenterWindow. It is cleared again before `temp` goes out
        // of scope, so the destructor of `temp` does not find a window attached.
        temp.m_hWnd = hwnd;
        temp.CenterWindow();
        temp.m_hWnd = nullptr;
    }
    // Looks for the first child that is visible, enabled and a tab stop. WM_INITDIALOG receives it
    // as the proposed focus.
    HWND firstStop = nullptr;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const DWORD s = afx::detail::StyleOf(child);
        if ((s & WS_TABSTOP) != 0 && (s & WS_VISIBLE) != 0 && (s & WS_DISABLED) == 0) {
            firstStop = child;
            break;
        }
    }
    const LRESULT focus =
        SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), initParam);
    // The handler may have destroyed the dialog, in which case the handle must not be used any
    // further.
    if (!IsWindow(hwnd)) return nullptr;
    // A zero answer means the handler has set the focus itself. An embedded dialog does not take
    // the focus away from its parent.
    if (focus != 0 && firstStop != nullptr && IsWindow(firstStop) && !bChild) SetFocus(firstStop);
    if (bChild || (tmpl.style & WS_VISIBLE) != 0) ShowWindow(hwnd, bChild ? SW_SHOWNA : SW_SHOW);
    return hwnd;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // A control that already has a window is skipped, so repeated UpdateData calls subclass it
    // only once.
    if (pDX == nullptr || pDX->m_pDlgWnd == nullptr || rControl.m_hWnd != nullptr) return;
    HWND hwnd = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (hwnd != nullptr) rControl.SubclassWindow(hwnd);
}

// m_bSaveAndValidate sets the direction: true copies the control's text into `value`, false writes
// `value` to the control. A missing control leaves `value` as it was.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) return;
    HWND hwnd = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (hwnd == nullptr) return;
    if (pDX->m_bSaveAndValidate) {
        value = CString(afx::detail::TextOf(hwnd));
    } else {
        SetWindowText(hwnd, value);
    }
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
    // Numeric templates are looked up by a name such as "#100". Only the low 16 bits count, so
    // 65636 gives "#100" as well.
    m_templateName = "#" + std::to_string(nIDTemplate & 0xFFFF);
    // Points into m_templateName, so it has to be set again whenever that string changes.
    m_lpszTemplateName = m_templateName.c_str();
    m_nIDHelp = nIDTemplate;
}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
    if (lpszTemplateName != nullptr) {
        // A resource number may arrive packed into the pointer itself. It must then be turned into
        // text and not read as a string.
        m_templateName = IS_INTRESOURCE(lpszTemplateName)
                             ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(lpszTemplateName))
                             : std::string(lpszTemplateName);
        m_lpszTemplateName = m_templateName.c_str();
    }
}

CDialog::~CDialog() {
    // Destroys a window that is still open. Derived parts of the object are already gone by now,
    // so virtual calls made from here no longer reach their overrides.
    if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow();
}

namespace {

// Uses the given parent, or else the application's main window, and goes up to its top-level
// window, since that is the one to disable. Returns null if no living window is found.
HWND ModalOwner(CWnd* parent) {
    HWND owner = parent != nullptr ? parent->m_hWnd : nullptr;
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        owner = main != nullptr ? main->m_hWnd : nullptr;
    }
    if (owner != nullptr) owner = GetAncestorTopLevel(owner);
    return owner != nullptr && IsWindow(owner) ? owner : nullptr;
}

}  // namespace

// Runs the dialog while its owner is disabled and returns the value given to EndDialog. Returns -1
// if there is no template, if this object already has a window, or if creation fails.
INT_PTR CDialog::DoModal() {
    const afx::DialogTemplate* tmpl =
        m_pTemplate != nullptr ? m_pTemplate : afx::FindDialogTemplate(nullptr, m_lpszTemplateName);
    if (tmpl == nullptr || m_hWnd != nullptr) return -1;
    HWND owner = ModalOwner(m_pParentWnd);
    // Remembered so that an owner which was disabled beforehand, for example by an outer dialog,
    // is not enabled at the end.
    const bool disableOwner = owner != nullptr && ::IsWindowEnabled(owner);
    if (disableOwner) ::EnableWindow(owner, FALSE);
    m_bModal = TRUE;
    // Set before the window is created, because OnInitDialog may already call EndDialog. The loop
    // is then skipped and the result is still returned.
    m_bContinueModal = TRUE;
    m_nModalResult = -1;
    HWND hwnd = AfxCreateDialogWindow(this, *tmpl, owner, FALSE);
    if (hwnd != nullptr && m_bContinueModal) {
        if (!::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_SHOWNORMAL);
        RunModalLoop();
    }
    m_bModal = FALSE;
    if (m_hWnd != nullptr) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // The owner is enabled before the dialog is destroyed, since a disabled window cannot take
    // over the activation and another application's window might come to the front.
    if (disableOwner && IsWindow(owner)) ::EnableWindow(owner, TRUE);
    // The activation is passed on only if the dialog still has it, so a window the user has
    // switched to is not pushed aside.
    if (owner != nullptr && IsWindow(owner) && m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd) {
        ::SetActiveWindow(owner);
    }
    if (m_hWnd != nullptr) DestroyWindow();
    return hwnd != nullptr ? m_nModalResult : -1;
}

int CDialog::RunModalLoop() {
    ++t_modalDepth;
    MSG msg{};
    // Checks the window on every round as well, because a handler may destroy the dialog without
    // calling EndDialog.
    while (m_bContinueModal && m_hWnd != nullptr && IsWindow(m_hWnd)) {
        const BOOL got = ::GetMessage(&msg, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT ends this loop and is posted again for the loops around it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m_bContinueModal = FALSE;
            break;
        }
        if (got < 0) break;
        // Gives the keyboard handling a chance first; a message it has consumed must not be
        // dispatched again.
        if (!AfxPreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    --t_modalDepth;
    // A close asked for during nested dialogs waits until the outermost loop ends. The flag is
    // cleared first, so the request is posted once.
    if (t_modalDepth == 0 && t_closeDeferred) {
        t_closeDeferred = false;
        if (CWnd* main = AfxGetMainWnd()) ::PostMessage(main->m_hWnd, WM_CLOSE, 0, 0);
    }
    return m_nModalResult;
}

void CDialog::EndModalLoop(int nResult) {
    // Stored even if the loop has already been told to stop, so the last call decides the result.
    m_nModalResult = nResult;
    if (m_bContinueModal) {
        m_bContinueModal = FALSE;
        ::PostMessage(m_hWnd, WM_NULL, 0, 0);  // wakes the loop if it waits
    }
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    const std::string name = "#" + std::to_string(nIDTemplate & 0xFFFF);
    return Create(name.c_str(), pParentWnd);
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
    const afx::DialogTemplate* tmpl = afx::FindDialogTemplate(nullptr, lpszTemplateName);
    if (tmpl == nullptr || m_hWnd != nullptr) return FALSE;
    m_pParentWnd = pParentWnd;
    HWND owner = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    // Modeless: returns at once without disabling the owner. A template with WS_CHILD becomes an
    // embedded dialog.
    return AfxCreateDialogWindow(this, *tmpl, owner, (tmpl->style & WS_CHILD) != 0) != nullptr;
}

// For a modal dialog this stops the loop, and DoModal then destroys the window. A modeless dialog
// is only hidden, so its owner still has to destroy it.
void CDialog::EndDialog(int nResult) {
    if (m_bModal) {
        EndModalLoop(nResult);
    } else if (m_hWnd != nullptr) {
        m_nModalResult = nResult;
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

// The font is reported before OnInitDialog, so an override there can already rely on it. The
// return value goes back to AfxCreateDialogWindow and decides whether the first tab stop gets the
// focus.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    PreInitDialog();
    if (CFont* font = GetFont()) OnSetFont(font);
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    // Fills the controls from the members. An override that skips this base call also skips the
    // DDX_Control attachments made in DoDataExchange.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnSetFont(CFont*) {}

void CDialog::PreInitDialog() {}

void CDialog::DoDataExchange(CDataExchange*) {}

// Builds the exchange object and passes it to the virtual DoDataExchange, where derived dialogs
// list their DDX calls. TRUE moves data from the controls to the members, FALSE the other way.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOKCommand() {
    OnOK();
}

void CDialog::OnCancelCommand() {
    OnCancel();
}

void CDialog::OnOK() {
    // The controls are read into the members before the dialog ends, because DoModal destroys
    // their windows afterwards.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// Moves the focus to the next visible, enabled tab stop after the current one, in child window
// order. With stops A, B and C and the focus on C, nothing follows, so it goes round to A.
void CDialog::NextDlgCtrl() const {
    HWND focus = ::GetFocus();
    HWND first = nullptr;
    // If the focus is outside the dialog there is nothing to search past, and the first usable
    // stop is taken.
    bool passed = focus == nullptr || !::IsChild(m_hWnd, focus);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const DWORD s = afx::detail::StyleOf(child);
        const bool stop = (s & WS_TABSTOP) != 0 && (s & WS_VISIBLE) != 0 && (s & WS_DISABLED) == 0;
        if (stop && first == nullptr) first = child;
        if (child == focus) {
            passed = true;
            continue;
        }
        if (passed && stop) {
            ::SetFocus(child);
            return;
        }
    }
    if (first != nullptr) ::SetFocus(first);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl != nullptr) ::SetFocus(pWndCtrl->m_hWnd);
}

// Handles Enter, Escape and Tab for the dialog and its children before normal dispatch. TRUE means
// the key has been used up.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr || m_hWnd == nullptr) return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    const std::string target = afx::detail::ClassNameOf(pMsg->hwnd);
    const DWORD targetStyle = afx::detail::StyleOf(pMsg->hwnd);
    switch (pMsg->wParam) {
        case VK_RETURN: {
            // A multi-line edit that wants Return gets the key itself, so Enter starts a new line
            // there instead of closing the dialog.
            if (target == WC_EDIT && (targetStyle & ES_WANTRETURN) != 0) return FALSE;
            HWND ok = ::GetDlgItem(m_hWnd, IDOK);
            // A disabled OK button swallows the key, so Enter cannot get past a condition that
            // disabled it. Without such a button the command is still sent, and OnOK can run.
            if (ok != nullptr && !::IsWindowEnabled(ok)) return TRUE;
            SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
            return TRUE;
        }
        case VK_ESCAPE: {
            // The same rule as for Enter: a disabled Cancel button blocks Escape, and a missing
            // one does not.
            HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
            if (cancel != nullptr && !::IsWindowEnabled(cancel)) return TRUE;
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return TRUE;
        }
        case VK_TAB:
            NextDlgCtrl();
            return TRUE;
        default:
            return FALSE;
    }
}
