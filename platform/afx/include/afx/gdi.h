// Win32-lite drawing interface: colours, fonts, device contexts, text output,
// frames, icons and image lists. Everything here runs on the window's thread.
//
// A device context (HDC) holds the selected font, text colour, background mode
// and colour, and draws onto a surface that the backend gives (a window being
// painted) or onto nothing (a memory context, which only measures). Text is
// measured with the backend's metrics, so layout is the same code everywhere.
#pragma once

#include "win/types.h"

using COLORREF = DWORD;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPINT = int*;
// Red lands in the low byte, green in bits 8 to 15 and blue in bits 16 to 23, so RGB(0x12, 0x34,
// 0x56) is 0x00563412. Each part is cut to a BYTE first (256 becomes 0), and the top byte stays 0.
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
// The three getters ignore the top byte, so CLR_NONE would read as 255, 255, 255; test for the
// special values before splitting a colour.
#define GetRValue(c) (static_cast<BYTE>((c)&0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))
// Both special values have a nonzero top byte, which RGB never produces, so they cannot collide
// with a real colour.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// Each handle points to its own incomplete struct type, so the compiler rejects an HDC passed
// where an HICON is expected.
struct HDC__;
using HDC = HDC__*;
// Fonts, brushes, pens and bitmaps are one type to the compiler, so SelectObject and DeleteObject
// take any of them, but a brush passed as a font goes unnoticed at compile time.
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HBITMAP = HGDIOBJ;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

// The size includes the terminating zero, which leaves 31 characters for a face name.
#define LF_FACESIZE 32
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1

struct LOGFONT {
    LONG lfHeight;  // < 0: character height in pixels; > 0: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

// As in Win32, tmHeight is ascent plus descent; tmExternalLeading is extra space between lines and
// is not part of it.
struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

using LPTEXTMETRIC = TEXTMETRIC*;

// BeginPaint fills this, and the same structure goes to EndPaint when the painting is done.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// System colours (a fixed palette: the classic desktop scheme).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// The 3D names reuse the numbers of the button colours, so a switch cannot have a case for both
// names of a pair.
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// DrawText formats.
#define DT_TOP 0x00000000
// DT_TOP and DT_LEFT are 0 and cannot be tested with &; they apply when no other alignment bit is
// set.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// In Win32, DT_VCENTER and DT_BOTTOM take effect only together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
// Without this flag an & is not drawn but underlines the character after it, as in "E&xit".
#define DT_NOPREFIX 0x00000800
#define DT_EDITCONTROL 0x00002000
#define DT_END_ELLIPSIS 0x00008000

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// DrawFrameControl.
#define DFC_BUTTON 4
// Being 0, the check box is the kind meant when neither the radio nor the push bit is set. State
// bits are OR-ed on: a pressed push button is 0x0010 | 0x0200 = 0x0210.
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000

// DrawEdge.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
// An edge is two nested lines, one outer and one inner: raised is 1 | 4 = 5, sunken is 2 | 8 = 10.
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)

// DrawIconEx.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

// Image lists.
#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLORDDB 0x00FE
#define ILC_COLOR4 0x0004
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_BLEND25 0x0002
// ILD_FOCUS and ILD_SELECTED are other names for the two blend bits, so drawing code cannot tell
// them apart.
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x0004
#define ILD_SELECTED ILD_BLEND50

// Objects.
HFONT CreateFontIndirect(const LOGFONT* lf);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
#define PS_SOLID 0
#define PS_DOT 2
#define PS_NULL 5
HGDIOBJ GetStockObject(int index);
// Objects from the Create calls belong to the caller and end here. Select the previous object back
// into the context before deleting one that is in use.
BOOL DeleteObject(HGDIOBJ object);
// For a font: copies its LOGFONT; returns the bytes copied (0 on failure).
int GetObject(HGDIOBJ object, int size, LPVOID buffer);

// Device contexts.
HDC GetDC(HWND hwnd);
// Each way of getting a context has its own end: GetDC with ReleaseDC, CreateCompatibleDC with
// DeleteDC, BeginPaint with EndPaint.
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Returns the object that was selected before; keep it to restore the context afterwards.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, SIZE* size);
// The height of the text drawn (or measured with DT_CALCRECT, which also
// updates rect); 0 on failure. count -1: zero-terminated.
int DrawText(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format);
// dx gives the advance of each character; nullptr uses the font's own widths.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const int* dx);
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count);
// The right and bottom edges are outside the fill: a rectangle from 0 to 10 covers pixels 0 to 9.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL DrawFocusRect(HDC hdc, const RECT* rect);
BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state);
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
// Sets the point where the next LineTo starts. LineTo then moves it to its own end, so successive
// calls draw a connected line.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
BOOL LineTo(HDC hdc, int x, int y);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                UINT flags);
// Can only shrink the clip area; to widen it again, call SaveDC first and RestoreDC with the
// number it returned.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);

// Icons (from resources: afx/resource.h) and image lists.
BOOL DestroyIcon(HICON icon);
HICON CopyIcon(HICON icon);
BOOL GetIconSize(HICON icon, SIZE* size);
// initial only reserves room: the list starts with no images, and grow is the step by which it is
// enlarged.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_AddIcon(HIMAGELIST list, HICON icon);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
// Later images move down by one, so indexes stored elsewhere must be adjusted after a removal.
BOOL ImageList_Remove(HIMAGELIST list, int index);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC hdc, int x, int y, int dx, int dy,
                      COLORREF background, COLORREF foreground, UINT style);
