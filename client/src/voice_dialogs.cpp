// The record-and-send and the play dialogs of voice messages.
#include "voice_dialogs.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"
#include "state-controller/kuv_ui_notify.h"
#include "temp_file.h"
#include "ui-base/kuv_file_util.h"
#include "ui-base/messages.h"

namespace {

constexpr int kTextColours = 9;

// Soft keys.
constexpr UINT kSoftClose = 32924;
constexpr UINT kSoftCancel = 32928;
constexpr UINT kSoftRecord = 32929;
constexpr UINT kSoftSend = 32930;
constexpr UINT kSoftPlay = 32931;

// Used from both dialogs' DoDataExchange. The icon and text flag are set before DDX_Control
// attaches the window; without a document the button is still attached but gets no colours or font
// here.
void AttachButton(CDataExchange* pDX, CKuvClientDoc* doc, int id, CKuvIconButton& button,
                  int iconId, int backgroundEntry, CFont* font) {
    button.m_nIconId = iconId;
    button.m_bTextBesideIconOff = TRUE;
    DDX_Control(pDX, id, button);
    if (doc == nullptr) return;
    button.SetColours(doc->Colours().Block(backgroundEntry), doc->Colours().Block(kTextColours));
    button.SetFont(font);
}

void Show(CWnd& control, bool shown) {
    control.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// IsWindowVisible also looks at the parents, so this is false for any control while the dialog
// itself is hidden, and false before the control has a window.
bool Shown(const CWnd& control) {
    return control.GetSafeHwnd() != nullptr && control.IsWindowVisible();
}

bool Enabled(const CWnd& control) {
    return control.GetSafeHwnd() != nullptr && control.IsWindowEnabled();
}

CString Formatted(UINT id, LPCTSTR value) {
    CString format;
    format.LoadString(id);
    CString text;
    text.Format(format, value);
    return text;
}

void SetTitle(CWnd& dialog, UINT id) {
    CString title;
    title.LoadString(id);
    dialog.SetWindowText(title);
}

}  // namespace

// ---- Record and send ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKuvSendVoiceDialog, CKuvOperationDialog)
ON_BN_CLICKED(IDC_BUTTON_RECORD, OnRecord)
ON_COMMAND(kSoftRecord, OnRecord)
ON_BN_CLICKED(IDC_BUTTON_STOP_RECORDING, OnStopRecording)
ON_BN_CLICKED(IDC_BUTTON_PLAY, OnPlay)
ON_COMMAND(kSoftPlay, OnPlay)
ON_BN_CLICKED(IDC_BUTTON_DISCONNECT, OnStopPlaying)
ON_BN_CLICKED(IDC_BUTTON_VOICE, OnSend)
ON_COMMAND(kSoftSend, OnSend)
ON_BN_CLICKED(IDCANCEL, OnCancel)
ON_COMMAND(kSoftClose, OnSoftCancel)
ON_COMMAND(kSoftCancel, OnSoftCancel)
ON_REGISTERED_MESSAGE(WM_KUV_WAVE_REC_PROGRESS, OnRecProgress)
ON_REGISTERED_MESSAGE(WM_KUV_WAVE_REC_END, OnRecEnd)
ON_REGISTERED_MESSAGE(WM_KUV_WAVE_PLAY_END, OnPlayEnd)
ON_NOTIFY_EX(KUVUI_CODE_STATE_CHANGED, IDC_SIP_CONTROL, OnStateChanged)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvSendVoiceDialog::CKuvSendVoiceDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvOperationDialog(IDD_SEND_VOICE, pDoc, pParentWnd),
      m_strFile(KuvTemporaryFile("SendTemp.wav")) {
    // The file name is fixed, so a recording left behind by an earlier run is removed before this
    // one starts.
    if (!m_strFile.IsEmpty()) CKuvFileHelper::DeleteFileA(m_strFile);
}

// Returns only when the dialog has ended, since DoModal runs its own message loop. The strings are
// set first because painting reads m_strHeader and sending reads the target.
void CKuvSendVoiceDialog::SetTarget(LPCTSTR uri, LPCTSTR name) {
    if (uri == nullptr || *uri == '\0') return;
    m_strTargetUri = uri;
    m_strTargetName = name != nullptr ? name : "";
    m_strHeader = Formatted(IDS_TO, m_strTargetName);
    DoModal();
}

void CKuvSendVoiceDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvOperationDialog::DoDataExchange(pDX);
    CFont* font = DialogFont();
    AttachButton(pDX, m_pDoc, IDC_BUTTON_STOP_RECORDING, m_btnStopRecording, IDI_STOP, 59, font);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_DISCONNECT, m_btnStopPlaying, IDI_STOP, 65, font);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_VOICE, m_btnSend, CKuvIconButton::kNoIcon, 50, font);
    AttachButton(pDX, m_pDoc, IDCANCEL, m_btnCancel, CKuvIconButton::kNoIcon, 53, font);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_RECORD, m_btnRecord, IDI_RECORD, 59, font);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_PLAY, m_btnPlay, IDI_PLAY, 65, font);
    DDX_Control(pDX, IDC_RECORD_PROGRESS, m_progress);
    if (m_pDoc == nullptr) return;
    // One position per second: OnRecProgress moves the bar by one for each progress message, and
    // ShowRecorded and OnSend read the position as the sign that something was recorded.
    m_progress.SetRange32(0, m_pDoc->m_nVoiceRecMaxTime);
    Show(m_btnStopRecording, false);
    Show(m_btnStopPlaying, false);
}

