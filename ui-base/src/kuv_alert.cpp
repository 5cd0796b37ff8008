// The alert windows. Nothing drives hardware here: each keeps only its window
// and its class's stop flag.
#include "ui-base/kuv_alert.h"

#include "hidden_child.h"
#include "win/sync.h"

namespace {

constexpr int kStepMs = 10;

}  // namespace

template <class Device>
BOOL CKuvAlertDevice<Device>::SleepWait(int nMilliseconds) {
    // Sleeps in short steps so that a stop is noticed after about one of them. The division drops
    // the rest: 25 ms gives two steps, 20 ms, and less than 10 ms does not sleep at all. TRUE
    // means that the stop flag ended the wait or was set by its end.
    for (int step = 0; step < nMilliseconds / kStepMs; ++step) {
        if (m_bStop != 0) return TRUE;
        Sleep(kStepMs);
    }
    return m_bStop != 0 ? TRUE : FALSE;
}

// The template's body stands only in this source file, so each device class used elsewhere needs
// its instantiation here.
template class CKuvAlertDevice<CKuvLED>;
template class CKuvAlertDevice<CKuvVibrator>;
template class CKuvAlertDevice<CKuvUIBASEBuzzer>;

// LED

BEGIN_MESSAGE_MAP(CKuvLED, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvLED::CKuvLED() = default;

CKuvLED::~CKuvLED() {
    Stop();
}

BOOL CKuvLED::Create(CWnd* pParent) {
    // The parent must already have a window, otherwise nothing is created and the result is FALSE.
    return kuv::uibase::CreateHiddenChild(*this, pParent, "VoIP LED", 9997);
}

UINT CKuvLED::PlayLED(LPVOID) {
    return 0;
}

// Vibrator

BEGIN_MESSAGE_MAP(CKuvVibrator, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvVibrator::CKuvVibrator() = default;

CKuvVibrator::~CKuvVibrator() {
    Stop();
}

BOOL CKuvVibrator::Create(CWnd* pParent) {
    return kuv::uibase::CreateHiddenChild(*this, pParent, "VoIP LED", 9996);
}

UINT CKuvVibrator::PlayVibrator(LPVOID) {
    return 0;
}

// Buzzer

BEGIN_MESSAGE_MAP(CKuvUIBASEBuzzer, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvUIBASEBuzzer::CKuvUIBASEBuzzer() = default;

CKuvUIBASEBuzzer::~CKuvUIBASEBuzzer() = default;

BOOL CKuvUIBASEBuzzer::Create(CWnd* pParent) {
    return kuv::uibase::CreateHiddenChild(*this, pParent, "VoIP Buzzer", 9996);
}

UINT CKuvUIBASEBuzzer::PlayBuzzer(LPVOID) {
    return 0;
}
