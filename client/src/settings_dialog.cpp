// The settings dialog: a tab control over four pages.
#include "settings_dialog.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"

namespace {

// Builds a tab control with one child dialog per tab and swaps those pages as the selection moves.
// DoDataExchange attaches the tab control, then creates the pages hidden inside it; OnInitDialog
// sizes them and shows the first. After that the two tab notifications work as a pair, one hiding
// the old page and the next showing the new one. Without a document the tab control stays
// unattached and there are no pages, which the window checks allow for.
struct PageEntry {
    UINT captionId;
    UINT templateId;
};
// The row number is the tab index, so the order here must match the pages array in DoDataExchange.
constexpr PageEntry kPages[CKuvSettingsDialog::kPageCount] = {
    {IDS_PAGE_LOGIN, IDD_PAGE_LOGIN},
    {IDS_PAGE_CALL, IDD_PAGE_CALL},
    {IDS_PAGE_NOTIFICATION, IDD_PAGE_NOTIFICATION},
    {IDS_PAGE_ACTION, IDD_PAGE_ACTION},
};

constexpr COLORREF kCaptionText = 0xFFFFFF;

}  // namespace

BOOL CKuvSettingsPage::PreTranslateMessage(MSG* pMsg) {
    // FALSE leaves the key unclaimed, so the framework goes on to offer it to the page's parent
    // windows.
    if (pMsg != nullptr && pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return FALSE;
    return CDialog::PreTranslateMessage(pMsg);
}

BEGIN_MESSAGE_MAP(CKuvSettingsDialog, CKuvClientDialog)
ON_NOTIFY(TCN_SELCHANGING, IDC_SETTINGS_TAB, OnSelChanging)
ON_NOTIFY(TCN_SELCHANGE, IDC_SETTINGS_TAB, OnSelChange)
ON_WM_ERASEBKGND()
ON_COMMAND(IDCANCEL, OnCancelButton)
END_MESSAGE_MAP()

CKuvSettingsDialog::CKuvSettingsDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_SETTINGS, pDoc, pParentWnd) {}

CDialog* CKuvSettingsDialog::Page(int nIndex) const {
    return nIndex >= 0 && nIndex < kPageCount ? m_pPages[nIndex] : nullptr;
}

void CKuvSettingsDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    // The last test makes the tabs and pages come up once, however often data is exchanged.
    if (pDX->m_bSaveAndValidate || m_pDoc == nullptr || m_tab.m_hWnd != nullptr) return;
    DDX_Control(pDX, IDC_SETTINGS_TAB, m_tab);
    CDialog* const pages[kPageCount] = {&m_pageLogin, &m_pageCall, &m_pageNotification,
                                        &m_pageAction};
    for (int i = 0; i < kPageCount; ++i) {
        CString caption;
        caption.LoadString(kPages[i].captionId);
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPSTR>(caption.GetString());
        m_tab.InsertItem(i, &item);
        // A page comes up hidden; OnInitDialog shows the first.
        if (pages[i]->Create(kPages[i].templateId, &m_tab)) pages[i]->ShowWindow(SW_HIDE);
        // Stored even when Create failed, so a page here may have no window; users of the array
        // test m_hWnd.
        m_pPages[i] = pages[i];
    }
}

BOOL CKuvSettingsDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_SETTINGS);
    SetWindowText(title);
    SetIcon(IDI_SETTINGS);
    if (m_tab.m_hWnd != nullptr) {
        CRect area;
        m_tab.GetWindowRect(&area);
        // Shrinks the control's outer rectangle to the area below the tabs. It is then converted
        // to the tab control's coordinates, because the pages are its children.
        m_tab.AdjustRect(FALSE, &area);
        m_tab.ScreenToClient(&area);
        for (CDialog* page : m_pPages) {
            if (page != nullptr && page->m_hWnd != nullptr) page->MoveWindow(&area, FALSE);
        }
    }
    ShowPage(0);
    return TRUE;
}

void CKuvSettingsDialog::ShowPage(int nIndex) {
    CDialog* page = Page(nIndex);
    if (page != nullptr && page->m_hWnd != nullptr) page->ShowWindow(SW_SHOW);
}

void CKuvSettingsDialog::OnSelChanging(NMHDR*, LRESULT* pResult) {
    // The selection has not moved yet, so this is still the old page; the zero result lets the
    // change go ahead.
    CDialog* page = Page(m_tab.GetCurSel());
    if (page != nullptr && page->m_hWnd != nullptr) page->ShowWindow(SW_HIDE);
    *pResult = 0;
}

void CKuvSettingsDialog::OnSelChange(NMHDR*, LRESULT* pResult) {
    ShowPage(m_tab.GetCurSel());
    *pResult = 0;
}

BOOL CKuvSettingsDialog::OnEraseBkgnd(CDC* pDC) {
    // The default erase comes first, or it would paint over the caption.
    Default();
    const COLORREF oldColour = pDC->SetTextColor(kCaptionText);
    DrawCaption(pDC, GetSysColor(COLOR_ACTIVECAPTION));
    pDC->SetTextColor(oldColour);
    return TRUE;
}

void CKuvSettingsDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CKuvSettingsDialog::OnCancelButton() {
    EndDialog(IDCANCEL);
}
