// The status bar: toggles at the left, then the presence list and the status
// text sharing what is left.
#include "status_bar.h"

#include <initializer_list>

#include "client_doc.h"
#include "resource.h"

namespace {
// Sets up the bar's controls and divides its width among them. Create makes the bar from its
// template and raises its default height, and DoDataExchange attaches the controls and gives the
// buttons their colours. LayoutControls then works from left to right, each part starting where
// the one before it ended, with the document's settings deciding which parts take room.
constexpr UINT kStatusBarStyle = CBRS_GRIPPER | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr int kAddedHeight = 8;
constexpr int kPresenceListHeight = 240;  // with its drop-down list
}  // namespace

BEGIN_MESSAGE_MAP(CKuvStatusBar, CKuvDialogBar)
END_MESSAGE_MAP()

CKuvStatusBar::CKuvStatusBar() {
    m_btnManner.m_nIconId = IDI_MANNER;
    m_btnReject.m_nIconId = IDI_AUTOREJECT;
}

BOOL CKuvStatusBar::Create(CWnd* pParentWnd) {
    const BOOL created =
        CKuvDialogBar::Create(pParentWnd, IDD_STATUSBAR, kStatusBarStyle, ID_KUVSTATUSBAR);
    if (created) {
        SetBarStyle(GetBarStyle() | CBRS_BORDER_TOP);
        // Added after the base Create has succeeded, on top of the height it set.
        m_sizeDefault.cy += kAddedHeight;
    }
    return created;
}

void CKuvStatusBar::DoDataExchange(CDataExchange* pDX) {
    CKuvDialogBar::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_STATUS_TEXT, m_stcStatus);
    DDX_Control(pDX, ID_PRESENCE, m_cmbPresence);
    DDX_Control(pDX, IDC_STATUS_ICON_1, m_stcIcon1);
    DDX_Control(pDX, IDC_STATUS_ICON_2, m_stcIcon2);
    DDX_Control(pDX, IDC_RETURN, m_btnReturn);
    DDX_Control(pDX, ID_MANNER, m_btnManner);
    DDX_Control(pDX, ID_MODE_AUTOREJECT, m_btnReject);
    CKuvClientDoc* doc = Document();
    // The controls are attached by now; without a document only their colours and font are left
    // out.
    if (doc == nullptr) return;
    const CKuvColourTable& colours = doc->Colours();
    for (CKuvIconButton* button :
         std::initializer_list<CKuvIconButton*>{&m_btnReturn, &m_btnManner, &m_btnReject})
        button->SetColours(colours.Block(12), colours.Block(9));
    m_btnReturn.SetFont(&doc->m_fontNormal);
}

void CKuvStatusBar::LayoutControls(const CRect& rect) {
    // Nothing can be placed before DoDataExchange has attached the controls; this icon stands for
    // them all.
    if (m_stcIcon1.m_hWnd == nullptr) return;
    const int h = rect.Height();
    CKuvClientDoc* doc = Document();
    if (doc != nullptr) {
        const auto font = reinterpret_cast<WPARAM>(doc->m_fontNormal.GetSafeHandle());
        m_stcStatus.SendMessage(WM_SETFONT, font, 0);
        m_cmbPresence.SendMessage(WM_SETFONT, font, 0);
    }

    // With a height of 26 the first toggle spans 2 to 24 across and 4 to 26 down. The next slot
    // starts 24 further on, at 26.
    CRect toggle(0, 0, h, h);
    toggle.left += 2;
    toggle.right -= 2;
    toggle.top += 4;
    const int w = h - 4;
    // The Return button covers both toggle slots: 2 to 48 at a height of 26.
    const CRect back(toggle.left, toggle.top, toggle.right + w + 2, toggle.bottom);
    if (doc != nullptr) {
        auto placeToggle = [&toggle, w](CWnd& button, bool shown) {
            // A hidden toggle does not advance the slot, so the next one moves into its place.
            if (!shown) {
                button.ShowWindow(SW_HIDE);
                return;
            }
            button.MoveWindow(&toggle);
            toggle.OffsetRect(w + 2, 0);
        };
        placeToggle(m_btnManner, doc->m_nUseMannerMode != 0);
        placeToggle(m_btnReject, doc->m_nUseBlockMode != 0);
    }
    m_btnReturn.MoveWindow(&back);
    // The rest starts after the Return button when that is showing, otherwise after the last
    // toggle placed.
    const int x0 = m_btnReturn.IsWindowVisible() ? back.right + 2 : toggle.left;

    m_stcIcon1.ShowWindow(SW_HIDE);
    m_stcIcon2.ShowWindow(SW_HIDE);

    const bool presence = doc != nullptr && doc->m_nUsePresence != 0;
    // With presence the remaining width is halved; from 50 to 450, the list gets 50 to 250 and the
    // text 252 to 450. A document without presence gives the text all of it.
    const int divisor = doc != nullptr && !presence ? 1 : 2;
    const int x1 = x0 + (rect.right - x0) / divisor;
    CRect text(x0, toggle.top, x1, rect.bottom);
    if (presence) {
        m_cmbPresence.ShowWindow(SW_SHOWNA);
        // A combo box's height includes its drop-down part, hence far more than the bar's own
        // height.
        m_cmbPresence.MoveWindow(x0, toggle.top - 1, x1 - x0,
                                 kPresenceListHeight - (toggle.top - 1));
        text.left = x1 + 2;
        text.right = rect.right;
    } else {
        m_cmbPresence.ShowWindow(SW_HIDE);
    }
    m_stcStatus.MoveWindow(&text);
}

void CKuvStatusBar::UpdateStatus() {
    CWnd* target = AfxGetMainWnd();
    if (target == nullptr || m_stcStatus.m_hWnd == nullptr) return;
    CCmdUI state;
    state.m_nID = IDC_STATUS_TEXT;
    // The handler's text and enabled state go to this window.
    state.m_pOther = &m_stcStatus;
    state.DoUpdate(target, TRUE);
}
