// The DTMF key pad.
#include "dtmf_dialog.h"

#include <cstring>

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"
#include "win/sync.h"

namespace {

// Runs the key pad, where a mouse click and a typed character end in the same place: OnKey, which
// sends the key's number through the document and returns the focus to the digits field. One table
// drives the pad: a button's position in it equals its id minus IDC_DTMF_1, and the entry gives
// label, number and grid place. Typed text is matched against the labels, flashes the button and
// then goes through OnKey as if clicked.
constexpr int kKeyColours = 12;
constexpr int kCloseColours = 20;
constexpr int kTextColours = 9;
constexpr UINT kSoftCancel = 32924;
constexpr UINT kSoftClose = 32928;

// The label is what typed text is compared with, and the number is what SendDtmf receives. The
// number is not the table position: "0" is at position 10 but has number 0.
struct Key {
    const char* label;
    int number;
    int x, y;
};

// In the order of the ids 1035 to 1046.
constexpr Key kKeyTable[CKuvDtmfDialog::kKeys] = {
    {"1", 1, 1, 1},   {"2", 2, 14, 1},  {"3", 3, 27, 1},  {"4", 4, 1, 8},
    {"5", 5, 14, 8},  {"6", 6, 27, 8},  {"7", 7, 1, 15},  {"8", 8, 14, 15},
    {"9", 9, 27, 15}, {"*", 10, 1, 22}, {"0", 0, 14, 22}, {"#", 11, 27, 22},
};

}  // namespace

BEGIN_MESSAGE_MAP(CKuvDtmfDialog, CKuvClientDialog)
ON_COMMAND_RANGE(IDC_DTMF_1, IDC_DTMF_HASH, OnKey)
ON_EN_CHANGE(IDC_DTMF_DIGITS, OnDigitsChanged)
ON_BN_CLICKED(IDC_DTMF_CLOSE, OnClose)
ON_COMMAND(kSoftCancel, OnClose)
ON_COMMAND(kSoftClose, OnClose)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvDtmfDialog::CKuvDtmfDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_DTMF, pDoc, pParentWnd) {
    m_btnClose.m_bTextBesideIconOff = TRUE;
}

int CKuvDtmfDialog::KeyNumber(UINT nID) {
    // Guards the table index below. Since 0 is a real key, "no key" has to be -1.
    if (nID < IDC_DTMF_1 || nID > IDC_DTMF_HASH) return -1;
    return kKeyTable[nID - IDC_DTMF_1].number;
}

void CKuvDtmfDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    for (int i = 0; i < kKeys; ++i) DDX_Control(pDX, IDC_DTMF_1 + i, m_keys[i]);
    DDX_Control(pDX, IDC_DTMF_CLOSE, m_btnClose);
    DDX_Control(pDX, IDC_DTMF_DIGITS, m_digits);
    // The colours and fonts are set only on the way to the controls, after DDX_Control has
    // attached them.
    if (m_pDoc == nullptr || pDX->m_bSaveAndValidate) return;
    const CKuvColourTable& colours = m_pDoc->Colours();
    for (CKuvIconButton& key : m_keys) {
        key.SetColours(colours.Block(kKeyColours), colours.Block(kTextColours));
        key.SetFont(DialogFont());
    }
    m_btnClose.SetColours(colours.Block(kCloseColours), colours.Block(kTextColours));
    m_btnClose.SetFont(DialogFont());
}

BOOL CKuvDtmfDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_DTMF);
    SetWindowText(title);
    SetIcon(IDI_DIAL);
    SetGridSize(40, 36);
    m_digits.SetFocus();
    // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the
    // first control.
    return FALSE;
}

void CKuvDtmfDialog::LayoutControls(const CRect&) {
    // Keys are 12 by 6 units and placed 13 and 7 apart, which leaves a gap of 1. The last column
    // ends at 27 + 12 = 39 within the 40 units of the grid.
    for (int i = 0; i < kKeys; ++i) MoveControl(&m_keys[i], kKeyTable[i].x, kKeyTable[i].y, 12, 6);
    MoveControl(&m_btnClose, 1, 30, 38, 5);
}

BOOL CKuvDtmfDialog::OnEraseBkgnd(CDC* pDC) {
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[0]);
        DrawCaption(pDC, m_pDoc->Colours()[85]);
    }
    // Reports the background as painted.
    return TRUE;
}

void CKuvDtmfDialog::OnKey(UINT nID) {
    const int key = KeyNumber(nID);
    if (key < 0) return;
    if (m_pDoc != nullptr) m_pDoc->SendDtmf(key);
    // A click moves the focus to the button; without this the next typed digit would not reach the
    // field.
    m_digits.SetFocus();
}

void CKuvDtmfDialog::OnDigitsChanged() {
    CString text;
    m_digits.GetWindowText(text);
    // Clearing the field below raises the change notification again, and that nested call ends
    // here.
    if (text.IsEmpty()) return;
    m_digits.SetWindowText("");
    for (int i = 0; i < kKeys; ++i) {
        // Compares the whole text: "5" matches position 4 and becomes id 1039, while "12" matches
        // no label.
        if (std::strcmp(text, kKeyTable[i].label) == 0) {
            FlashKey(m_keys[i]);
            OnKey(IDC_DTMF_1 + i);
            return;
        }
    }
}

void CKuvDtmfDialog::FlashKey(CKuvIconButton& key) {
    key.SetCheck(1);
    // Paints at once, because a paint message would wait until after the Sleep, which blocks this
    // thread.
    key.UpdateWindow();
    Sleep(100);
    key.SetCheck(0);
    key.UpdateWindow();
}

void CKuvDtmfDialog::OnClose() {
    EndDialog(IDCANCEL);
}
