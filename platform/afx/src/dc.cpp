// The framework's GDI objects and device contexts.
#include "afx/dc.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "afx/wnd.h"
#include "handle_slot.h"
#include "user_internal.h"

namespace {

// Temporary wrappers of handles the caller does not own: one per handle, kept
// while the handle lives.
template <class T, class H>
T* Temporary(H handle, bool (*alive)(H)) {
    static std::mutex lock;
    // Allocated once for each pair of wrapper and handle type and never freed, so the wrappers
    // stay usable while other static objects are being destroyed at exit.
    static auto* wrappers = new std::unordered_map<H, std::unique_ptr<T>>;
    std::lock_guard<std::mutex> guard(lock);
    // Dead handles are swept out before the lookup. Otherwise a handle value given to a new object
    // could find the wrapper of the old one. A returned pointer can therefore dangle once its
    // handle has died and another call has come through here.
    for (auto it = wrappers->begin(); it != wrappers->end();) {
        if (!alive(it->first)) {
            // The wrapper lets go of the handle before it is destroyed, so that its destructor
            // does not try to delete an object that is already gone.
            it->second->Detach();
            it = wrappers->erase(it);
        } else {
            ++it;
        }
    }
    // The lookup adds an empty entry for a new handle, which is filled below. Repeated calls with
    // a living handle return the same wrapper.
    auto& slot = (*wrappers)[handle];
    if (!slot) {
        slot = std::make_unique<T>();
        slot->Attach(handle);
    }
    return slot.get();
}

bool DcAlive(HDC hdc) {
    return afx::detail::LookupDC(hdc) != nullptr;
}

// Asks for a GDI object by handle without checking for a font, which matters because the
// SelectObject overloads also wrap other kinds of object through CFont::FromHandle.
bool FontAlive(HFONT font) {
    return afx::detail::LookupObject(font) != nullptr;
}

}  // namespace

// Deletes whatever is still attached, so a wrapper that only borrows its handle has to detach it
// first, as CTempFont does.
CGdiObject::~CGdiObject() {
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    return afx::detail::AttachHandle(m_hObject, hObject);
}

HGDIOBJ CGdiObject::Detach() {
    return afx::detail::DetachHandle(m_hObject);
}

BOOL CGdiObject::DeleteObject() {
    // The wrapper gives up the handle before GDI is asked to delete it, so it does not hold on to
    // it even if the deletion fails.
    HGDIOBJ object = Detach();
    return object != nullptr && ::DeleteObject(object);
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return ::GetObject(m_hObject, nCount, lpObject);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    return Attach(::CreateFontIndirect(lpLogFont));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName) {
    LOGFONT lf{};
    // Tenths of a point at 96 pixels per inch, as a character height.
    lf.lfHeight = -((nPointSize * 96 + 360) / 720);
    lf.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters into a zeroed struct, so a long name is cut off
    // and still ends in a NUL.
    if (lpszFaceName != nullptr) strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* pLogFont) const {
    return ::GetObject(m_hObject, sizeof(LOGFONT), pLogFont);
}

namespace {
class CTempFont : public CFont {
public:
    // Runs before the CGdiObject destructor and takes the borrowed handle away from it, so the
    // font survives its temporary wrapper.
    ~CTempFont() override { Detach(); }
};
// Needs no destructor of its own: Attach leaves m_bOwned alone, and CDC deletes just those
// contexts it owns.
class CTempDC : public CDC {};
}  // namespace

// The wrapper belongs to the table in Temporary, so callers must neither delete it nor keep it
// beyond the life of the handle.
CFont* CFont::FromHandle(HFONT hFont) {
    if (hFont == nullptr) return nullptr;
    return Temporary<CTempFont, HFONT>(hFont, &FontAlive);
}

CBrush::CBrush(COLORREF crColor) {
    // The result is dropped, so the constructor does not report a failed creation.
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return Attach(::CreateSolidBrush(crColor));
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    CreatePen(nPenStyle, nWidth, crColor);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

CDC::~CDC() {
    // Only a context made by CreateCompatibleDC is marked as owned. One that was merely attached
    // is left for its provider to release.
    if (m_bOwned && m_hDC != nullptr) ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC hDC) {
    if (hDC == nullptr) return nullptr;
    return Temporary<CTempDC, HDC>(hDC, &DcAlive);
}

BOOL CDC::Attach(HDC hDC) {
    return afx::detail::AttachHandle(m_hDC, hDC);
}

HDC CDC::Detach() {
    // Whoever takes the handle also takes over the duty to delete it, so the destructor must no
    // longer do so.
    m_bOwned = false;
    return afx::detail::DetachHandle(m_hDC);
}

// Refuses if a context is already held, which would otherwise be lost without being deleted. A
// null pDC asks for a context compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    if (m_hDC != nullptr) return FALSE;
    m_hDC = ::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr);
    m_bOwned = m_hDC != nullptr;
    return m_bOwned;
}

// Deletes the context even if it was only attached, unlike the destructor, which looks at
// m_bOwned.
BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) return FALSE;
    HDC hdc = Detach();
    return ::DeleteDC(hdc);
}

