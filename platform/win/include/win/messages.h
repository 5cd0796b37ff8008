// Window message numbers of the Win32-lite layer.
#pragma once

#include "win/types.h"

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
// The one message that can be sent to a window of another process; its payload is capped by
// KUV_REMOTE_COPYDATA_MAX.
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
// Out of numeric order: 0x002B belongs between WM_SETCURSOR and WM_COPYDATA, so look here too
// before adding a number.
#define WM_DRAWITEM 0x002B
// MessageName counts from this base, so 0x0405 reads as "WM_USER+5".
#define WM_USER 0x0400
#define WM_APP 0x8000

// Framework-private messages (kept in the range the framework reserves).
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365

// Registered messages are numbered from here up to 0xFFFF.
#define WM_REGISTERED_FIRST 0xC000

// Multimedia device reports (waveIn).
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0

// Zero, so it can't be tested as a bit: peeking without removal is the absence of PM_REMOVE.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Queue status bits (GetQueueStatus).
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_SENDMESSAGE 0x0040
#define QS_ALLPOSTMESSAGE 0x0100
// 0x0008 | 0x0010 | 0x0100 = 0x0118. Sent messages are left out, so a mask of this value doesn't
// cover QS_SENDMESSAGE.
#define QS_ALLEVENTS (QS_POSTMESSAGE | QS_TIMER | QS_ALLPOSTMESSAGE)
// Adds the sent-message bit: 0x0118 | 0x0040 = 0x0158.
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)