BOOL CKuvSendVoiceDialog::OnInitDialog() {
    CKuvOperationDialog::OnInitDialog();
    SetTitle(*this, IDS_TITLE_SEND_VOICE);
    SetIcon(IDI_VOICE);
    SetGridSize(40, 35);
    if (m_recorder.GetSafeHwnd() == nullptr) m_recorder.Create(this);
    if (m_player.GetSafeHwnd() == nullptr) m_player.Create(this);
    m_btnPlay.SetCheck(0);
    m_btnPlay.EnableWindow(FALSE);
    return TRUE;
}

void CKuvSendVoiceDialog::LayoutControls(const CRect&) {
    MoveControl(&m_progress, 1, 6, 38, 3);
    MoveControl(&m_btnRecord, 6, 10, 28, 5);
    // Each stop button lies on the same cells as its start button, so the handlers must show only
    // one of each pair at a time.
    MoveControl(&m_btnStopRecording, 6, 10, 28, 5);
    MoveControl(&m_btnSend, 6, 16, 28, 5);
    MoveControl(&m_btnPlay, 6, 22, 28, 5);
    MoveControl(&m_btnStopPlaying, 6, 22, 28, 5);
    MoveControl(&m_btnCancel, 6, 28, 28, 5);
}

BOOL CKuvSendVoiceDialog::OnEraseBkgnd(CDC* pDC) {
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[7]);
        DrawCaption(pDC, m_pDoc->Colours()[88]);
    }
    DrawGridText(pDC, m_strHeader, 1, 1, 38, 4, DT_LEFT | DT_VCENTER | DT_SINGLELINE, FALSE);
    DrawGridText(pDC, m_strStatus, 1, 6, 38, 4, DT_CENTER | DT_VCENTER | DT_SINGLELINE, FALSE);
    return TRUE;
}

// The soft key reaches this handler in both states, so it works as a toggle: with Stop recording
// shown it stops, otherwise it starts. Starting resets the counter and the bar, swaps the buttons
// and blocks Play and Send until OnStopRecording.
void CKuvSendVoiceDialog::OnRecord() {
    if (Shown(m_btnStopRecording)) {
        OnStopRecording();
        return;
    }
    // The check mark on the hidden Record button is the recording flag; OnRecProgress and
    // OnStopRecording test it too.
    if (m_btnRecord.IsChecked()) return;
    m_nSeconds = 0;
    m_progress.SetPos(0);
    m_btnRecord.SetCheck(1);
    Show(m_btnRecord, false);
    Show(m_btnStopRecording, true);
    m_btnStopRecording.SetFocus();
    m_btnPlay.SetCheck(0);
    m_btnPlay.EnableWindow(FALSE);
    Show(m_btnStopPlaying, false);
    m_btnSend.EnableWindow(FALSE);
    m_strStatus.LoadString(IDS_RECORDING);
    InvalidateGrid(1, 6, 38, 4);
    const int maxSeconds = m_pDoc != nullptr ? m_pDoc->m_nVoiceRecMaxTime : 0;
    // Seconds to milliseconds, for example 60 becomes 60000; a missing document or a limit of zero
    // or less gives 0.
    const DWORD maxMs = maxSeconds > 0 ? static_cast<DWORD>(maxSeconds) * 1000u : 0u;
    // RecStart runs only when RecInit succeeded. After a failure the bar is still at 0, so
    // OnStopRecording leaves Send disabled and puts the focus back on Record.
    if (!m_recorder.RecInit(m_strFile, kChannels, kSamplesPerSec, kBitsPerSample, maxMs) ||
        !m_recorder.RecStart()) {
        // No recording to wait for: back to the recorded (or idle) state.
        OnStopRecording();
    }
}