// Returns a temporary wrapper of the font that was selected before. Select it back before deleting
// the new font, since GDI objects should not be deleted while a context uses them.
CFont* CDC::SelectObject(CFont* pFont) {
    HGDIOBJ previous = ::SelectObject(m_hDC, pFont != nullptr ? pFont->m_hObject : nullptr);
    return CFont::FromHandle(previous);
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    HGDIOBJ previous = ::SelectObject(m_hDC, pObject != nullptr ? pObject->m_hObject : nullptr);
    // The previous object may be of any kind. It goes through the font wrapper table, but the
    // caller sees it only as a CGdiObject.
    return CFont::FromHandle(previous);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
    return ::SelectObject(m_hDC, hObject);
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    return CFont::FromHandle(::SelectObject(m_hDC, GetStockObject(nIndex)));
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
    return ::SetTextColor(m_hDC, crColor);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hDC);
}
COLORREF CDC::SetBkColor(COLORREF crColor) {
    return ::SetBkColor(m_hDC, crColor);
}
COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hDC);
}
int CDC::SetBkMode(int nBkMode) {
    return ::SetBkMode(m_hDC, nBkMode);
}
int CDC::GetBkMode() const {
    return ::GetBkMode(m_hDC);
}
BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
    return ::GetTextMetrics(m_hDC, lpMetrics);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
    // Starts at zero, and the result of the measuring call is not checked, so a failure that
    // writes nothing is returned as an empty size.
    SIZE size{0, 0};
    ::GetTextExtentPoint32(m_hDC, lpszString, nCount, &size);
    return CSize(size);
}

CSize CDC::GetTextExtent(const CString& str) const {
    return GetTextExtent(str, str.GetLength());
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return ::DrawText(m_hDC, str, str.GetLength(), lpRect, nFormat);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    return ::TextOut(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::TextOut(int x, int y, const CString& str) {
    return ::TextOut(m_hDC, x, y, str, str.GetLength());
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                     LPINT lpDxWidths) {
    return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush != nullptr ? pBrush->m_hObject : nullptr);
}

// Fills by drawing an opaque text rectangle without any text, which paints in the background
// colour and needs no brush. The context keeps `clr` as its background colour afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    // Negative sizes extend to the left or up, as Draw3dRect uses them.
    if (cx < 0) {
        // The origin moves before the sign is turned: x = 30 with cx = -1 becomes x = 29 with cx =
        // 1, the column just left of 30.
        x += cx;
        cx = -cx;
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
    }
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FrameRect(m_hDC, lpRect, pBrush != nullptr ? pBrush->m_hObject : nullptr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    if (lpRect == nullptr) return;
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, clrTopLeft, clrBottomRight);
}

// Draws four one-pixel strips inside the rectangle. For 0, 0, 10, 5 the top covers x 0 to 8 and
// the left side y 0 to 3, while the right side is column 9 and the bottom is row 4. The top right
// and bottom left corners thus get the bottom-right colour. The background colour stays changed,
// as with FillSolidRect.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

BOOL CDC::DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState) {
    return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) {
    return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags);
}

void CDC::DrawFocusRect(LPCRECT lpRect) {
    ::DrawFocusRect(m_hDC, lpRect);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

BOOL CDC::DrawIcon(POINT point, HICON hIcon) {
    return ::DrawIcon(m_hDC, point.x, point.y, hIcon);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT previous{0, 0};
    ::MoveToEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}

int CDC::IntersectClipRect(LPCRECT lpRect) {
    // 0 is the GDI error value for region calls, so a null rectangle reads as a failure and the
    // clip region stays as it was.
    if (lpRect == nullptr) return 0;
    return ::IntersectClipRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC) {
    return ::RestoreDC(m_hDC, nSavedDC);
}

// Keeps the window handle rather than the CWnd, so the destructor can end the painting without the
// wrapper. The same m_ps has to go to BeginPaint and EndPaint.
CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    // The context belongs to BeginPaint, so it is detached first and handed back by EndPaint, not
    // deleted by CDC.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// A null window asks for the context of the whole screen. The constructor and destructor pair
// GetDC with ReleaseDC, so the object should live no longer than the drawing.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr) {
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

CImageList::~CImageList() {
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    // Creating over an existing list is refused, because the old handle would be lost; call
    // DeleteImageList first.
    if (m_hImageList != nullptr) return FALSE;
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    HIMAGELIST list = m_hImageList;
    // Cleared before the list is destroyed, so a later call or the destructor finds nothing left
    // to destroy.
    m_hImageList = nullptr;
    return ImageList_Destroy(list);
}

int CImageList::Add(HICON hIcon) {
    return ImageList_AddIcon(m_hImageList, hIcon);
}

BOOL CImageList::Remove(int nImage) {
    return ImageList_Remove(m_hImageList, nImage);
}

int CImageList::GetImageCount() const {
    return ImageList_GetImageCount(m_hImageList);
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
    // A null context gives FALSE before its handle is read; otherwise the result is that of the
    // image list call.
    return pDC != nullptr && ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
}

BOOL CImageList::DrawEx(CDC* pDC, int nImage, POINT pt, SIZE sz, COLORREF clrBk, COLORREF clrFg,
                        UINT nStyle) {
    return pDC != nullptr && ImageList_DrawEx(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, sz.cx,
                                              sz.cy, clrBk, clrFg, nStyle);
}
