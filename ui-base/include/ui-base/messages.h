// The window messages that the base UI library shares with the client. The
// library registers them when it is loaded; these hold their numbers.
#pragma once

#include "afx/afxdefs.h"
#include "win/types.h"

// "KUV_DLGCLOSE": ends the open dialog (derived from CKuvDialogBase) with IDCANCEL.
AFX_EXT_CLASS extern const UINT WM_KUV_DLGCLOSE;
// "KUV_WAVE_PLAY_ONE", "KUV_WAVE_PLAY_END", "KUV_WAVE_REC_END", "KUV_WAVE_REC_PROGRESS".
AFX_EXT_CLASS extern const UINT WM_KUV_WAVE_PLAY_ONE;
AFX_EXT_CLASS extern const UINT WM_KUV_WAVE_PLAY_END;
AFX_EXT_CLASS extern const UINT WM_KUV_WAVE_REC_END;
AFX_EXT_CLASS extern const UINT WM_KUV_WAVE_REC_PROGRESS;
