// The exit and log-off confirmations: a question over No and Yes.
#include "confirm_dialog.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"

namespace {

// Asks a question over No and Yes in a modal dialog whose template, title, question and Yes button
// come from a Kind. The log-off dialog passes its own Kind and adds a message-map entry for its
// Yes button; everything else is inherited. Either answer calls the document's EndOperation before
// the dialog closes.
constexpr int kGridWidth = 38;
constexpr int kGridHeight = 21;
constexpr int kBackgroundEntry = 0;
constexpr int kCaptionEntry = 83;
constexpr int kNoColours = 20;
constexpr int kYesColours = 17;
constexpr int kTextColours = 9;

// Soft keys that answer.
constexpr UINT kSoftYes = 32930;
constexpr UINT kSoftNo1 = 32924;
constexpr UINT kSoftNo2 = 32928;

}  // namespace

BEGIN_MESSAGE_MAP(CKuvExitDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_EXIT_YES, OnYes)
ON_COMMAND(kSoftYes, OnYes)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnNo)
ON_COMMAND(kSoftNo1, OnNo)
ON_COMMAND(kSoftNo2, OnNo)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvExitDialog::CKuvExitDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvExitDialog(Kind{IDD_CONFIRM_EXIT, IDS_TITLE_CONFIRM_EXIT, IDS_ASK_EXIT, IDC_EXIT_YES},
                     pDoc, pParentWnd) {}

// The whole Kind is kept because yesId and titleId are needed only later, once the window exists.
CKuvExitDialog::CKuvExitDialog(const Kind& kind, CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(kind.templateId, pDoc, pParentWnd), m_kind(kind) {
    m_strQuestion.LoadString(kind.questionId);
    m_btnNo.m_bTextBesideIconOff = TRUE;
    m_btnYes.m_bTextBesideIconOff = TRUE;
}

void CKuvExitDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BUTTON_CLOSE, m_btnNo);
    DDX_Control(pDX, m_kind.yesId, m_btnYes);
    // Without a document there is no colour table, so the buttons stay attached but get neither
    // colours nor font here.
    if (m_pDoc == nullptr) return;
    const CKuvColourTable& colours = m_pDoc->Colours();
    m_btnNo.SetColours(colours.Block(kNoColours), colours.Block(kTextColours));
    m_btnYes.SetColours(colours.Block(kYesColours), colours.Block(kTextColours));
    m_btnNo.SetFont(DialogFont());
    m_btnYes.SetFont(DialogFont());
}

BOOL CKuvExitDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(m_kind.titleId);
    SetWindowText(title);
    SetIcon(IDI_CONFIRM);
    SetGridSize(kGridWidth, kGridHeight);
    return TRUE;
}

void CKuvExitDialog::LayoutControls(const CRect&) {
    // These are grid units: 10 + 18 = 28 on the 38-wide grid leaves 10 columns on each side, so
    // both buttons are centred.
    MoveControl(&m_btnNo, 10, 8, 18, 5);
    MoveControl(&m_btnYes, 10, 14, 18, 5);
}

BOOL CKuvExitDialog::OnEraseBkgnd(CDC* pDC) {
    // Default handling comes first so that the fill, caption and question are painted over it.
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[kBackgroundEntry]);
        DrawCaption(pDC, m_pDoc->Colours()[kCaptionEntry]);
    }
    DrawGridText(pDC, m_strQuestion, 2, 2, 36, 4, DT_CENTER | DT_VCENTER | DT_SINGLELINE, FALSE);
    return TRUE;
}

void CKuvExitDialog::OnYes() {
    // The result is ignored, so the dialog closes even when the controller refuses.
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
    EndDialog(IDOK);
}

void CKuvExitDialog::OnNo() {
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
    EndDialog(IDCANCEL);
}

BEGIN_MESSAGE_MAP(CKuvLogoffDialog, CKuvExitDialog)
ON_BN_CLICKED(IDC_LOGOFF_YES, OnYes)
END_MESSAGE_MAP()

CKuvLogoffDialog::CKuvLogoffDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvExitDialog(
          Kind{IDD_CONFIRM_LOGOFF, IDS_TITLE_CONFIRM_LOGOFF, IDS_ASK_LOGOFF, IDC_LOGOFF_YES}, pDoc,
          pParentWnd) {}
