// The standard controls as framework classes: CButton, CStatic, CEdit,
// CComboBox, CSliderCtrl, CProgressCtrl, CTabCtrl.
#pragma once

#include "afx/dc.h"
#include "afx/wnd.h"

class AFX_EXT_CLASS CButton : public CWnd {
public:
    // Construction is in two steps: the object comes first, then Create makes its window. nID is
    // the id that ON_CONTROL entries in the parent's map match.
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCheck() const;
    void SetCheck(int nCheck);
    UINT GetState() const;
    void SetState(BOOL bHighlight);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    // Owner-drawn buttons draw themselves here (WM_DRAWITEM reflected).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Reflected messages enter here, and WM_DRAWITEM goes on to DrawItem; an override must pass on
    // what it does not handle, or owner drawing stops.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class AFX_EXT_CLASS CStatic : public CWnd {
public:
    // The default id suits labels nobody looks up; several may share it, so give a distinct one to
    // find the control by id.
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID = 0xFFFF);
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
};

class AFX_EXT_CLASS CEdit : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Offsets count characters; 0 and -1 select the whole text.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // nEndChar is the offset just after the selection: with characters 2 to 4 selected, the
    // results are 2 and 5.
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    void LimitText(int nChars = 0);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
};

class AFX_EXT_CLASS CComboBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Use the returned index, since a sorted box may not place the text last.
    int AddString(LPCTSTR lpszString);
    int InsertString(int nIndex, LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    // The buffer needs GetLBTextLen plus one for the terminator: 6 characters for a 5-character
    // item.
    int GetLBText(int nIndex, LPTSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
};

class AFX_EXT_CLASS CSliderCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetPos() const;
    void SetPos(int nPos);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
};

class AFX_EXT_CLASS CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The short parameters stop at 32767; a range of 0 to 40000 needs SetRange32.
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const;
    int SetPos(int nPos);
    int OffsetPos(int nPos);
};

class AFX_EXT_CLASS CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    LONG InsertItem(int nItem, LPCTSTR lpszItem);
    LONG InsertItem(int nItem, TCITEM* pTabCtrlItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    // Selecting from code sends no TCN_SELCHANGE, so callers must switch pages themselves.
    int SetCurSel(int nItem);
    // bLarger FALSE: the display area of a window rectangle; TRUE: the reverse.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
};
