// The frame's bars: creation without borders, layout on every size and update.
#include "dialog_bar.h"

#include "afx/wndmacros.h"
#include "client_doc.h"

namespace {
// Creates a borderless bar of fixed height and places its controls again on initialisation and on
// each non-empty resize. WM_INITDIALOG and WM_INITIALUPDATE share one handler, which runs data
// exchange, font, OnInitBar and LayoutControls in that order; derived bars fill in the empty
// virtual methods.
constexpr UINT kAddedBarStyle = CBRS_SIZE_DYNAMIC | CBRS_HIDE_INPLACE | CBRS_TOOLTIPS | CBRS_FLYBY;
constexpr int kBarHeight = 18;
}  // namespace

BEGIN_MESSAGE_MAP(CKuvDialogBar, CDialogBar)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_INITDIALOG, OnInitDialog)
ON_MESSAGE(WM_INITIALUPDATE, OnInitDialog)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

BOOL CKuvDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    const BOOL created =
        CDialogBar::Create(pParentWnd, nIDTemplate & 0xFFFF, nStyle | kAddedBarStyle, nID);
    if (created) {
        // CDialogBar::Create works out m_sizeDefault from the template, so the fixed height must
        // be stored after it; the width stays as created.
        m_sizeDefault.cy = kBarHeight;
        SetBarStyle(GetBarStyle() & ~static_cast<DWORD>(CBRS_BORDER_ANY));
    }
    return created;
}

void CKuvDialogBar::OnInitBar() {}

void CKuvDialogBar::LayoutControls(const CRect&) {}

void CKuvDialogBar::DoDataExchange(CDataExchange*) {}

CKuvClientDoc* CKuvDialogBar::Document() const {
    CFrameWnd* frame = GetParentFrame();
    // A document of another class gives nullptr, just as no document does.
    return frame != nullptr ? dynamic_cast<CKuvClientDoc*>(frame->GetActiveDocument()) : nullptr;
}

void CKuvDialogBar::OnSize(UINT nType, int cx, int cy) {
    CDialogBar::OnSize(nType, cx, cy);
    // A zero size, as when the frame is minimised, is skipped so that the controls keep their last
    // places.
    if (cx != 0 && cy != 0) LayoutControls(CRect(0, 0, cx, cy));
}

BOOL CKuvDialogBar::OnEraseBkgnd(CDC*) {
    Default();
    return TRUE;
}

void CKuvDialogBar::OnPaint() {
    Default();
}

LRESULT CKuvDialogBar::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    HandleInitDialog(wParam, lParam);
    // FALSE means loading, not saving; the controls are attached before the hook and the layout,
    // whose overrides may use them.
    CDataExchange dx(this, FALSE);
    DoDataExchange(&dx);
    if (CKuvClientDoc* doc = Document())
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(doc->m_fontNormal.GetSafeHandle()), 0);
    OnInitBar();
    CRect client;
    GetClientRect(&client);
    LayoutControls(client);
    return 0;
}

LRESULT CKuvDialogBar::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    return 0;
}
