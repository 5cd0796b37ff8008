// Message-map entries of window messages with their arguments unpacked
// (ON_WM_CREATE, ON_WM_PAINT, ...), of reflected notifications and of button
// clicks. Each calls the handler of the same name in the class of the map.
#pragma once

#include "afx/wnd.h"

// An entry for `message` whose body sees `self` (the class of the map), `wp`,
// `lp` and `result` (LRESULT&, preset to 0).
#define AFX_WM_ENTRY(message, body)                                          \
    {static_cast<UINT>(message),                                             \
     0,                                                                      \
     0,                                                                      \
     0,                                                                      \
     nullptr,                                                                \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {               \
         [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(target); \
         [[maybe_unused]] WPARAM wp = call.wParam;                           \
         [[maybe_unused]] LPARAM lp = call.lParam;                           \
         LRESULT resultValue = 0;                                            \
         [[maybe_unused]] LRESULT& result = resultValue;                     \
         body;                                                               \
         if (call.pResult != nullptr) *call.pResult = resultValue;           \
         return TRUE;                                                        \
     }},

// LOWORD and HIWORD give unsigned values, so each half goes through short to get its sign back. A
// position left of or above the origin is negative: lp 0x0014FFF6 gives (-10, 20), where plain
// LOWORD would give 65526 for x.
#define AFX_POINT_OF(lp) CPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))

// The return value of OnCreate becomes the result of the message; under the Win32 contract -1
// refuses the window. Like the other entries here, this one works only inside a message map, where
// ThisClass is defined, and it ends in a comma, so entries follow one another without separators.
#define ON_WM_CREATE() \
    AFX_WM_ENTRY(WM_CREATE, result = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lp)))
// With no result to pass on, the preset 0 is reported and the entry still returns TRUE. A handler
// that wants the base behaviour has to call the base class itself.
#define ON_WM_DESTROY() AFX_WM_ENTRY(WM_DESTROY, self->OnDestroy())
#define ON_WM_NCDESTROY() AFX_WM_ENTRY(WM_NCDESTROY, self->OnNcDestroy())
#define ON_WM_CLOSE() AFX_WM_ENTRY(WM_CLOSE, self->OnClose())
// wp is the kind of sizing, and lp packs the client width low and the height high: 0x01E00280
// gives 640 by 480.
#define ON_WM_SIZE()                                                                          \
    AFX_WM_ENTRY(WM_SIZE, self->OnSize(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)), \
                                       static_cast<short>(HIWORD(lp))))
// The short casts keep the sign, so a window partly off the left or top edge reports negative
// coordinates.
#define ON_WM_MOVE()      \
    AFX_WM_ENTRY(WM_MOVE, \
                 self->OnMove(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))))
#define ON_WM_PAINT() AFX_WM_ENTRY(WM_PAINT, self->OnPaint())
// wp carries the device context to erase. The handler's answer is the message result, where
// nonzero means that the background is done.
#define ON_WM_ERASEBKGND()      \
    AFX_WM_ENTRY(WM_ERASEBKGND, \
                 result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wp))))
// The timer id keeps its full pointer width; lp is not handed on.
#define ON_WM_TIMER() AFX_WM_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wp)))
// This point is in screen coordinates, unlike that of the mouse button and move entries below,
// which is relative to the client area. The returned hit code decides what MouseInput does with a
// press.
#define ON_WM_NCHITTEST() AFX_WM_ENTRY(WM_NCHITTEST, result = self->OnNcHitTest(AFX_POINT_OF(lp)))
// The handler takes its arguments in another order than they are packed: the state from the low
// word of wp, the other window from lp, then the minimized flag from the high word of wp.
#define ON_WM_ACTIVATE()                                                                    \
    AFX_WM_ENTRY(WM_ACTIVATE,                                                               \
                 self->OnActivate(LOWORD(wp), CWnd::FromHandle(reinterpret_cast<HWND>(lp)), \
                                  HIWORD(wp) != 0))
// wp names the window that loses the focus. It is null when no window had it before.
#define ON_WM_SETFOCUS() \
    AFX_WM_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wp))))
// Here wp names the window that receives the focus, the opposite side of WM_SETFOCUS.
#define ON_WM_KILLFOCUS() \
    AFX_WM_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wp))))
// wp is the sending window. By the Win32 contract the data behind lp is valid only during the
// call, so a handler that needs it later must copy it.
#define ON_WM_COPYDATA()                                                                 \
    AFX_WM_ENTRY(WM_COPYDATA,                                                            \
                 result = self->OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(wp)), \
                                           reinterpret_cast<COPYDATASTRUCT*>(lp)))
// lp is passed on whole. Win32 reserves the low four bits of the command, so handlers usually
// compare it after masking with 0xFFF0.
#define ON_WM_SYSCOMMAND() \
    AFX_WM_ENTRY(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wp), lp))
#define ON_WM_SHOWWINDOW() \
    AFX_WM_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp)))
