// GDI objects and device contexts of the framework: CFont, CBrush, CPen, CDC,
// CPaintDC, CClientDC and CImageList.
#pragma once

#include "afx/afxdefs.h"
#include "afx/cstring.h"
#include "afx/gdi.h"
#include "afx/geometry.h"

// Pairs each GDI handle with a C++ object, so that drawing code passes objects and cleanup follows
// their lifetime. A wrapper starts with a null handle and gains one by creating or attaching it.
// Fonts, brushes and pens are then selected into a CDC, whose state decides how later calls draw.
// Copying is deleted for objects, contexts and image lists, because two wrappers of one handle
// could both release it.
class CWnd;

class AFX_EXT_CLASS CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    int GetObject(int nCount, LPVOID lpObject) const;

    HGDIOBJ m_hObject = nullptr;
};

class AFX_EXT_CLASS CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    // nPointSize in tenths of a point.
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName);
    int GetLogFont(LOGFONT* pLogFont) const;
    // Hands out the handle without giving it up, and null before a font has been created or
    // attached.
    operator HFONT() const { return m_hObject; }  // NOLINT
    // A CFont for a handle: a temporary that does not own it.
    static CFont* FromHandle(HFONT hFont);
};

class AFX_EXT_CLASS CBrush : public CGdiObject {
public:
    CBrush() = default;
    // COLORREF is a plain integer, so explicit keeps a number from silently becoming a brush.
    explicit CBrush(COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor);
    operator HBRUSH() const { return m_hObject; }  // NOLINT
};

class AFX_EXT_CLASS CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    operator HPEN() const { return m_hObject; }  // NOLINT
};

class AFX_EXT_CLASS CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // Deletes a context it made with CreateCompatibleDC.
    virtual ~CDC();

    // A CDC for a handle: a temporary that does not own it.
    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }  // NOLINT
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    // Returns the font selected before. Select that one back before deleting pFont, since GDI
    // objects must not be deleted while a context uses them.
    CFont* SelectObject(CFont* pFont);
    // A CBrush* or CPen* converts to its base pointer and lands here; a CFont* takes the exact
    // overload above.
    CGdiObject* SelectObject(CGdiObject* pObject);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CGdiObject* SelectStockObject(int nIndex);
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
    // Measures with the font selected at that moment, so select the drawing font first.
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;

    // lpRect is writable because DT_CALCRECT stores the measured rectangle in it instead of
    // drawing.
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                    LPINT lpDxWidths);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Takes a width and a height, not a right and bottom edge: (10, 20, 30, 40) fills x 10 to 49
    // exclusive of 40, that is 10 to 39, and y 20 to 59.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState);
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    // Drawn by XOR, so a second call with the same rectangle erases the first.
    void DrawFocusRect(LPCRECT lpRect);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(POINT point, HICON hIcon);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    // Can only shrink the clip region; bracket it with SaveDC and RestoreDC to get the wider
    // region back.
    int IntersectClipRect(LPCRECT lpRect);
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);

    HDC m_hDC = nullptr;

protected:
    bool m_bOwned = false;
};

class AFX_EXT_CLASS CPaintDC : public CDC {
public:
    // Begins painting for the window, and the destructor ends it, so create it only while handling
    // WM_PAINT.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd = nullptr;
};

class AFX_EXT_CLASS CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    // Kept because releasing a window's context needs the window as well as the context.
    HWND m_hWnd = nullptr;
};

class AFX_EXT_CLASS CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    virtual ~CImageList();
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL DeleteImageList();
    int Add(HICON hIcon);
    // Later images move down by one: after removing 1 from 0..3, the old image 2 is drawn as 1.
    BOOL Remove(int nImage);
    int GetImageCount() const;
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    BOOL DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg,
                UINT nStyle);
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

    HIMAGELIST m_hImageList = nullptr;
};
