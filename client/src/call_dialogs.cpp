// The outgoing- and incoming-call dialogs.
#include "call_dialogs.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "resource.h"
#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_ui_notify.h"
#include "ui-base/messages.h"

namespace {

// Dialog size in grid units. Full-width controls start at column 2 and are 37 wide, ending at 39
// and leaving 2 on each side. The lower buttons end at row 23 of 25; without them the large button
// ends at row 17 of 20.
constexpr int kGridWidth = 41;
constexpr int kGridHeight = 25;
constexpr int kShortGridHeight = 20;
// Block numbers in the document's colour table: this one gives the text colours of every button,
// the next five the backgrounds.
constexpr int kTextColours = 9;
constexpr int kCloseColours = 20;
constexpr int kDisconnectColours = 47;
constexpr int kVoiceColours = 41;
constexpr int kMessageColours = 38;
constexpr int kAnswerColours = 50;
constexpr UINT kLineFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// Answer results of the peer.
constexpr int kAnswerSuccess = 1;
constexpr int kAnswerRejected = 2;
constexpr int kAnswerBusy = 3;
constexpr int kAnswerNotFound = 4;
// Shared by the answer and the disconnect notifications: the request itself failed, as opposed to
// an answer from the peer.
constexpr int kResultFailed = 5;

// Soft keys.
constexpr UINT kSoftCancel = 32924;
// Command numbers of the soft keys. They reach the handlers without a click on a button, so the
// handlers check themselves whether the matching button is visible.
constexpr UINT kSoftAnswer = 32925;
constexpr UINT kSoftClose = 32928;
constexpr UINT kSoftFirst = 32929;
constexpr UINT kSoftSecond = 32930;

// Which buttons are visible tells the handlers what stage the call is in. A control without a
// window counts as hidden.
bool Visible(CWnd& control) {
    return control.GetSafeHwnd() != nullptr && control.IsWindowVisible();
}

bool VisibleAndEnabled(CWnd& control) {
    return Visible(control) && control.IsWindowEnabled();
}

void PrepareButton(CKuvIconButton& button, const CKuvColourTable& colours, int background,
                   CFont* font) {
    button.SetColours(colours.Block(background), colours.Block(kTextColours));
    button.SetFont(font);
}

void StopAlerts(CKuvClientDoc* doc) {
    if (doc != nullptr) doc->m_alert.StopAll();
}

}  // namespace

// Strips one pair of surrounding quotes if the document's setting is 1: "Bob" with its quotes has
// length 5, and Mid(1, 3) leaves Bob. A single quote mark is too short to be a pair and stays;
// without a document the name is returned as it is.
CString KuvShownPeerName(const CKuvClientDoc* pDoc, const CString& name) {
    const int length = name.GetLength();
    if (pDoc != nullptr && pDoc->m_nPermitDquote == 1 && length >= 2 && name[0] == '"' &&
        name[length - 1] == '"') {
        return name.Mid(1, length - 2);
    }
    return name;
}

// ---- CKuvCallingDialog ----

BEGIN_MESSAGE_MAP(CKuvCallingDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnClose)
ON_COMMAND(kSoftCancel, OnClose)
ON_COMMAND(kSoftClose, OnClose)
ON_BN_CLICKED(IDC_BUTTON_DISCONNECT, OnDisconnect)
ON_BN_CLICKED(IDC_BUTTON_MESSAGE, OnMessage)
ON_COMMAND(kSoftFirst, OnMessage)
ON_BN_CLICKED(IDC_BUTTON_VOICE, OnVoice)
ON_COMMAND(kSoftSecond, OnVoice)
ON_NOTIFY(KUVUI_CODE_ANSWERD, IDC_SIP_CONTROL, OnAnswered)
ON_NOTIFY(KUVUI_CODE_DISCONNECTED, IDC_SIP_CONTROL, OnDisconnected)
ON_NOTIFY_EX(KUVUI_CODE_STATE_CHANGED, IDC_SIP_CONTROL, OnStateChanged)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvCallingDialog::CKuvCallingDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_CALLING, pDoc, pParentWnd) {
    m_strStatus.LoadString(IDS_CALLING);
    m_btnDisconnect.m_nIconId = IDI_DISCONNECT;
    m_btnDisconnect.m_bTextBesideIconOff = TRUE;
    m_btnVoice.m_nIconId = IDI_VOICE;
    m_btnMessage.m_nIconId = IDI_MESSAGE;
}

