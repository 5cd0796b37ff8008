// The alert patterns of the line.
#include "alert_player.h"

#include "client_doc.h"

namespace {
constexpr int kRingPattern = 1;
constexpr int kMessagePattern = 2;
constexpr int kVoicePattern = 3;
}  // namespace

CKuvAlert::CKuvAlert() = default;

// The members go in reverse order: vibrator, buzzer, LED, wave player.
CKuvAlert::~CKuvAlert() = default;

// Until this has run there is no document, so the sound files stay silent and manner mode counts
// as off.
void CKuvAlert::Create(CKuvClientDoc* pDoc, CWnd* pWnd) {
    m_pDoc = pDoc;
    m_wave.Create(pWnd);
    m_buzzer.Create(pWnd);
    m_led.Create(pWnd);
    m_vibrator.Create(pWnd);
}

BOOL CKuvAlert::MannerOn() const {
    return m_pDoc != nullptr && m_pDoc->m_nManner != 0;
}

// Playback starts only if the file could be prepared; TRUE asks for a loop, which lasts until
// StopAll.
void CKuvAlert::PlayLoop(const CString& path) {
    if (m_wave.PlayInit(path, TRUE)) m_wave.PlayStart();
}

void CKuvAlert::PlayCalling() {
    StopAll();
    if (m_pDoc != nullptr) PlayLoop(m_pDoc->m_strCallingSound);
}

void CKuvAlert::PlayBusy() {
    StopAll();
    if (m_pDoc != nullptr) PlayLoop(m_pDoc->m_strBusySound);
}

// Manner mode takes away what can be heard, the sound file and the buzzer, and leaves light and
// vibration.
void CKuvAlert::Ring() {
    StopAll();
    if (!MannerOn()) {
        if (m_pDoc != nullptr) PlayLoop(m_pDoc->m_strRingSound);
        m_buzzer.Start(kRingPattern);
    }
    m_led.Start(kRingPattern);
    m_vibrator.Start(kRingPattern);
}

// One pattern number drives all three devices: 2 for a message, 3 for a voice message.
void CKuvAlert::Notify(int pattern) {
    StopAll();
    if (!MannerOn()) {
        MessageBeep(MB_ICONASTERISK);
        m_buzzer.Start(pattern);
    }
    m_led.Start(pattern);
    m_vibrator.Start(pattern);
}

void CKuvAlert::NotifyMessage() {
    Notify(kMessagePattern);
}

void CKuvAlert::NotifyVoice() {
    Notify(kVoicePattern);
}

void CKuvAlert::PlayHold() {
    StopAll();
    if (m_pDoc != nullptr) PlayLoop(m_pDoc->m_strHoldSound);
}

// Each alert calls this first, so a new one replaces the old; stopping with nothing playing must
// therefore stay harmless.
void CKuvAlert::StopAll() {
    m_wave.PlayStop();
    m_led.Stop();
    m_buzzer.Stop();
    m_vibrator.Stop();
}
