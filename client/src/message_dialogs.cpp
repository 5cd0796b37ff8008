// The compose and received-message dialogs.
#include "message_dialogs.h"

#include "afx/wndmacros.h"
#include "client_doc.h"
#include "message_text.h"
#include "resource.h"
#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_ui_notify.h"

namespace {

// Runs two modal dialogs around text messages, one to write a message and one to show a received
// one. SetTarget and SetMessage store the peer and the header text before DoModal, because
// initialisation and painting read them. From there the document does the work: it sends the text,
// opens a reply, reports errors and ends the operation. Colours, the phrase list and the settings
// also come from it, and the handlers check for a null document before using it.
constexpr int kTextColours = 9;
// The one result that OnImSent treats as a failure; any other value ends the operation as sent.
constexpr int kResultFailed = 5;

// Soft keys.
constexpr UINT kSoftClose = 32924;
constexpr UINT kSoftPrevPhrase = 32926;
constexpr UINT kSoftNextPhrase = 32927;
// Both dialogs map this key: the compose dialog to its soft cancel handler, the received-message
// dialog to OnClose.
constexpr UINT kSoftCancel = 32928;
constexpr UINT kSoftSend = 32930;
constexpr UINT kSoftInsert = 32931;

constexpr UINT kHeaderFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

template <typename Record>
Record* RecordOf(NMHDR* header) {
    // An unchecked cast: the caller must name the record type that belongs to the notification
    // code in its message map entry.
    return static_cast<Record*>(KUV_SipNotify::FromHeader(header));
}

void AttachButton(CDataExchange* pDX, CKuvClientDoc* doc, int id, CKuvIconButton& button,
                  int backgroundEntry, CFont* font) {
    // The control is attached first, since setting the font needs its window. Without a document
    // the button keeps the system colours from its constructor.
    DDX_Control(pDX, id, button);
    if (doc == nullptr) return;
    // Each block is three consecutive entries, so background entry 53 also takes 54 and 55. The
    // text colours are the same block for all these buttons.
    button.SetColours(doc->Colours().Block(backgroundEntry), doc->Colours().Block(kTextColours));
    button.SetFont(font);
}

CString Formatted(UINT id, LPCTSTR value) {
    CString format;
    format.LoadString(id);
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

// ---- Compose --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKuvSendImDialog, CKuvOperationDialog)
ON_BN_CLICKED(IDC_BUTTON_MESSAGE, OnSend)
ON_COMMAND(kSoftSend, OnSend)
ON_BN_CLICKED(IDC_BUTTON_INSERT, OnInsert)
ON_COMMAND(kSoftInsert, OnInsert)
ON_COMMAND(kSoftPrevPhrase, OnPrevPhrase)
ON_COMMAND(kSoftNextPhrase, OnNextPhrase)
ON_BN_CLICKED(IDCANCEL, OnCancel)
ON_COMMAND(kSoftCancel, OnSoftCancel)
ON_NOTIFY_EX(KUVUI_CODE_STATE_CHANGED, IDC_SIP_CONTROL, OnStateChanged)
ON_NOTIFY_EX(KUVUI_CODE_IM_SENDED, IDC_SIP_CONTROL, OnImSent)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvSendImDialog::CKuvSendImDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvOperationDialog(IDD_SEND_IM, pDoc, pParentWnd) {
    for (CKuvIconButton* button : {&m_btnCancel, &m_btnSend, &m_btnInsert}) {
        button->m_bTextBesideIconOff = TRUE;
    }
}

// Blocks until the dialog closes. Without a URI there is nobody to send to, so the dialog does not
// open at all; a missing name merely leaves the name in the header empty.
void CKuvSendImDialog::SetTarget(LPCTSTR uri, LPCTSTR name) {
    if (uri == nullptr || *uri == '\0') return;
    m_strTargetUri = uri;
    m_strTargetName = name != nullptr ? name : "";
    m_strHeader = Formatted(IDS_TO, m_strTargetName);
    DoModal();
}

// Decides the grid height, the layout and whether the phrase controls show. These must agree, so
// each of them asks here.
bool CKuvSendImDialog::HasPhrases() const {
    return m_pDoc != nullptr && !m_pDoc->m_phrases.IsEmpty();
}

void CKuvSendImDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    AttachButton(pDX, m_pDoc, IDCANCEL, m_btnCancel, 53, DialogFont());
    AttachButton(pDX, m_pDoc, IDC_BUTTON_MESSAGE, m_btnSend, 50, DialogFont());
    AttachButton(pDX, m_pDoc, IDC_BUTTON_INSERT, m_btnInsert, 56, DialogFont());
    DDX_Control(pDX, IDC_MESSAGE_TEXT, m_editText);
    DDX_Control(pDX, IDC_PHRASES, m_comboPhrases);
    m_editText.SetFont(DialogFont());
    m_comboPhrases.SetFont(DialogFont());
}

BOOL CKuvSendImDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_MESSAGE);
    SetWindowText(title);
    SetIcon(IDI_MESSAGE);
    // The message's command text must fit in one SIP text message: the field
    // takes no more than that, so nothing is cut on the way.
    m_editText.LimitText(KuvMaxMessageBytes());
    if (HasPhrases()) {
        // GetNext returns the current phrase and advances the position. An entry is selected right
        // away so that Insert works before the user has chosen one.
        for (POSITION pos = m_pDoc->m_phrases.GetHeadPosition(); pos != nullptr;) {
            m_comboPhrases.AddString(m_pDoc->m_phrases.GetNext(pos));
            m_comboPhrases.SetCurSel(0);
        }
        SetGridSize(41, 36);
    } else {
        SetGridSize(41, 31);
        m_comboPhrases.ShowWindow(SW_HIDE);
        m_btnInsert.ShowWindow(SW_HIDE);
    }
    return TRUE;
}