LRESULT CKuvSendVoiceDialog::OnRecProgress(WPARAM, LPARAM) {
    // A progress message that arrives after the stop finds the check cleared and does not count.
    if (m_btnRecord.IsChecked()) {
        ++m_nSeconds;
        m_progress.SetPos(static_cast<int>(m_nSeconds));
    }
    return 0;
}

LRESULT CKuvSendVoiceDialog::OnRecEnd(WPARAM, LPARAM) {
    OnStopRecording();
    return 0;
}

// Reached from the stop button, from OnRecord and from the recorder's end message. RecStop is
// called only while the check is set, so an end message that comes after a manual stop just sets
// the buttons again.
void CKuvSendVoiceDialog::OnStopRecording() {
    if (m_btnRecord.IsChecked()) m_recorder.RecStop();
    m_btnRecord.SetCheck(0);
    ShowRecorded();
}

void CKuvSendVoiceDialog::ShowRecorded() {
    Show(m_btnRecord, true);
    m_btnRecord.EnableWindow(TRUE);
    Show(m_btnStopRecording, false);
    m_btnPlay.SetCheck(0);
    Show(m_btnPlay, true);
    m_btnPlay.EnableWindow(TRUE);
    Show(m_btnStopPlaying, false);
    // A recording stopped before the first progress message leaves the bar at 0 and counts as
    // empty: Send stays disabled and Record gets the focus.
    const bool recorded = m_progress.GetPos() != 0;
    m_btnSend.EnableWindow(recorded ? TRUE : FALSE);
    if (recorded) {
        m_btnSend.SetFocus();
    } else {
        m_btnRecord.SetFocus();
    }
}

void CKuvSendVoiceDialog::OnPlay() {
    if (Shown(m_btnStopPlaying)) {
        OnStopPlaying();
        return;
    }
    if (m_btnPlay.IsChecked() || !Enabled(m_btnPlay)) return;
    m_btnPlay.SetCheck(1);
    Show(m_btnPlay, false);
    Show(m_btnStopPlaying, true);
    m_btnStopPlaying.SetFocus();
    m_btnSend.EnableWindow(FALSE);
    // Recording and sending stay blocked while the file is being played; ShowRecorded, called from
    // OnStopPlaying, enables them again, Send only when the bar is not at 0.
    m_btnRecord.EnableWindow(FALSE);
    Show(m_btnStopRecording, false);
    if (m_player.PlayInit(m_strFile, TRUE)) m_player.PlayStart();
}

LRESULT CKuvSendVoiceDialog::OnPlayEnd(WPARAM, LPARAM) {
    OnStopPlaying();
    return 0;
}

void CKuvSendVoiceDialog::OnStopPlaying() {
    if (m_btnPlay.IsChecked()) m_player.PlayStop();
    m_btnRecord.SetCheck(0);
    ShowRecorded();
}

void CKuvSendVoiceDialog::OnSend() {
    // Soft-key commands arrive even while the button is disabled, so the conditions for sending
    // are tested again. The dialog stays open here and only hands the file to the document.
    if (!Enabled(m_btnSend) || m_progress.GetPos() == 0 || m_pDoc == nullptr) return;
    m_pDoc->SendVoice(m_strTargetUri, m_strTargetName, m_strFile);
}

void CKuvSendVoiceDialog::OnCancel() {
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
}

void CKuvSendVoiceDialog::OnDestroy() {
    // The recorder and the player stop before the file is deleted, so neither still uses it. This
    // runs however the dialog ended.
    m_recorder.RecStop();
    m_player.PlayStop();
    if (!m_strFile.IsEmpty()) CKuvFileHelper::DeleteFileA(m_strFile);
    CKuvOperationDialog::OnDestroy();
}

