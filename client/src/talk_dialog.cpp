// The in-call dialog.
#include "talk_dialog.h"

#include <vector>

#include "afx/wndmacros.h"
#include "call_dialogs.h"
#include "client_app.h"
#include "client_doc.h"
#include "dtmf_dialog.h"
#include "registry_user.h"
#include "resource.h"
#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_notify.h"
#include "sound/mmsystem.h"
#include "state-controller/kuv_ui_notify.h"
#include "ui-base/messages.h"
#include "volume_dialog.h"
#include "win/registry.h"

namespace {

// Runs the screen of a call: it maps each call state to a set of enabled buttons and swaps the
// wave-out volume for the length of the call. SetPeer stores the peer and state before the modal
// loop starts, and OnInitDialog applies them. Later changes come through OnStateChanged and
// UpdateFromCall to UpdateState, which sets buttons, focus and hold sound and passes the state to
// the document. Button handlers ask the document to act and close the dialog if it refuses.
// Closing goes through EndTalk, so that the earlier volume comes back.
constexpr int kGridWidth = 41;
constexpr int kGridHeight = 31;
constexpr int kTextColours = 9;
constexpr UINT kLineFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
// A tenth of the full range, rounded down: ten steps make 65530.
constexpr DWORD kVolumeStep = 6553;
constexpr DWORD kVolumeFull = 65535;

// Command ids that share the button handlers. Volume up and down have no button of their own.
constexpr UINT kSoftCancel = 32924;
constexpr UINT kSoftClose = 32928;
constexpr UINT kSoftHold = 32929;
constexpr UINT kSoftForward = 32930;
constexpr UINT kSoftVolume = 32931;
constexpr UINT kSoftVolumeUp = 32932;
constexpr UINT kSoftVolumeDown = 32933;

const char* VolumeValueName(BOOL bCallVolume) {
    return bCallVolume ? "volume" : "oldvolume";
}

DWORD WaveOutVolume() {
    // Stays 0 if the query fails. The low word is the left channel and the high word the right.
    DWORD volume = 0;
    waveOutGetVolume(reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(WAVE_MAPPER)), &volume);
    return volume;
}

void SetWaveOutVolume(DWORD volume) {
    waveOutSetVolume(reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(WAVE_MAPPER)), volume);
}

DWORD StepChannel(DWORD channel, BOOL bUp) {
    // Testing before adding keeps the sum within 16 bits: 50000 becomes 56553, while 60000 is past
    // 58982 and becomes 65535.
    if (bUp) return channel >= kVolumeFull - kVolumeStep ? kVolumeFull : channel + kVolumeStep;
    return channel < kVolumeStep + 1 ? kVolumeStep : channel - kVolumeStep;
}

// The enabled state of each button, in the order Hold, Forward, DTMF, Volume,
// Disconnect, and the Hold button's pushed look.
struct Buttons {
    bool hold, forward, dtmf, volume, disconnect, pushed;
};

}  // namespace

