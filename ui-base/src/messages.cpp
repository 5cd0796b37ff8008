// The shared window messages, registered when the library is loaded.
#include "ui-base/messages.h"

#include "win/window.h"

const UINT WM_KUV_DLGCLOSE = RegisterWindowMessage("KUV_DLGCLOSE");
const UINT WM_KUV_WAVE_PLAY_ONE = RegisterWindowMessage("KUV_WAVE_PLAY_ONE");
const UINT WM_KUV_WAVE_PLAY_END = RegisterWindowMessage("KUV_WAVE_PLAY_END");
const UINT WM_KUV_WAVE_REC_END = RegisterWindowMessage("KUV_WAVE_REC_END");
const UINT WM_KUV_WAVE_REC_PROGRESS = RegisterWindowMessage("KUV_WAVE_REC_PROGRESS");