// Catches the ways out that do not stop the alert themselves, such as the end of the dialog in
// OnDisconnected.
CKuvCallingDialog::~CKuvCallingDialog() {
    StopAlerts(m_pDoc);
}

// Runs the dialog modally and returns when it ends; without an address it does not open at all.
// The state is stored before DoModal because DoDataExchange reads it while the dialog is being set
// up.
INT_PTR CKuvCallingDialog::SetTarget(LPCTSTR uri, LPCTSTR name, int state) {
    if (uri == nullptr || *uri == '\0') return IDCANCEL;
    m_strUri = uri;
    m_strName = name != nullptr ? name : "";
    m_nState = state;
    return DoModal();
}

void CKuvCallingDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BUTTON_CLOSE, m_btnClose);
    DDX_Control(pDX, IDC_BUTTON_DISCONNECT, m_btnDisconnect);
    DDX_Control(pDX, IDC_BUTTON_VOICE, m_btnVoice);
    DDX_Control(pDX, IDC_BUTTON_MESSAGE, m_btnMessage);
    // The controls are bound on the first pass in either direction; colours, font and enabling are
    // applied only when data goes to the screen.
    if (m_pDoc == nullptr || pDX->m_bSaveAndValidate) return;
    const CKuvColourTable& colours = m_pDoc->Colours();
    PrepareButton(m_btnClose, colours, kCloseColours, DialogFont());
    PrepareButton(m_btnDisconnect, colours, kDisconnectColours, DialogFont());
    PrepareButton(m_btnVoice, colours, kVoiceColours, DialogFont());
    PrepareButton(m_btnMessage, colours, kMessageColours, DialogFont());
    // Opened in state 10, the dialog offers neither a message nor a voice message.
    // VisibleAndEnabled then turns away their soft keys too.
    if (m_nState == 10) {
        m_btnMessage.EnableWindow(FALSE);
        m_btnVoice.EnableWindow(FALSE);
    }
}

BOOL CKuvCallingDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_CALLING);
    SetWindowText(title);
    SetIcon(IDI_CALLING);
    // With both features off the lower row of buttons is hidden, so the dialog is made 20 rows
    // high instead of 25.
    const bool noMessages = m_pDoc != nullptr && m_pDoc->m_nUseIm == 0 && m_pDoc->m_bVoicePage == 0;
    SetGridSize(kGridWidth, noMessages ? kShortGridHeight : kGridHeight);
    if (m_pDoc != nullptr) m_pDoc->m_alert.PlayCalling();
    return TRUE;
}

// Close and Disconnect share one place, so only one of them may be visible at a time; OnAnswered
// changes them over.
void CKuvCallingDialog::LayoutControls(const CRect&) {
    MoveControl(&m_btnClose, 2, 9, 37, 8);
    MoveControl(&m_btnDisconnect, 2, 9, 37, 8);
    MoveControl(&m_btnMessage, 2, 18, 18, 5);
    MoveControl(&m_btnVoice, 21, 18, 18, 5);
    if (m_pDoc == nullptr) return;
    if (m_pDoc->m_nUseIm == 0 && m_btnMessage.GetSafeHwnd() != nullptr)
        m_btnMessage.ShowWindow(SW_HIDE);
    if (m_pDoc->m_bVoicePage == 0 && m_btnVoice.GetSafeHwnd() != nullptr)
        m_btnVoice.ShowWindow(SW_HIDE);
}

BOOL CKuvCallingDialog::OnEraseBkgnd(CDC* pDC) {
    // Default handling comes first, since the fill and the texts below must be painted over it, in
    // that order.
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[1]);
        DrawCaption(pDC, m_pDoc->Colours()[83]);
    }
    DrawGridText(pDC, KuvShownPeerName(m_pDoc, m_strName), 2, 1, 37, 4, kLineFormat, TRUE);
    DrawGridText(pDC, m_strStatus, 2, 4, 37, 4, kLineFormat, FALSE);
    return TRUE;
}

// Only asks for the call to be cancelled. The dialog stays until OnDisconnected or OnStateChanged
// ends it.
void CKuvCallingDialog::OnDisconnect() {
    if (m_pDoc != nullptr) m_pDoc->CancelCall();
}

// Has two meanings: while Disconnect is visible the call is still being set up, so closing cancels
// it; after an answer has swapped the buttons it stops the busy tone and ends the operation.
void CKuvCallingDialog::OnClose() {
    if (Visible(m_btnDisconnect)) {
        OnDisconnect();
        return;
    }
    StopAlerts(m_pDoc);
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
}

