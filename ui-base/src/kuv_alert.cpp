// The alert windows. Nothing drives hardware here: each keeps only its window
// and its class's stop flag.
#include "ui-base/kuv_alert.h"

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

BOOL CreateAlertWindow(CWnd& wnd, CWnd* parent, LPCTSTR caption, UINT id) {
    if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return FALSE;
    return wnd.CreateEx(0, nullptr, caption, WS_CHILD, 0, 0, 0, 0, parent->GetSafeHwnd(), id);
}

}  // namespace

// LED

int CKuvLED::m_bStop = 0;

BEGIN_MESSAGE_MAP(CKuvLED, CWnd)
ON_MESSAGE(WM_DESTROY, OnDestroy)
END_MESSAGE_MAP()

CKuvLED::CKuvLED() {
    m_bStop = 0;
}

CKuvLED::~CKuvLED() {
    Stop();
}

BOOL CKuvLED::Create(CWnd* pParent) {
    return CreateAlertWindow(*this, pParent, "VoIP LED", 9997);
}

void CKuvLED::Start(int) {}

void CKuvLED::Stop() {}

LRESULT CKuvLED::OnDestroy(WPARAM wParam, LPARAM lParam) {
    Stop();
    return DefWindowProc(WM_DESTROY, wParam, lParam);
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
ON_MESSAGE(WM_DESTROY, OnDestroy)
END_MESSAGE_MAP()

CKuvVibrator::CKuvVibrator() {
    m_bStop = 0;
}

CKuvVibrator::~CKuvVibrator() {
    Stop();
}

BOOL CKuvVibrator::Create(CWnd* pParent) {
    return CreateAlertWindow(*this, pParent, "VoIP LED", 9996);
}

void CKuvVibrator::Start(int) {}

void CKuvVibrator::Stop() {}

LRESULT CKuvVibrator::OnDestroy(WPARAM wParam, LPARAM lParam) {
    Stop();
    return DefWindowProc(WM_DESTROY, wParam, lParam);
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
ON_MESSAGE(WM_DESTROY, OnDestroy)
END_MESSAGE_MAP()

CKuvUIBASEBuzzer::CKuvUIBASEBuzzer() {
    m_bStop = 0;
}

CKuvUIBASEBuzzer::~CKuvUIBASEBuzzer() = default;

BOOL CKuvUIBASEBuzzer::Create(CWnd* pParent) {
    return CreateAlertWindow(*this, pParent, "VoIP Buzzer", 9996);
}

void CKuvUIBASEBuzzer::Start(int) {}

void CKuvUIBASEBuzzer::Stop() {}

LRESULT CKuvUIBASEBuzzer::OnDestroy(WPARAM wParam, LPARAM lParam) {
    Stop();
    return DefWindowProc(WM_DESTROY, wParam, lParam);
}

BOOL CKuvUIBASEBuzzer::SleepWait(int nMilliseconds) {
    return WaitUnlessStopped(m_bStop, nMilliseconds);
}

UINT CKuvUIBASEBuzzer::PlayBuzzer(LPVOID) {
    return 0;
}