#define ON_WM_LBUTTONDOWN() \
    AFX_WM_ENTRY(WM_LBUTTONDOWN, self->OnLButtonDown(static_cast<UINT>(wp), AFX_POINT_OF(lp)))
#define ON_WM_LBUTTONUP() \
    AFX_WM_ENTRY(WM_LBUTTONUP, self->OnLButtonUp(static_cast<UINT>(wp), AFX_POINT_OF(lp)))
// This arrives in place of the second WM_LBUTTONDOWN, and only for classes with CS_DBLCLKS. A
// double click is therefore seen as down, up, double click, up.
#define ON_WM_LBUTTONDBLCLK() \
    AFX_WM_ENTRY(WM_LBUTTONDBLCLK, self->OnLButtonDblClk(static_cast<UINT>(wp), AFX_POINT_OF(lp)))
#define ON_WM_RBUTTONDOWN() \
    AFX_WM_ENTRY(WM_RBUTTONDOWN, self->OnRButtonDown(static_cast<UINT>(wp), AFX_POINT_OF(lp)))
// While the mouse is captured the point may lie outside the window, so negative values are normal
// here.
#define ON_WM_MOUSEMOVE() \
    AFX_WM_ENTRY(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(wp), AFX_POINT_OF(lp)))
// The low word of lp is the repeat count and the high word the flags. Modifier bits set by
// KeyDataOf move down by 16 there: Shift, bit 25 of lp, is 0x0200 in the flags.
#define ON_WM_KEYDOWN() \
    AFX_WM_ENTRY(WM_KEYDOWN, self->OnKeyDown(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp)))
// A release also has bits 30 and 31 of lp set, which show up as 0xC000 in the flags.
#define ON_WM_KEYUP() \
    AFX_WM_ENTRY(WM_KEYUP, self->OnKeyUp(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp)))
// wp is a character here, not a virtual key as in the two entries above.
#define ON_WM_CHAR() \
    AFX_WM_ENTRY(WM_CHAR, self->OnChar(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp)))
// The low word of wp is the scroll code and the high word a 16-bit position. lp is the control, or
// null for the window's own scroll bar. TrackbarMoved sends this message as well, so a handler
// should tell senders apart by window, not by the pointer's type.
#define ON_WM_HSCROLL()                                                     \
    AFX_WM_ENTRY(WM_HSCROLL, self->OnHScroll(LOWORD(wp), HIWORD(wp),        \
                                             reinterpret_cast<CScrollBar*>( \
                                                 CWnd::FromHandle(reinterpret_cast<HWND>(lp)))))
#define ON_WM_VSCROLL()                                                     \
    AFX_WM_ENTRY(WM_VSCROLL, self->OnVScroll(LOWORD(wp), HIWORD(wp),        \
                                             reinterpret_cast<CScrollBar*>( \
                                                 CWnd::FromHandle(reinterpret_cast<HWND>(lp)))))
// The parentheses around the two expressions are needed: a bare comma between them would split the
// macro argument. The result TRUE reports the item as drawn, as OnDrawItem returns nothing to use.
#define ON_WM_DRAWITEM()                                                                          \
    AFX_WM_ENTRY(WM_DRAWITEM,                                                                     \
                 (self->OnDrawItem(static_cast<int>(wp), reinterpret_cast<LPDRAWITEMSTRUCT>(lp)), \
                  result = TRUE))
#define ON_WM_ENABLE() AFX_WM_ENTRY(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wp)))

// void handler() for a notification code of WM_COMMAND that the control
// reflected to itself.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)        \
    {static_cast<UINT>(WM_REFLECT_BASE + WM_COMMAND),     \
     static_cast<UINT>(static_cast<WORD>(wNotifyCode)),   \
     0,                                                   \
     0,                                                   \
     nullptr,                                             \
     [](CCmdTarget* target, const AFX_MSGCALL&) -> BOOL { \
         AFX_THIS_CALL(AfxPmCommand, memberFxn)();        \
         return TRUE;                                     \
     }},
// void handler(NMHDR*, LRESULT*) for a WM_NOTIFY code that the control reflected.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                \
    {static_cast<UINT>(WM_REFLECT_BASE + WM_NOTIFY),                             \
     static_cast<UINT>(static_cast<WORD>(wNotifyCode)),                          \
     0,                                                                          \
     0,                                                                          \
     nullptr,                                                                    \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {                   \
         auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                   \
         if (notify == nullptr) return FALSE;                                    \
         AFX_THIS_CALL(AfxPmNotify, memberFxn)(notify->pNMHDR, notify->pResult); \
         return TRUE;                                                            \
     }},

// Matches the WM_COMMAND that a button sends to its parent, with the id in the low word of wParam
// and the code in the high word.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// Sent when the user picks an item (ComboSelected); selecting by CB_SETCURSEL does not raise it.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
// Raised by typing and by EM_REPLACESEL, but not by WM_SETTEXT, so a handler may set the text of
// the same edit without calling itself again.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