void CKuvCallingDialog::OnMessage() {
    if (VisibleAndEnabled(m_btnMessage)) CancelAndRun(ID_SENDIM);
}

void CKuvCallingDialog::OnVoice() {
    if (VisibleAndEnabled(m_btnVoice)) CancelAndRun(ID_SENDVOICE);
}

// In states 3 and 10 the call has to be cancelled before the message or voice command may start;
// if that fails, the command is dropped and the dialog just closes. In any other state the command
// starts at once. EndDialog only marks the modal loop to finish, so the members stay valid until
// this returns.
void CKuvCallingDialog::CancelAndRun(UINT nCommand) {
    StopAlerts(m_pDoc);
    if (m_pDoc == nullptr) return;
    if ((m_nState == 3 || m_nState == 10) && !m_pDoc->CancelCall()) {
        EndDialog(IDCANCEL);
        return;
    }
    m_pDoc->StartOperation(nCommand);
    EndDialog(IDCANCEL);
}

// Swaps Disconnect for Close before looking at the result, so that from here on OnClose ends the
// operation instead of cancelling a call. A result not listed keeps the old status text.
void CKuvCallingDialog::OnAnswered(NMHDR* pHeader, LRESULT*) {
    auto* record = KuvNotifyFromHeader<KUVUI_Answerd>(pHeader);
    StopAlerts(m_pDoc);
    m_btnClose.ShowWindow(SW_SHOWNA);
    m_btnDisconnect.ShowWindow(SW_HIDE);
    switch (record->m_nResult) {
        // An accepted call needs no new text; the state notifications that follow decide what
        // happens to the dialog.
        case kAnswerSuccess:
            return;
        case kAnswerRejected:
            m_strStatus.LoadString(IDS_TIED_UP);
            break;
        case kAnswerBusy:
            // Must come after the StopAlerts above, which would silence it. The tone loops until
            // the user closes the dialog or picks another action.
            if (m_pDoc != nullptr) m_pDoc->m_alert.PlayBusy();
            m_strStatus.LoadString(IDS_LINE_BUSY);
            break;
        // A peer that was not found cannot be sent anything else either, so both alternatives are
        // disabled.
        case kAnswerNotFound:
            m_strStatus.LoadString(IDS_NOT_FOUND);
            m_btnMessage.EnableWindow(FALSE);
            m_btnVoice.EnableWindow(FALSE);
            break;
        case kResultFailed:
            if (m_pDoc != nullptr) m_pDoc->ReportError(IDS_ERR_SEND, MB_ICONHAND);
            return;
        default:
            break;
    }
    m_btnClose.ShowWindow(SW_SHOW);
    GotoDlgCtrl(&m_btnClose);
    m_btnDisconnect.ShowWindow(SW_HIDE);
    // The same rectangle in which OnEraseBkgnd draws the status, so only that line is repainted.
    InvalidateGrid(2, 4, 37, 4);
}

// A failed disconnect leaves the dialog open for another try. In states 9 and 12 it also stays,
// because OnStateChanged has handed those to the document.
void CKuvCallingDialog::OnDisconnected(NMHDR* pHeader, LRESULT*) {
    auto* record = KuvNotifyFromHeader<KUVUI_Disconnected>(pHeader);
    if (record->m_nResult == kResultFailed) {
        if (m_pDoc != nullptr) m_pDoc->ReportError(IDS_ERR_DISCONNECT, MB_ICONEXCLAMATION);
        return;
    }
    if (m_nState != 9 && m_nState != 12) EndDialog(IDCANCEL);
}

// Being an ON_NOTIFY_EX handler, it returns TRUE to end the routing and FALSE to let further
// handlers see the notification. States 9 and 12 therefore stop here, while state 2 closes the
// dialog and is still passed on.
BOOL CKuvCallingDialog::OnStateChanged(UINT, NMHDR* pHeader, LRESULT*) {
    auto* record = KuvNotifyFromHeader<KUVUI_StateChanged>(pHeader);
    m_nState = record->m_nStateId;
    if (m_nState == 2) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (m_nState == 9 || m_nState == 12) {
        if (m_pDoc != nullptr) m_pDoc->SetCallState(m_nState);
        return TRUE;
    }
    return FALSE;
}

// ---- CKuvReceiveDialog ----