// Two control ids do a different job here from what they say: IDC_BUTTON_REJECT is the Volume
// button and IDC_BUTTON_ANSWER the DTMF button.
BEGIN_MESSAGE_MAP(CKuvTalkDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_BUTTON_DISCONNECT, OnDisconnect)
ON_COMMAND(kSoftCancel, OnDisconnect)
ON_COMMAND(kSoftClose, OnDisconnect)
ON_BN_CLICKED(IDC_BUTTON_HOLD, OnHold)
ON_COMMAND(kSoftHold, OnHold)
ON_BN_CLICKED(IDC_BUTTON_FORWARD, OnForward)
ON_COMMAND(kSoftForward, OnForward)
ON_BN_CLICKED(IDC_BUTTON_REJECT, OnVolume)
ON_COMMAND(kSoftVolume, OnVolume)
ON_BN_CLICKED(IDC_BUTTON_ANSWER, OnDtmf)
ON_COMMAND(kSoftVolumeUp, OnVolumeUp)
ON_COMMAND(kSoftVolumeDown, OnVolumeDown)
ON_COMMAND(ID_CLICK, OnClick)
ON_COMMAND(ID_DBLCLICK, OnDblClick)
ON_NOTIFY_EX(KUVUI_CODE_STATE_CHANGED, IDC_SIP_CONTROL, OnStateChanged)
ON_REGISTERED_MESSAGE(WM_KUV_DLGCLOSE, OnDlgClose)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvTalkDialog::CKuvTalkDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_TALK, pDoc, pParentWnd), m_startTime(COleDateTime::GetCurrentTime()) {
    CString format;
    format.LoadString(IDS_CONNECTED_TIME);
    // Shows zero time until the first timer tick fills in the real one.
    m_strStatus.Format(format, 0, 0);
    // Disconnect takes the focus until a hold state records another button.
    m_pFocusButton = &m_btnDisconnect;
    m_btnDtmf.m_nIconId = IDI_DIAL;
    m_btnHold.m_nIconId = IDI_HOLD;
    m_btnForward.m_nIconId = IDI_FORWARD;
    m_btnVolume.m_nIconId = IDI_VOLUME;
    m_btnDisconnect.m_nIconId = IDI_DISCONNECT;
    for (CKuvIconButton* button :
         {static_cast<CKuvIconButton*>(&m_btnDtmf), static_cast<CKuvIconButton*>(&m_btnHold),
          &m_btnForward, static_cast<CKuvIconButton*>(&m_btnVolume), &m_btnDisconnect}) {
        button->m_bTextBesideIconOff = TRUE;
    }
}

INT_PTR CKuvTalkDialog::SetPeer(LPCTSTR uri, LPCTSTR name, int state) {
    if (uri == nullptr || *uri == '\0') return IDCANCEL;
    // Everything is stored before DoModal, because OnInitDialog already reads the state and the
    // first paint needs the name.
    m_strUri = uri;
    m_strName = name != nullptr ? name : "";
    m_nState = state;
    return DoModal();
}

void CKuvTalkDialog::RestoreVolume(BOOL bCallVolume) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD volume = 0;
    DWORD type = 0;
    DWORD size = sizeof volume;
    // Only a DWORD of the right size is applied; a missing or different value leaves the current
    // volume alone.
    if (RegQueryValueEx(key, VolumeValueName(bCallVolume), nullptr, &type,
                        reinterpret_cast<BYTE*>(&volume), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof volume) {
        SetWaveOutVolume(volume);
    }
    RegCloseKey(key);
}

void CKuvTalkDialog::SaveVolume(BOOL bCallVolume) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    // Both channels are stored together in the one DWORD.
    const DWORD volume = WaveOutVolume();
    RegSetValueEx(key, VolumeValueName(bCallVolume), 0, REG_DWORD,
                  reinterpret_cast<const BYTE*>(&volume), sizeof volume);
    RegCloseKey(key);
}

void CKuvTalkDialog::StepVolume(BOOL bUp) {
    const DWORD volume = WaveOutVolume();
    // The channels are stepped apart, so that a carry from the left one cannot spill into the
    // right.
    const DWORD left = StepChannel(LOWORD(volume), bUp);
    const DWORD right = StepChannel(HIWORD(volume), bUp);
    SetWaveOutVolume(MAKELONG(left, right));
}

void CKuvTalkDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BUTTON_ANSWER, m_btnDtmf);
    DDX_Control(pDX, IDC_BUTTON_HOLD, m_btnHold);
    DDX_Control(pDX, IDC_BUTTON_FORWARD, m_btnForward);
    DDX_Control(pDX, IDC_BUTTON_REJECT, m_btnVolume);
    DDX_Control(pDX, IDC_BUTTON_DISCONNECT, m_btnDisconnect);
    // The buttons are attached in either direction, but colours and fonts are set only when
    // loading, and only with a document to supply them.
    if (m_pDoc == nullptr || pDX->m_bSaveAndValidate) return;
    const CKuvColourTable& colours = m_pDoc->Colours();
    struct Colouring {
        CKuvIconButton* button;
        int background;
    };
    for (const Colouring& c :
         {Colouring{&m_btnDtmf, 74}, Colouring{&m_btnHold, 68}, Colouring{&m_btnForward, 71},
          Colouring{&m_btnVolume, 77}, Colouring{&m_btnDisconnect, 47}}) {
        c.button->SetColours(colours.Block(c.background), colours.Block(kTextColours));
        c.button->SetFont(DialogFont());
    }
}