// Positions are in grid cells. With phrases the edit field starts at row 10 and the buttons at row
// 30 of 36; without them everything moves up five rows, to 5 and 25 of 31.
void CKuvSendImDialog::LayoutControls(const CRect&) {
    int d = 5;
    if (HasPhrases()) {
        MoveControl(&m_comboPhrases, 1, 5, 30, 15);
        MoveControl(&m_btnInsert, 32, 5, 8, 4);
        d = 0;
    }
    MoveControl(&m_editText, 1, 10 - d, 39, 19);
    MoveControl(&m_btnSend, 1, 30 - d, 25, 5);
    MoveControl(&m_btnCancel, 27, 30 - d, 13, 5);
}

BOOL CKuvSendImDialog::OnEraseBkgnd(CDC* pDC) {
    // The default processing runs first so that the document's colours and the header are painted
    // over its result.
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[5]);
        DrawCaption(pDC, m_pDoc->Colours()[86]);
    }
    DrawGridText(pDC, m_strHeader, 1, 1, 39, 4, kHeaderFormat, FALSE);
    return TRUE;
}

void CKuvSendImDialog::OnInsert() {
    const int selected = m_comboPhrases.GetCurSel();
    // A negative index means that no phrase is selected, as with an empty list.
    if (selected < 0) return;
    CString phrase;
    m_comboPhrases.GetLBText(selected, phrase);
    // Appended before the length check, so the line break counts as two of the bytes that must
    // fit.
    phrase += "\r\n";
    // A phrase that no longer fits whole is not inserted in part.
    int start = 0;
    int end = 0;
    m_editText.GetSel(start, end);
    // The selected text will be replaced, so its length is taken off. If the limit were 100, 95
    // bytes with 20 selected and a 22-byte phrase give 97 and fit; with nothing selected the sum
    // is 117 and the dialog only beeps.
    if (m_editText.GetWindowTextLength() - (end - start) + phrase.GetLength() >
        KuvMaxMessageBytes()) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    m_editText.ReplaceSel(phrase, FALSE);
}

// Steps back and wraps at the start: with three phrases, index 0 gives -1 and so selects 2. With
// no selection it also lands on the last phrase.
void CKuvSendImDialog::OnPrevPhrase() {
    const int count = m_comboPhrases.GetCount();
    if (count <= 0) return;
    const int selected = m_comboPhrases.GetCurSel() - 1;
    m_comboPhrases.SetCurSel(selected < 0 ? count - 1 : selected);
}

void CKuvSendImDialog::OnNextPhrase() {
    const int count = m_comboPhrases.GetCount();
    if (count <= 0) return;
    const int selected = m_comboPhrases.GetCurSel() + 1;
    // Wraps at the end: with three phrases, index 2 gives 3 and so selects 0.
    m_comboPhrases.SetCurSel(selected >= count ? 0 : selected);
}

void CKuvSendImDialog::OnSend() {
    CString text;
    m_editText.GetWindowText(text);
    if (text.IsEmpty() || m_pDoc == nullptr) return;
    // Disabled before the message is handed over, so that another click on the button cannot send
    // the same text again. The outcome arrives later in OnImSent.
    m_btnSend.EnableWindow(FALSE);
    m_pDoc->SendIM(m_strTargetUri, m_strTargetName, text);
}

// Returning TRUE marks the notification as handled, so it is not routed on to further handlers.
BOOL CKuvSendImDialog::OnImSent(UINT, NMHDR* pHeader, LRESULT*) {
    if (m_pDoc == nullptr) return TRUE;
    if (RecordOf<KUVUI_IMSended>(pHeader)->m_nResult == kResultFailed) {
        m_pDoc->ReportError(IDS_ERR_SEND_MESSAGE, MB_ICONINFORMATION);
    } else {
        m_pDoc->EndOperation();
    }
    return TRUE;
}