BEGIN_MESSAGE_MAP(CKuvReceiveDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_BUTTON_ANSWER, OnAnswer)
ON_COMMAND(kSoftAnswer, OnAnswer)
ON_BN_CLICKED(IDC_BUTTON_REJECT, OnReject)
ON_COMMAND(kSoftCancel, OnReject)
ON_COMMAND(kSoftClose, OnReject)
ON_BN_CLICKED(IDC_BUTTON_CALLBACK, OnCallBack)
ON_COMMAND(kSoftSecond, OnCallBack)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnCloseButton)
ON_COMMAND(ID_CLICK, OnClick)
ON_COMMAND(ID_DBLCLICK, OnDblClick)
ON_NOTIFY(KUVUI_CODE_DISCONNECTED, IDC_SIP_CONTROL, OnStateNotify)
ON_REGISTERED_MESSAGE(WM_KUV_DLGCLOSE, OnDlgClose)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvReceiveDialog::CKuvReceiveDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_RECEIVE, pDoc, pParentWnd), m_startTime(COleDateTime::GetCurrentTime()) {
    CString format;
    format.LoadString(IDS_RECEIVING_TIME);
    // Shows zero minutes and seconds until the first timer tick a second later.
    m_strStatus.Format(format, 0, 0);
    // Kept as a member because OnStateNotify changes it once the call is missed.
    if (pDoc != nullptr) m_background = pDoc->Colours()[2];
    for (CKuvIconButton* button : {&m_btnAnswer, &m_btnReject, &m_btnCallBack, &m_btnClose})
        button->m_bTextBesideIconOff = TRUE;
    m_btnAnswer.m_nIconId = IDI_ANSWER;
    m_btnReject.m_nIconId = IDI_AUTOREJECT;
    m_btnCallBack.m_nIconId = IDI_ANSWER;
}

CKuvReceiveDialog::~CKuvReceiveDialog() {
    StopAlerts(m_pDoc);
}

// Ringing starts inside DoModal, through OnInitDialog, so an empty address returns without any
// alert.
INT_PTR CKuvReceiveDialog::SetCaller(LPCTSTR uri, LPCTSTR name) {
    if (uri == nullptr || *uri == '\0') return IDCANCEL;
    m_strUri = uri;
    m_strName = name != nullptr ? name : "";
    return DoModal();
}

void CKuvReceiveDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BUTTON_ANSWER, m_btnAnswer);
    DDX_Control(pDX, IDC_BUTTON_REJECT, m_btnReject);
    DDX_Control(pDX, IDC_BUTTON_CALLBACK, m_btnCallBack);
    DDX_Control(pDX, IDC_BUTTON_CLOSE, m_btnClose);
    if (m_pDoc == nullptr || pDX->m_bSaveAndValidate) return;
    const CKuvColourTable& colours = m_pDoc->Colours();
    PrepareButton(m_btnAnswer, colours, kAnswerColours, DialogFont());
    PrepareButton(m_btnReject, colours, kCloseColours, DialogFont());
    PrepareButton(m_btnCallBack, colours, kAnswerColours, DialogFont());
    PrepareButton(m_btnClose, colours, kCloseColours, DialogFont());
}

BOOL CKuvReceiveDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_RECEIVING);
    SetWindowText(title);
    SetIcon(IDI_CALLING);
    SetGridSize(kGridWidth, kGridHeight);
    if (m_pDoc != nullptr) m_pDoc->m_alert.Ring();
    // Without a callback function the ticks arrive as WM_TIMER in OnTimer.
    SetTimer(kTimerId, 1000, nullptr);
    return TRUE;
}

// Two pairs share their places: Answer with Call back, Reject with Close. The first of each pair
// belongs to a ringing call, the second to a missed one.
void CKuvReceiveDialog::LayoutControls(const CRect&) {
    MoveControl(&m_btnAnswer, 2, 9, 37, 8);
    MoveControl(&m_btnCallBack, 2, 9, 37, 8);
    MoveControl(&m_btnReject, 2, 18, 37, 5);
    MoveControl(&m_btnClose, 2, 18, 37, 5);
}

BOOL CKuvReceiveDialog::OnEraseBkgnd(CDC* pDC) {
    FillBackground(pDC, m_background);
    if (m_pDoc != nullptr) DrawCaption(pDC, m_pDoc->Colours()[84]);
    DrawGridText(pDC, KuvShownPeerName(m_pDoc, m_strName), 2, 1, 37, 4, kLineFormat, TRUE);
    DrawGridText(pDC, m_strStatus, 2, 4, 37, 4, kLineFormat, FALSE);
    return TRUE;
}