// ---- Play -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKuvPlayVoiceDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_BUTTON_PLAY, OnPlay)
ON_COMMAND(kSoftPlay, OnPlay)
ON_BN_CLICKED(IDC_BUTTON_STOP, OnStop)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnClose)
ON_COMMAND(kSoftClose, OnClose)
ON_COMMAND(kSoftCancel, OnClose)
ON_COMMAND(ID_CLICK, OnClick)
ON_COMMAND(ID_DBLCLICK, OnDblClick)
ON_REGISTERED_MESSAGE(WM_KUV_WAVE_PLAY_ONE, OnPlayOne)
ON_REGISTERED_MESSAGE(WM_KUV_WAVE_PLAY_END, OnPlayEnd)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvPlayVoiceDialog::CKuvPlayVoiceDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_PLAY_VOICE, pDoc, pParentWnd) {}

// Null texts become empty strings. The old file is deleted so that a failed download cannot leave
// an earlier message to be played under the same name.
void CKuvPlayVoiceDialog::Prepare(LPCTSTR name, LPCTSTR media, LPCTSTR time, int nAutoClose) {
    m_strMedia = media != nullptr ? media : "";
    m_strTime = time != nullptr ? time : "";
    m_nAutoClose = nAutoClose;
    m_strHeader = Formatted(IDS_FROM, name != nullptr ? name : "");
    m_strFile = KuvTemporaryFile("RecvTemp.wav");
    if (!m_strFile.IsEmpty()) CKuvFileHelper::DeleteFileA(m_strFile);
}

void CKuvPlayVoiceDialog::SetVoice(LPCTSTR name, LPCTSTR media, LPCTSTR time, int nAutoClose) {
    if (media == nullptr || *media == '\0') return;
    Prepare(name, media, time, nAutoClose);
    // Blocks until the dialog has ended; EndOperation then follows whichever way it closed,
    // including a failed download. An empty media name returns above without it.
    DoModal();
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
}

void CKuvPlayVoiceDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    CFont* font = DialogFont();
    AttachButton(pDX, m_pDoc, IDC_BUTTON_CLOSE, m_btnClose, CKuvIconButton::kNoIcon, 53, font);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_STOP, m_btnStop, IDI_STOP, 65, font);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_PLAY, m_btnPlay, IDI_PLAY, 65, font);
}

BOOL CKuvPlayVoiceDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    SetTitle(*this, IDS_TITLE_PLAY_VOICE);
    SetIcon(IDI_VOICE);
    SetGridSize(40, 23);
    m_btnStop.SetCheck(0);
    m_btnStop.EnableWindow(FALSE);
    Show(m_btnStop, false);
    m_btnPlay.SetCheck(0);
    m_btnPlay.EnableWindow(FALSE);
    m_btnClose.SetCheck(0);
    m_btnClose.EnableWindow(TRUE);
    // The download below may take a while: the dialog shows first.
    ShowWindow(SW_SHOW);
    // Paints at once: the dialog's modal loop does not run until this method returns, and GetMedia
    // holds it up.
    UpdateWindow();

    // The tests run left to right, so GetMedia is called only with a document and a file path; its
    // result 0 means failure.
    if (m_pDoc == nullptr || m_strFile.IsEmpty() || m_pDoc->GetMedia(m_strMedia, m_strFile) == 0) {
        const unsigned int error = GetLastError();
        if (m_pDoc != nullptr)
            m_pDoc->PostMessageBoxFormat(IDS_ERR_GET_VOICE, error, MB_ICONEXCLAMATION);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (m_pDoc->m_nNewVoice != 0) {
        m_pDoc->m_alert.NotifyVoice();
        m_pDoc->m_nNewVoice = 0;
    }
    if (m_player.GetSafeHwnd() != nullptr) return TRUE;
    m_player.Create(this);
    // Three ways to start. Without automatic play the dialog waits for Play. With it, a new
    // message and a nonzero m_nAutoClose play once and close; anything else loops until stopped.
    // For example, m_nVoiceAutoPlay 1, m_nAutoClose 1 and m_nVoiceIsNew 0 give the loop.
    if (m_pDoc->m_nVoiceAutoPlay == 0) {
        Show(m_btnPlay, true);
        m_btnPlay.EnableWindow(TRUE);
        m_btnPlay.SetFocus();
        Show(m_btnStop, false);
    } else if (m_nAutoClose != 0 && m_pDoc->m_nVoiceIsNew != 0) {
        m_btnPlay.SetCheck(1);
        m_btnPlay.EnableWindow(FALSE);
        Show(m_btnPlay, false);
        Show(m_btnStop, true);
        m_btnStop.EnableWindow(FALSE);
        m_btnClose.EnableWindow(FALSE);
        m_btnClose.SetFocus();
        // Posted, not called, so that this method returns and the dialog's loop starts before the
        // message is played through.
        PostMessage(WM_KUV_WAVE_PLAY_ONE, 0, 0);
    } else {
        m_btnPlay.SetCheck(1);
        m_btnPlay.EnableWindow(TRUE);
        Show(m_btnPlay, false);
        Show(m_btnStop, true);
        m_btnStop.EnableWindow(TRUE);
        m_btnStop.SetFocus();
        m_btnClose.EnableWindow(TRUE);
        StartPlayer(TRUE);
    }
    return TRUE;
}