BOOL CKuvTalkDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    // The order matters: the present volume must be saved as the old one before the call's volume
    // replaces it.
    SaveVolume(FALSE);
    RestoreVolume(TRUE);
    CString title;
    title.LoadString(IDS_TITLE_TALK);
    SetWindowText(title);
    SetIcon(IDI_ANSWER);
    SetGridSize(kGridWidth, kGridHeight);
    // Null URI and name keep the peer that SetPeer stored. The buttons must be attached by now, as
    // this enables and checks them.
    UpdateState(nullptr, nullptr, m_nState);
    SetTimer(kTimerId, 1000, nullptr);
    // Hiding the button also turns off its command id, since OnForward ignores a hidden button.
    if (m_pDoc != nullptr && m_pDoc->m_nHideTransBtn == 1) m_btnForward.ShowWindow(SW_HIDE);
    return TRUE;
}

void CKuvTalkDialog::LayoutControls(const CRect&) {
    // Grid units, as left, top, width and height. Disconnect takes the full width of 37 from
    // column 2, and the others form two columns of 18 with one unit between them.
    MoveControl(&m_btnDisconnect, 2, 9, 37, 8);
    MoveControl(&m_btnHold, 2, 18, 18, 5);
    MoveControl(&m_btnForward, 2, 24, 18, 5);
    MoveControl(&m_btnVolume, 21, 18, 18, 5);
    MoveControl(&m_btnDtmf, 21, 24, 18, 5);
    // OnDtmf tests visibility, so this disables the command as well. The handle is checked because
    // layout may come before the button is attached.
    if (m_pDoc != nullptr && m_pDoc->m_nUseDtmf == 0 && m_btnDtmf.GetSafeHwnd() != nullptr)
        m_btnDtmf.ShowWindow(SW_HIDE);
}

BOOL CKuvTalkDialog::OnEraseBkgnd(CDC* pDC) {
    // The default erase runs first, then the background, the caption and the two text lines, each
    // over what is already there.
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[4]);
        DrawCaption(pDC, m_pDoc->Colours()[85]);
    }
    DrawGridText(pDC, KuvShownPeerName(m_pDoc, m_strName), 2, 1, 37, 4, kLineFormat, TRUE);
    DrawGridText(pDC, m_strStatus, 2, 4, 37, 4, kLineFormat, FALSE);
    return TRUE;
}

void CKuvTalkDialog::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerId) return;
    // Taken from the clock and not by counting ticks, so late or lost timer messages do not make
    // the time drift. Hold does not reset it.
    const COleDateTimeSpan elapsed = COleDateTime::GetCurrentTime() - m_startTime;
    CString format;
    format.LoadString(IDS_CONNECTED_TIME);
    m_strStatus.Format(format, static_cast<int>(elapsed.GetMinutes()),
                       static_cast<int>(elapsed.GetSeconds()));
    // Only the status line is redrawn; the rectangle must match the one OnEraseBkgnd draws the
    // status in.
    InvalidateGrid(2, 4, 37, 4);
}

BOOL CKuvTalkDialog::OnStateChanged(UINT, NMHDR* pHeader, LRESULT*) {
    auto* record = KuvNotifyFromHeader<KUVUI_StateChanged>(pHeader);
    const int state = record->m_nStateId;
    // FALSE leaves the notification unclaimed for other handlers. States 6 and 11, which
    // UpdateState also knows, are not taken from here.
    if (state != 2 && state != 5 && state != 7 && state != 8) return FALSE;
    UpdateFromCall(record->MoveControl(), state);
    return TRUE;
}