// Works from the start time rather than by counting ticks, so late or lost ticks do no harm: 75
// seconds after the start it shows 1 minute and 15 seconds.
void CKuvReceiveDialog::OnTimer(UINT_PTR) {
    const COleDateTimeSpan elapsed = COleDateTime::GetCurrentTime() - m_startTime;
    CString format;
    format.LoadString(IDS_RECEIVING_TIME);
    m_strStatus.Format(format, static_cast<int>(elapsed.GetMinutes()),
                       static_cast<int>(elapsed.GetSeconds()));
    InvalidateGrid(2, 4, 37, 4);
}

// The history entry is made before answering. If answering succeeds the dialog is left open here;
// only a failure closes it.
void CKuvReceiveDialog::OnAnswer() {
    if (!Visible(m_btnAnswer) || m_pDoc == nullptr) return;
    m_pDoc->SetKuvHistoryData(kKuvHistoryReceived);
    if (!m_pDoc->Answer()) EndDialog(IDCANCEL);
}

// A rejected call is recorded as received, not as missed. Once the call is missed Reject is
// hidden, and the same soft keys merely close the dialog.
void CKuvReceiveDialog::OnReject() {
    if (Visible(m_btnReject)) {
        if (m_pDoc != nullptr) {
            m_pDoc->SetKuvHistoryData(kKuvHistoryReceived);
            m_pDoc->Reject(2);
        }
        EndDialog(IDCANCEL);
    } else if (Visible(m_btnClose)) {
        EndDialog(IDCANCEL);
    }
}

// Its soft key serves both stages: it answers while the call rings and dials the caller after it
// was missed.
void CKuvReceiveDialog::OnCallBack() {
    if (Visible(m_btnCallBack)) {
        if (m_pDoc != nullptr) m_pDoc->SendCallTo(m_strName, m_strUri);
        EndDialog(IDCANCEL);
    } else if (Visible(m_btnAnswer)) {
        OnAnswer();
    }
}

void CKuvReceiveDialog::OnCloseButton() {
    EndDialog(IDCANCEL);
}

// Does nothing after a missed call, so a stray click cannot dial back.
void CKuvReceiveDialog::OnClick() {
    if (Visible(m_btnAnswer)) OnAnswer();
}

void CKuvReceiveDialog::OnDblClick() {
    if (Visible(m_btnReject)) OnReject();
}

// Turns the ringing dialog into a missed-call notice when the call ends before it is dealt with.
// The alert stops even if the disconnect failed, but then the rest of the dialog stays as it was.
void CKuvReceiveDialog::OnStateNotify(NMHDR* pHeader, LRESULT*) {
    auto* record = KuvNotifyFromHeader<KUVUI_Disconnected>(pHeader);
    StopAlerts(m_pDoc);
    if (record->m_nResult == kResultFailed) {
        if (m_pDoc != nullptr) m_pDoc->ReportError(IDS_ERR_DISCONNECT, MB_ICONINFORMATION);
        return;
    }
    if (m_pDoc != nullptr) m_pDoc->SetKuvHistoryData(kKuvHistoryMissed);
    // Without this the next tick would overwrite the missed-call text with the elapsed time.
    KillTimer(kTimerId);
    CString format;
    format.LoadString(IDS_MISSED_TIME);
    // Gives the moment the dialog was created, when the call came in, not the moment the caller
    // gave up.
    m_strStatus.Format(format, m_startTime.GetYear(), m_startTime.GetMonth(), m_startTime.GetDay(),
                       m_startTime.GetHour(), m_startTime.GetMinute());
    m_btnAnswer.ShowWindow(SW_HIDE);
    m_btnReject.ShowWindow(SW_HIDE);
    m_btnCallBack.ShowWindow(SW_SHOWNA);
    m_btnClose.ShowWindow(SW_SHOWNA);
    if (m_pDoc != nullptr) m_background = m_pDoc->Colours()[3];
    GotoDlgCtrl(&m_btnCallBack);
    CString title;
    title.LoadString(IDS_TITLE_MISSED);
    SetWindowText(title);
    SetIcon(IDI_MISSED);
    // From now on OnDlgClose leaves the dialog open, so the notice remains until the user acts.
    m_bMissed = 1;
    // The background colour has changed, so repainting the status line alone would not do.
    Invalidate(TRUE);
}

// A request from elsewhere to close ends only a dialog whose call has not been missed.
LRESULT CKuvReceiveDialog::OnDlgClose(WPARAM, LPARAM) {
    if (m_bMissed == 0) EndDialog(IDCANCEL);
    return 0;
}
