// The in-call volume dialog.
#include "volume_dialog.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"
#include "sound/mmsystem.h"

namespace {

constexpr int kCloseColours = 20;
constexpr int kTextColours = 9;
constexpr int kSteps = 10;
constexpr UINT kSoftCancel = 32924;
constexpr UINT kSoftClose = 32928;
constexpr UINT kSoftUp = 32932;
constexpr UINT kSoftDown = 32933;

// The wave-out functions accept a device id in place of a handle; the id is widened through
// UINT_PTR before the pointer cast.
HWAVEOUT WaveMapper() {
    return reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(WAVE_MAPPER));
}

}  // namespace

BEGIN_MESSAGE_MAP(CKuvVolumeDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnClose)
ON_COMMAND(kSoftCancel, OnClose)
ON_COMMAND(kSoftClose, OnClose)
ON_COMMAND(kSoftUp, VolumeUp)
ON_COMMAND(kSoftDown, VolumeDown)
ON_WM_HSCROLL()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvVolumeDialog::CKuvVolumeDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_VOLUME, pDoc, pParentWnd) {
    m_btnClose.m_bTextBesideIconOff = TRUE;
}

int CKuvVolumeDialog::GetVolumeStep() {
    // Stays 0 when the call fails, which gives step 0. The division rounds down: a left channel of
    // 32768 gives 327680 / 65535, step 5.
    DWORD volume = 0;
    waveOutGetVolume(WaveMapper(), &volume);
    return static_cast<int>(LOWORD(volume) * kSteps / 65535);
}

void CKuvVolumeDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VOLUME_SLIDER, m_slider);
    DDX_Control(pDX, IDC_BUTTON_CLOSE, m_btnClose);
    // Colours and font are set only in the pass that loads the controls, not when the dialog
    // saves.
    if (m_pDoc == nullptr || pDX->m_bSaveAndValidate) return;
    const CKuvColourTable& colours = m_pDoc->Colours();
    m_btnClose.SetColours(colours.Block(kCloseColours), colours.Block(kTextColours));
    m_btnClose.SetFont(DialogFont());
}

BOOL CKuvVolumeDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_VOLUME);
    SetWindowText(title);
    SetIcon(IDI_VOLUME);
    SetGridSize(29, 15);
    // The range comes first, because the trackbar limits a new position to it.
    m_slider.SetRange(0, kSteps, TRUE);
    m_slider.SetPos(GetVolumeStep());
    return TRUE;
}

void CKuvVolumeDialog::OnOK() {
    EndDialog(IDCANCEL);
}

BOOL CKuvVolumeDialog::PreTranslateMessage(MSG* pMsg) {
    // Caught before the focused control sees them, so an arrow key moves one step and sets the
    // volume wherever the focus is; TRUE stops further handling.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RIGHT || pMsg->wParam == VK_LEFT)) {
        if (pMsg->wParam == VK_RIGHT) {
            VolumeUp();
        } else {
            VolumeDown();
        }
        return TRUE;
    }
    return CKuvClientDialog::PreTranslateMessage(pMsg);
}

void CKuvVolumeDialog::ApplyVolume() {
    // Multiplied before dividing to keep precision: position 5 gives 327675 / 10 = 32767, put in
    // both the low (left) and the high (right) word.
    const DWORD v = static_cast<DWORD>(m_slider.GetPos()) * 65535 / kSteps;
    waveOutSetVolume(WaveMapper(), MAKELONG(v, v));
}

void CKuvVolumeDialog::VolumeUp() {
    // The trackbar keeps the position within 0 to 10, and ApplyVolume reads it back, so a step
    // past the end leaves the volume at its limit.
    m_slider.SetPos(m_slider.GetPos() + 1);
    ApplyVolume();
}

void CKuvVolumeDialog::VolumeDown() {
    m_slider.SetPos(m_slider.GetPos() - 1);
    ApplyVolume();
}

void CKuvVolumeDialog::OnClose() {
    EndDialog(IDCANCEL);
}

void CKuvVolumeDialog::OnHScroll(UINT, UINT, CScrollBar*) {
    // The scroll arguments are not needed: the trackbar already holds its new position.
    ApplyVolume();
}

void CKuvVolumeDialog::LayoutControls(const CRect&) {
    MoveControl(&m_slider, 5, 4, 19, 4);
    MoveControl(&m_btnClose, 5, 9, 19, 5);
}

BOOL CKuvVolumeDialog::OnEraseBkgnd(CDC* pDC) {
    Default();
    if (m_pDoc != nullptr) DrawCaption(pDC, m_pDoc->Colours()[83]);
    return TRUE;
}

void CKuvVolumeDialog::OnPaint() {
    CPaintDC dc(this);
    const int c = GetCentreColumn(m_hWnd, 19);
    // The fields x, y, w and h are in grid units, while cx is the icon's width in pixels.
    struct Mark {
        UINT icon;
        int x, y, w, h;
        int cx;
        UINT flags;
    };
    const Mark marks[] = {
        {IDI_BANNER_1, c - 4, 1, 3, 3, 16, DI_IMAGE},
        {IDI_BANNER_2, c + 20, 1, 3, 3, 16, DI_IMAGE},
        {IDI_BANNER_3, c - 4, 4, 3, 3, 16, DI_IMAGE},
        {IDI_BANNER_4, c + 20, 4, 3, 3, 16, DI_IMAGE},
        {IDI_BANNER_WIDE, c, 1, 18, 3, 91, DI_NORMAL},
    };
    for (const Mark& mark : marks) {
        auto icon =
            reinterpret_cast<HICON>(LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(mark.icon),
                                              IMAGE_ICON, mark.cx, 16, LR_DEFAULTCOLOR));
        if (icon == nullptr) continue;
        CRect cell;
        GetGridRect(cell, mark.x, mark.y, mark.w, mark.h);
        DrawIconEx(dc.GetSafeHdc(), cell.left, cell.top, icon, mark.cx, 16, 0, nullptr, mark.flags);
        // Loaded without LR_SHARED, so each icon belongs to this method and is destroyed after
        // drawing.
        DestroyIcon(icon);
    }
}