void CKuvPlayVoiceDialog::LayoutControls(const CRect&) {
    MoveControl(&m_btnStop, 6, 10, 28, 5);
    MoveControl(&m_btnPlay, 6, 10, 28, 5);
    MoveControl(&m_btnClose, 6, 16, 28, 5);
}

BOOL CKuvPlayVoiceDialog::OnEraseBkgnd(CDC* pDC) {
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[8]);
        DrawCaption(pDC, m_pDoc->Colours()[89]);
    }
    constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    DrawGridText(pDC, m_strHeader, 1, 1, 37, 4, kFormat, TRUE);
    DrawGridText(pDC, m_strTime, 1, 5, 37, 4, kFormat, FALSE);
    return TRUE;
}

void CKuvPlayVoiceDialog::StartPlayer(BOOL bLoop) {
    if (m_player.PlayInit(m_strFile, bLoop)) m_player.PlayStart();
}

void CKuvPlayVoiceDialog::OnPlay() {
    if (Shown(m_btnStop)) {
        OnStop();
        return;
    }
    if (m_btnPlay.IsChecked()) return;
    m_btnPlay.SetCheck(1);
    Show(m_btnPlay, false);
    Show(m_btnStop, true);
    m_btnStop.EnableWindow(TRUE);
    m_btnStop.SetFocus();
    StartPlayer(TRUE);
}

void CKuvPlayVoiceDialog::OnStop() {
    m_player.PlayStop();
    m_btnPlay.SetCheck(0);
    Show(m_btnPlay, true);
    m_btnPlay.EnableWindow(TRUE);
    // Focus moves to Play before Stop is disabled and hidden, so it is not left on a control that
    // cannot take keys.
    m_btnPlay.SetFocus();
    m_btnStop.EnableWindow(FALSE);
    Show(m_btnStop, false);
}

LRESULT CKuvPlayVoiceDialog::OnPlayOne(WPARAM, LPARAM) {
    // Played to its end here; the player then posts the end, which closes.
    if (m_player.PlayInit(m_strFile, FALSE)) {
        m_player.PlayStart();
    } else {
        // Without a started player no end message would come, and Stop and Close are disabled in
        // this mode, so the dialog has to close itself.
        OnClose();
    }
    return 0;
}

LRESULT CKuvPlayVoiceDialog::OnPlayEnd(WPARAM, LPARAM) {
    OnClose();
    return 0;
}

// Only ends the modal loop; OnDestroy then stops the player and deletes the file, and SetVoice
// ends the operation.
void CKuvPlayVoiceDialog::OnClose() {
    EndDialog(IDCANCEL);
}

void CKuvPlayVoiceDialog::OnClick() {
    if (!Shown(m_btnPlay)) return;
    if (m_btnPlay.IsChecked()) {
        OnStop();
    } else {
        OnPlay();
    }
}

void CKuvPlayVoiceDialog::OnDblClick() {
    if (Shown(m_btnClose) || Enabled(m_btnClose)) OnClose();
}

void CKuvPlayVoiceDialog::OnDestroy() {
    m_player.PlayStop();
    if (!m_strFile.IsEmpty()) CKuvFileHelper::DeleteFileA(m_strFile);
    CKuvClientDialog::OnDestroy();
}
