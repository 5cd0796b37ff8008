// The framework classes of the standard controls.
#include "afx/controls.h"

#include <cstring>
#include <vector>

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID) {
    // The system's predefined button class does the painting and input handling, so the kind of
    // button (push, check, radio, owner-drawn) depends entirely on the BS_ bits in dwStyle.
    return CWnd::Create(WC_BUTTON, lpszCaption, dwStyle, rect, pParentWnd, nID);
}
int CButton::GetCheck() const {
    return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}
// Takes the BST_ values: 0 unchecked, 1 checked, 2 indeterminate, the last meaningful only for
// three-state buttons.
void CButton::SetCheck(int nCheck) {
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
}
UINT CButton::GetState() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0));
}
// Changes only the pushed look; the check state set through SetCheck stays as it was.
void CButton::SetState(BOOL bHighlight) {
    SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight));
}
UINT CButton::GetButtonStyle() const {
    // The button type and its nearby flags sit in the low byte of the window style. For example,
    // 0x50010003 gives 0x03, an auto check box, while WS_ bits and higher BS_ flags such as
    // BS_MULTILINE are dropped.
    return GetStyle() & 0xFF;
}
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    SendMessage(BM_SETSTYLE, nStyle, bRedraw);
}
// Draws nothing, yet OnChildNotify still reports WM_DRAWITEM as handled, so an owner-drawn button
// gets no picture from this body.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Windows sends WM_DRAWITEM to the parent of an owner-drawn control; here it arrives back at
    // the button itself, with lParam pointing to the drawing data.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // The message result goes out through pResult, which may be null, while the return value
        // separately says that the notification was handled.
        if (pResult != nullptr) *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID) {
    return CWnd::Create(WC_STATIC, lpszText, dwStyle, rect, pParentWnd, nID);
}
// Returns the icon that was shown before, or null if there was none. The control does not destroy
// the replaced icon, so its owner still has to.
HICON CStatic::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon)));
}
HICON CStatic::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0));
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_EDIT, "", dwStyle, rect, pParentWnd, nID);
}
// Positions are zero-based and the end is exclusive: 2 and 5 select three characters. 0 and -1
// select everything, and a start of -1 removes the selection.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
}
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    // The positions come back through these two variables because the message's own return value
    // packs them into 16 bits each. Equal values mean that nothing is selected and give the caret
    // position.
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                  reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
}
// With no selection, the text is inserted at the caret. Passing FALSE for bCanUndo means the
// replacement cannot be undone.
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo),
                reinterpret_cast<LPARAM>(lpszNewText));
}
// Limits what the user can type or paste; text already present or set by the program is not
// shortened.
void CEdit::LimitText(int nChars) {
    SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars));
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_COMBOBOX, "", dwStyle, rect, pParentWnd, nID);
}
// Returns the new item's index, or a negative error code. In a CBS_SORT combo box the item lands
// at its sorted place, so use the returned index rather than assuming the end.
int CComboBox::AddString(LPCTSTR lpszString) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
}
// Unlike AddString, this does not sort, even with CBS_SORT; an index of -1 appends.
int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex),
                                        reinterpret_cast<LPARAM>(lpszString)));
}
// Returns the number of items left, not the deleted index. Later items move down by one.
int CComboBox::DeleteString(UINT nIndex) {
    return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex));
}
void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}
int CComboBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0));
}
int CComboBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0));
}
// Passing -1 clears the selection. The parent gets no CBN_SELCHANGE for a change made this way, so
// dependent state must be updated by the caller.
int CComboBox::SetCurSel(int nSelect) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect)));
}
// The caller's buffer must hold GetLBTextLen(nIndex) characters plus the terminator, since the
// message carries no buffer size.
int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(nIndex),
                                          reinterpret_cast<LPARAM>(lpszText)));
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    const int length = GetLBTextLen(nIndex);
    // An invalid index yields CB_ERR, which is -1. Stopping here keeps that value out of the size
    // calculation below.
    if (length < 0) {
        rString.Empty();
        return;
    }
    // GetLBTextLen leaves out the terminator, hence the extra byte: "Red" has length 3 and needs
    // 4. Zero filling keeps the buffer a valid empty string if the copy fails.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    GetLBText(nIndex, buffer.data());
    rString = buffer.data();
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(TRACKBAR_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
int CSliderCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, TBM_GETPOS, 0, 0));
}
void CSliderCtrl::SetPos(int nPos) {
    // TRUE makes the slider repaint at its new position.
    SendMessage(TBM_SETPOS, TRUE, nPos);
}
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw) {
    // Both limits share one LPARAM, minimum in the low word and maximum in the high word, so each
    // has only 16 bits: 0 to 100 becomes 0x00640000. SetRangeMin and SetRangeMax pass a full value
    // for wider limits.
    SendMessage(TBM_SETRANGE, static_cast<WPARAM>(bRedraw), MAKELPARAM(nMin, nMax));
}
void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin);
}
void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) {
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
}
int CSliderCtrl::GetRangeMin() const {
    return static_cast<int>(::SendMessage(m_hWnd, TBM_GETRANGEMIN, 0, 0));
}
int CSliderCtrl::GetRangeMax() const {
    return static_cast<int>(::SendMessage(m_hWnd, TBM_GETRANGEMAX, 0, 0));
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(PROGRESS_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
void CProgressCtrl::SetRange(short nLower, short nUpper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}
// Sends each limit in its own parameter, so the range is not bound to the 16-bit values of
// SetRange.
void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    // The wParam picks the limit: TRUE asks for the lower one, FALSE for the upper one.
    nLower = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, TRUE, 0));
    nUpper = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, FALSE, 0));
}
int CProgressCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0));
}
int CProgressCtrl::SetPos(int nPos) {
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos)));
}
// Moves the bar relative to its current position and, like SetPos, returns the position before the
// change.
int CProgressCtrl::OffsetPos(int nPos) {
    return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos)));
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_TABCONTROL, "", dwStyle, rect, pParentWnd, nID);
}
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    TCITEM item{};
    // Only members named in the mask are read, so the new tab gets a label but no image or item
    // data.
    item.mask = TCIF_TEXT;
    // TCITEM also serves for reading text back, so its pointer is not const. Insertion only reads
    // the string, which makes the cast acceptable.
    item.pszText = const_cast<LPSTR>(lpszItem);
    return InsertItem(nItem, &item);
}
LONG CTabCtrl::InsertItem(int nItem, TCITEM* pTabCtrlItem) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem),
                                         reinterpret_cast<LPARAM>(pTabCtrlItem)));
}
BOOL CTabCtrl::DeleteItem(int nItem) {
    return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem)));
}
BOOL CTabCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS));
}
int CTabCtrl::GetItemCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, TCM_GETITEMCOUNT, 0, 0));
}
int CTabCtrl::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, TCM_GETCURSEL, 0, 0));
}
// Returns the previously selected index, or -1. It sends no TCN_SELCHANGE, so the caller must
// switch the visible page itself.
int CTabCtrl::SetCurSel(int nItem) {
    return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem)));
}
// Rewrites the rectangle in place. FALSE turns the tab control's window rectangle into the area
// left for page content; TRUE goes the other way, from a wanted content area to the window size
// needed.
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect) {
    SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect));
}
