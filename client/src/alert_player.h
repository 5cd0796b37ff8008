// CKuvAlert: the alert player of the document, giving the signals of the line
// on the wave player and the LED, buzzer and vibrator windows of the base UI
// library. Every pattern first stops whatever plays, so at most one alert is
// active; a looping sound plays until StopAll.
//
// The document owns one as a member, created with it and bound at STARTUP:
//
//     m_alert.Create(this, AfxGetMainWnd());
//
// Dialogs call m_pDoc->m_alert.Ring(), ...StopAll(). Sound files that are
// missing or unreadable do not play; the other outputs are driven all the same.
#pragma once

#include "afx/afx.h"
#include "ui-base/kuv_alert.h"
#include "ui-base/kuv_wave.h"

class CKuvClientDoc;

class CKuvAlert {
public:
    CKuvAlert();
    virtual ~CKuvAlert();
    CKuvAlert(const CKuvAlert&) = delete;
    CKuvAlert& operator=(const CKuvAlert&) = delete;

    // Remembers the document (sound paths and manner) and creates the wave
    // player, the buzzer, the LED and the vibrator on the window, in that order.
    void Create(CKuvClientDoc* pDoc, CWnd* pWnd);

    void PlayCalling();
    void PlayBusy();
    // The ring and buzzer pattern 1 unless manner mode is on; LED and vibrator
    // pattern 1 in every case.
    void Ring();
    // The system's asterisk sound and buzzer pattern 2 unless manner mode is
    // on; LED and vibrator pattern 2 in every case.
    void NotifyMessage();
    // As NotifyMessage with pattern 3.
    void NotifyVoice();
    void PlayHold();
    // The wave player, then the LED, the buzzer and the vibrator.
    void StopAll();

protected:
    void PlayLoop(const CString& path);
    void Notify(int pattern);
    BOOL MannerOn() const;

    CKuvClientDoc* m_pDoc = nullptr;
    CKuvPlayWave m_wave;
    CKuvLED m_led;
    CKuvUIBASEBuzzer m_buzzer;
    CKuvVibrator m_vibrator;
};