void CKuvTalkDialog::UpdateFromCall(CKuvCall* call, int state) {
    // With no call to ask, the state changes and the shown peer stays.
    if (call == nullptr) {
        UpdateState(nullptr, nullptr, state);
        return;
    }
    std::vector<char> name(1024, '\0');
    std::vector<char> uri(1024, '\0');
    call->GetName(name.data());
    call->GetSipUri(uri.data());
    // Forces an end within the 1024 bytes, even if a text filled its buffer.
    name.back() = uri.back() = '\0';
    UpdateState(uri.data(), name.data(), state);
}

void CKuvTalkDialog::UpdateState(LPCTSTR uri, LPCTSTR name, int state) {
    // Must come before the switch, or it would silence the hold sound that states 7 and 8 start
    // there.
    if (m_pDoc != nullptr) m_pDoc->m_alert.StopAll();
    if (uri != nullptr && name != nullptr) {
        // An empty name is replaced by the URI, so the dialog still has something to show for the
        // peer.
        m_strName = *name != '\0' ? name : uri;
        m_strUri = uri;
    }
    m_nState = state;
    auto apply = [this](const Buttons& b) {
        m_btnHold.EnableWindow(b.hold);
        m_btnForward.EnableWindow(b.forward);
        m_btnDtmf.EnableWindow(b.dtmf);
        m_btnVolume.EnableWindow(b.volume);
        m_btnDisconnect.EnableWindow(b.disconnect);
        m_btnHold.SetCheck(b.pushed ? 1 : 0);
    };
    // Called after apply, when the buttons for the new state are already enabled.
    auto focusSaved = [this]() {
        if (m_pFocusButton != nullptr && m_pFocusButton->GetSafeHwnd() != nullptr)
            GotoDlgCtrl(m_pFocusButton);
    };
    switch (state) {
        case 2:
            if (m_pDoc != nullptr) m_pDoc->PostCommand(0);
            break;
        case 5:
            // The values follow the field order of Buttons: here all but Forward are enabled and
            // Hold is not pushed.
            apply({true, false, true, true, true, false});
            focusSaved();
            break;
        case 6:
            apply({false, false, false, false, true, true});
            break;
        case 7:
            apply({true, true, false, false, true, true});
            // Remembered so that the focus goes to Hold when a later state 5 or 11 restores it.
            m_pFocusButton = &m_btnHold;
            if (m_pDoc != nullptr) m_pDoc->m_alert.PlayHold();
            break;
        case 8: {
            // The focus is read before apply disables the buttons. If Volume has it when state 8
            // arrives, Volume is remembered, and a following state 5 enables it and gives the
            // focus back. Any window outside these four leaves Disconnect as the choice.
            CWnd* focus = CWnd::GetFocus();
            const HWND focused = focus != nullptr ? focus->GetSafeHwnd() : nullptr;
            m_pFocusButton = &m_btnDisconnect;
            for (CWnd* button :
                 {static_cast<CWnd*>(&m_btnHold), static_cast<CWnd*>(&m_btnForward),
                  static_cast<CWnd*>(&m_btnDtmf), static_cast<CWnd*>(&m_btnVolume)}) {
                if (focused != nullptr && button->GetSafeHwnd() == focused) m_pFocusButton = button;
            }
            apply({false, false, false, false, true, true});
            if (m_pDoc != nullptr) m_pDoc->m_alert.PlayHold();
            break;
        }
        case 11:
            apply({false, false, true, true, true, false});
            focusSaved();
            break;
        default:
            break;
    }
    // States the switch does not know are passed on too; they leave the buttons as they were.
    if (m_pDoc != nullptr) m_pDoc->SetCallState(state);
    Invalidate(TRUE);
}

void CKuvTalkDialog::OnHold() {
    // The command ids reach this handler without the button, so its enabled state has to be
    // checked here.
    if (!m_btnHold.IsWindowEnabled() || m_pDoc == nullptr) return;
    // The pushed look decides the direction: pushed means release the hold, otherwise hold. The
    // look is changed only after the document has agreed; a refusal ends the dialog.
    if (m_btnHold.IsChecked()) {
        if (!m_pDoc->Unhold()) {
            EndTalk();
            return;
        }
        GotoDlgCtrl(&m_btnHold);
        m_btnHold.SetCheck(0);
        return;
    }
    if (!m_pDoc->Hold()) {
        EndTalk();
        return;
    }
    GotoDlgCtrl(&m_btnHold);
    m_btnHold.SetCheck(1);
}

