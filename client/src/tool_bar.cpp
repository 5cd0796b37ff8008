// The tool bar: page buttons side by side, the optional ones square.
#include "tool_bar.h"

#include "client_doc.h"
#include "resource.h"

namespace {
constexpr UINT kToolBarStyle = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr int kAddedHeight = 8;
constexpr int kMargin = 2;
}  // namespace

BEGIN_MESSAGE_MAP(CKuvToolBar, CKuvDialogBar)
END_MESSAGE_MAP()

CKuvToolBar::CKuvToolBar() {
    m_btnAddress.m_nIconId = IDI_ADDRESS;
    m_btnHistory.m_nIconId = IDI_HISTORY;
    m_btnVoice.m_nIconId = IDI_VOICE_PAGE;
    m_btnDial.m_nIconId = IDI_DIAL;
    m_btnMinimize.m_nIconId = IDI_MINIMIZE;
    m_btnExit.m_nIconId = IDI_EXIT;
}

BOOL CKuvToolBar::Create(CWnd* pParentWnd) {
    const BOOL created = CKuvDialogBar::Create(pParentWnd, IDD_TOOLBAR, kToolBarStyle, ID_TOOLBAR);
    // The extra height goes onto the default size only after the base class has created the bar
    // from its template; a failed creation leaves the size alone.
    if (created) {
        SetBarStyle(GetBarStyle() | CBRS_BORDER_BOTTOM);
        m_sizeDefault.cy += kAddedHeight;
    }
    return created;
}

void CKuvToolBar::DoDataExchange(CDataExchange* pDX) {
    CKuvDialogBar::DoDataExchange(pDX);
    DDX_Control(pDX, ID_SWITCH_ADDRESS, m_btnAddress);
    DDX_Control(pDX, ID_SWITCH_HISTORY, m_btnHistory);
    DDX_Control(pDX, ID_SWITCH_VOICE, m_btnVoice);
    DDX_Control(pDX, ID_SWITCH_DIAL, m_btnDial);
    DDX_Control(pDX, ID_MINIMIZE, m_btnMinimize);
    DDX_Control(pDX, ID_APP_EXIT, m_btnExit);
    CKuvClientDoc* doc = Document();
    if (doc == nullptr) return;
    const CKuvColourTable& colours = doc->Colours();
    struct Entry {
        CKuvIconButton& button;
        int background;
    };
    // The numbers pick each button's background colours through Block(); all six share text block
    // 9.
    const Entry entries[] = {{m_btnAddress, 23}, {m_btnHistory, 26},  {m_btnVoice, 29},
                             {m_btnDial, 32},    {m_btnMinimize, 80}, {m_btnExit, 12}};
    for (const Entry& entry : entries) {
        entry.button.SetColours(colours.Block(entry.background), colours.Block(9));
        entry.button.SetFont(&doc->m_fontNormal);
    }
}

void CKuvToolBar::LayoutControls(const CRect& rect) {
    // DoDataExchange attaches m_btnExit last, so a null handle here means the controls may not all
    // exist yet and a layout call must do nothing.
    if (m_btnExit.m_hWnd == nullptr) return;
    const int h = rect.Height();
    m_btnMinimize.ShowWindow(SW_HIDE);
    m_btnExit.ShowWindow(SW_HIDE);
    // The slot starts with no width; place() sets its right edge and then moves it past the
    // button. With rect.left 0 and a height of 26, the first button spans 2 to 67, the second
    // starts at 69 and the next slot at 136.
    CRect slot(rect.left + kMargin, kMargin, rect.left + kMargin, h - kMargin);
    auto place = [&slot](CWnd& button, int width) {
        slot.right = slot.left + width;
        button.MoveWindow(&slot);
        slot.left = slot.right + kMargin;
    };
    place(m_btnAddress, (5 * h) / 2);
    place(m_btnHistory, (5 * h) / 2);
    CKuvClientDoc* doc = Document();
    if (doc == nullptr) return;
    auto placeSquare = [&](CWnd& button, bool shown) {
        // A hidden button does not move the slot, so the dial button takes the voice button's
        // place when only it is shown.
        if (!shown) {
            button.ShowWindow(SW_HIDE);
            return;
        }
        place(button, h);
        button.ShowWindow(SW_SHOWNA);
    };
    placeSquare(m_btnVoice, doc->m_bVoicePage != 0);
    placeSquare(m_btnDial, doc->m_nUseDial != 0);
}
