// The alert windows. Nothing drives hardware here: each keeps only its window
// and its class's stop flag.
#include "ui-base/kuv_alert.h"

#include "hidden_child.h"
#include "win/sync.h"

namespace {

constexpr int kStepMs = 10;

// Waits in 10 ms steps, (ms / 10) at most, until `stop` is set.
BOOL WaitUnlessStopped(const int& stop, int milliseconds) {
    for (int step = 0; step < milliseconds / kStepMs; ++step) {
        if (stop != 0) return TRUE;
        Sleep(kStepMs);
    }
    return stop != 0 ? TRUE : FALSE;
}

}  // namespace

// LED

int CKuvLED::m_bStop = 0;

BEGIN_MESSAGE_MAP(CKuvLED, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvLED::CKuvLED() {
    m_bStop = 0;
}

CKuvLED::~CKuvLED() {
    Stop();
}

BOOL CKuvLED::Create(CWnd* pParent) {
    return kuv::uibase::CreateHiddenChild(*this, pParent, "VoIP LED", 9997);
}

void CKuvLED::Start(int) {}

void CKuvLED::Stop() {}

void CKuvLED::OnDestroy() {
    Stop();
    CWnd::OnDestroy();
}

BOOL CKuvLED::SleepWait(int nMilliseconds) {
    return WaitUnlessStopped(m_bStop, nMilliseconds);
}

UINT CKuvLED::PlayLED(LPVOID) {
    return 0;
}

// Vibrator

int CKuvVibrator::m_bStop = 0;

BEGIN_MESSAGE_MAP(CKuvVibrator, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvVibrator::CKuvVibrator() {
    m_bStop = 0;
}

CKuvVibrator::~CKuvVibrator() {
    Stop();
}

BOOL CKuvVibrator::Create(CWnd* pParent) {
    return kuv::uibase::CreateHiddenChild(*this, pParent, "VoIP LED", 9996);
}

void CKuvVibrator::Start(int) {}

void CKuvVibrator::Stop() {}

void CKuvVibrator::OnDestroy() {
    Stop();
    CWnd::OnDestroy();
}

BOOL CKuvVibrator::SleepWait(int nMilliseconds) {
    return WaitUnlessStopped(m_bStop, nMilliseconds);
}

UINT CKuvVibrator::PlayVibrator(LPVOID) {
    return 0;
}

// Buzzer

int CKuvUIBASEBuzzer::m_bStop = 0;

BEGIN_MESSAGE_MAP(CKuvUIBASEBuzzer, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvUIBASEBuzzer::CKuvUIBASEBuzzer() {
    m_bStop = 0;
}

CKuvUIBASEBuzzer::~CKuvUIBASEBuzzer() = default;

BOOL CKuvUIBASEBuzzer::Create(CWnd* pParent) {
    return kuv::uibase::CreateHiddenChild(*this, pParent, "VoIP Buzzer", 9996);
}

void CKuvUIBASEBuzzer::Start(int) {}

void CKuvUIBASEBuzzer::Stop() {}

void CKuvUIBASEBuzzer::OnDestroy() {
    Stop();
    CWnd::OnDestroy();
}

BOOL CKuvUIBASEBuzzer::SleepWait(int nMilliseconds) {
    return WaitUnlessStopped(m_bStop, nMilliseconds);
}

UINT CKuvUIBASEBuzzer::PlayBuzzer(LPVOID) {
    return 0;
}