void CKuvTalkDialog::OnDisconnect() {
    if (m_pDoc == nullptr) return;
    // In state 11 this button carries out the transfer instead of hanging up. On success the
    // dialog is not ended here, only on refusal.
    const BOOL done = m_nState == 11 ? m_pDoc->Forward() : m_pDoc->Disconnect();
    if (!done) EndTalk();
}

void CKuvTalkDialog::OnForward() {
    if (!m_btnForward.IsWindowVisible() || !m_btnForward.IsWindowEnabled()) return;
    // EndDialog only marks the modal loop to finish, so the message to the main window is still
    // sent from this handler.
    EndTalk();
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_LXO_NOTIFYICON, 0, WM_LBUTTONDOWN);
}

void CKuvTalkDialog::OnDtmf() {
    if (!m_btnDtmf.IsWindowVisible() || !m_btnDtmf.IsWindowEnabled()) return;
    CKuvDtmfDialog dialog(m_pDoc, this);
    // Lets OnDlgClose reach the inner dialog while it runs. It is cleared afterwards because the
    // dialog is a local object.
    m_pNested = &dialog;
    dialog.DoModal();
    m_pNested = nullptr;
    GotoDlgCtrl(&m_btnDtmf);
}

void CKuvTalkDialog::OnVolume() {
    if (!m_btnVolume.IsWindowEnabled()) return;
    CKuvVolumeDialog dialog(m_pDoc, this);
    for (CWnd* button : {static_cast<CWnd*>(&m_btnHold), static_cast<CWnd*>(&m_btnForward),
                         static_cast<CWnd*>(&m_btnDtmf), static_cast<CWnd*>(&m_btnVolume),
                         static_cast<CWnd*>(&m_btnDisconnect)}) {
        // All five buttons are off while the volume dialog is open; UpdateState below turns on
        // those the state allows.
        button->EnableWindow(FALSE);
    }
    m_btnVolume.SetCheck(1);
    m_pNested = &dialog;
    dialog.DoModal();
    m_pNested = nullptr;
    m_btnVolume.SetCheck(0);
    // The state is read after the inner dialog has closed, so a change that came in meanwhile
    // counts. In states 7 and 8 this also starts the hold sound again.
    UpdateState(nullptr, nullptr, m_nState);
    GotoDlgCtrl(&m_btnVolume);
}

void CKuvTalkDialog::OnVolumeUp() {
    StepVolume(TRUE);
}

void CKuvTalkDialog::OnVolumeDown() {
    StepVolume(FALSE);
}

void CKuvTalkDialog::OnClick() {
    if (m_btnHold.IsWindowVisible() || m_btnHold.IsWindowEnabled()) OnHold();
}

void CKuvTalkDialog::OnDblClick() {
    if (m_btnDisconnect.IsWindowVisible() || m_btnDisconnect.IsWindowEnabled()) OnDisconnect();
}

void CKuvTalkDialog::EndTalk() {
    // Mirrors OnInitDialog: the call's volume is saved before the old one overwrites it, so
    // changes made during the call carry over to the next.
    SaveVolume(TRUE);
    RestoreVolume(FALSE);
    EndDialog(IDCANCEL);
}

LRESULT CKuvTalkDialog::OnDlgClose(WPARAM, LPARAM) {
    if (CDialog* nested = m_pNested; nested != nullptr) {
        // Cleared before sending, so that another close message arriving meanwhile does not go to
        // the same dialog again.
        m_pNested = nullptr;
        if (::IsWindow(nested->GetSafeHwnd())) nested->SendMessage(WM_KUV_DLGCLOSE, 0, 0);
    }
    // The inner dialog is told to close first, as its modal loop runs inside a handler of this
    // one.
    EndTalk();
    return 0;
}