// Leaves the ending to the document and does not call EndDialog here, unlike OnClose of the
// received-message dialog.
void CKuvSendImDialog::OnCancel() {
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
}

// ---- Received -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKuvReceiveImDialog, CKuvClientDialog)
ON_BN_CLICKED(IDC_BUTTON_MESSAGE, OnReply)
ON_COMMAND(kSoftSend, OnReply)
ON_BN_CLICKED(IDC_BUTTON_CLOSE, OnClose)
ON_COMMAND(kSoftClose, OnClose)
ON_COMMAND(kSoftCancel, OnClose)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKuvReceiveImDialog::CKuvReceiveImDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd)
    : CKuvClientDialog(IDD_RECEIVE_IM, pDoc, pParentWnd) {
    m_btnClose.m_bTextBesideIconOff = TRUE;
    m_btnReply.m_bTextBesideIconOff = TRUE;
}

// Null arguments become empty strings. The text is only stored here; OnInitDialog puts it into the
// edit field once that exists.
void CKuvReceiveImDialog::SetMessage(LPCTSTR uri, LPCTSTR name, LPCTSTR text) {
    m_strSenderUri = uri != nullptr ? uri : "";
    m_strSenderName = name != nullptr ? name : "";
    m_strMessage = text != nullptr ? text : "";
    m_strHeader = Formatted(IDS_FROM, m_strSenderName);
    DoModal();
}

void CKuvReceiveImDialog::DoDataExchange(CDataExchange* pDX) {
    CKuvClientDialog::DoDataExchange(pDX);
    // The message field of this dialog carries the id IDC_BUTTON_STOP although it is an edit
    // control.
    DDX_Control(pDX, IDC_BUTTON_STOP, m_editText);
    AttachButton(pDX, m_pDoc, IDC_BUTTON_CLOSE, m_btnClose, 53, DialogFont());
    AttachButton(pDX, m_pDoc, IDC_BUTTON_MESSAGE, m_btnReply, 35, DialogFont());
    m_editText.SetFont(DialogFont());
}

BOOL CKuvReceiveImDialog::OnInitDialog() {
    CKuvClientDialog::OnInitDialog();
    CString title;
    title.LoadString(IDS_TITLE_RECEIVED_MESSAGE);
    SetWindowText(title);
    SetIcon(IDI_MESSAGE);
    SetGridSize(41, 31);
    // Must follow the base initialisation, which is when DoDataExchange attaches the edit control.
    m_editText.SetWindowText(m_strMessage);
    if (m_pDoc != nullptr) {
        // The reply button is hidden when messaging is switched off. The timer is started only if
        // automatic closing is set; otherwise the dialog waits for the user.
        if (m_pDoc->m_nUseIm == 0) m_btnReply.ShowWindow(SW_HIDE);
        m_pDoc->m_alert.NotifyMessage();
        if (m_pDoc->m_nUseImAutoClose != 0) SetTimer(kAutoCloseTimer, kAutoCloseMs);
    }
    GotoDlgCtrl(&m_btnClose);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
    // first control in tab order.
    return FALSE;
}

// The same cells as the compose dialog without phrases, in the same 41 x 31 grid.
void CKuvReceiveImDialog::LayoutControls(const CRect&) {
    MoveControl(&m_editText, 1, 5, 39, 19);
    MoveControl(&m_btnReply, 1, 25, 25, 5);
    MoveControl(&m_btnClose, 27, 25, 13, 5);
}

BOOL CKuvReceiveImDialog::OnEraseBkgnd(CDC* pDC) {
    Default();
    if (m_pDoc != nullptr) {
        FillBackground(pDC, m_pDoc->Colours()[6]);
        DrawCaption(pDC, m_pDoc->Colours()[87]);
    }
    DrawGridText(pDC, m_strHeader, 1, 1, 39, 4, kHeaderFormat, FALSE);
    return TRUE;
}

void CKuvReceiveImDialog::OnReply() {
    // OpenSendIm takes the name before the URI, the reverse of SetMessage.
    if (m_pDoc != nullptr) m_pDoc->OpenSendIm(m_strSenderName, m_strSenderUri);
}

// The close button, both soft keys and the timer all end here. The document ends its operation
// first, then the modal loop is left.
void CKuvReceiveImDialog::OnClose() {
    if (m_pDoc != nullptr) m_pDoc->EndOperation();
    EndDialog(IDCANCEL);
}

void CKuvReceiveImDialog::OnTimer(UINT_PTR nIDEvent) {
    // A window timer repeats until it is killed, so it is stopped before closing and cannot call
    // OnClose a second time.
    KillTimer(nIDEvent);
    OnClose();
}
