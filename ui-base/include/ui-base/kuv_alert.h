// Alert devices of a handset (LED, vibrator, buzzer) as hidden child windows.
// This platform has no such hardware: Start and Stop have no effect.
#pragma once

#include "afx/afx.h"

class KuvAlertTestPeer;

// What the three alert windows share. `Device` is the alert class itself, so
// that each class has a stop flag of its own.
template <class Device>
class CKuvAlertDevice : public CWnd {
public:
    void Start(int) {}
    void Stop() {}

    // Set to end a wait early; every constructor of the class resets it.
    static inline int m_bStop = 0;

protected:
    CKuvAlertDevice() { m_bStop = 0; }

    afx_msg void OnDestroy() {
        Stop();
        CWnd::OnDestroy();
    }

private:
    friend class KuvAlertTestPeer;
    // Waits in 10 ms steps, (ms / 10) at most, until the stop flag is set;
    // TRUE when it is.
    static BOOL SleepWait(int nMilliseconds);
};

class AFX_EXT_CLASS CKuvLED : public CKuvAlertDevice<CKuvLED> {
public:
    CKuvLED();
    ~CKuvLED() override;
    using CWnd::Create;
    // The hidden child window "VoIP LED" (id 9997) of the parent.
    BOOL Create(CWnd* pParent);

protected:
    DECLARE_MESSAGE_MAP()

private:
    static UINT PlayLED(LPVOID pParam);
};

class AFX_EXT_CLASS CKuvVibrator : public CKuvAlertDevice<CKuvVibrator> {
public:
    CKuvVibrator();
    ~CKuvVibrator() override;
    using CWnd::Create;
    // The hidden child window "VoIP LED" (id 9996) of the parent.
    BOOL Create(CWnd* pParent);

protected:
    DECLARE_MESSAGE_MAP()

private:
    static UINT PlayVibrator(LPVOID pParam);
};

class AFX_EXT_CLASS CKuvUIBASEBuzzer : public CKuvAlertDevice<CKuvUIBASEBuzzer> {
public:
    CKuvUIBASEBuzzer();
    ~CKuvUIBASEBuzzer() override;
    using CWnd::Create;
    // The hidden child window "VoIP Buzzer" (id 9996) of the parent.
    BOOL Create(CWnd* pParent);

protected:
    DECLARE_MESSAGE_MAP()

private:
    static UINT PlayBuzzer(LPVOID pParam);
};

// Instantiated once, in the library.
extern template class CKuvAlertDevice<CKuvLED>;
extern template class CKuvAlertDevice<CKuvVibrator>;
extern template class CKuvAlertDevice<CKuvUIBASEBuzzer>;
