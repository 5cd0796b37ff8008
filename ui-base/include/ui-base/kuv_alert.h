// Alert devices of a handset (LED, vibrator, buzzer) as hidden child windows.
// This platform has no such hardware: Start and Stop have no effect.
#pragma once

#include "afx/afx.h"

class KuvAlertTestPeer;

class AFX_EXT_CLASS CKuvLED : public CWnd {
public:
    CKuvLED();
    ~CKuvLED() override;
    using CWnd::Create;
    // The hidden child window "VoIP LED" (id 9997) of the parent.
    BOOL Create(CWnd* pParent);
    void Start(int nPattern);
    void Stop();

    static int m_bStop;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend class KuvAlertTestPeer;
    static BOOL SleepWait(int nMilliseconds);
    static UINT PlayLED(LPVOID pParam);
};

class AFX_EXT_CLASS CKuvVibrator : public CWnd {
public:
    CKuvVibrator();
    ~CKuvVibrator() override;
    using CWnd::Create;
    // The hidden child window "VoIP LED" (id 9996) of the parent.
    BOOL Create(CWnd* pParent);
    void Start(int nPattern);
    void Stop();

    static int m_bStop;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend class KuvAlertTestPeer;
    static BOOL SleepWait(int nMilliseconds);
    static UINT PlayVibrator(LPVOID pParam);
};

class AFX_EXT_CLASS CKuvUIBASEBuzzer : public CWnd {
public:
    CKuvUIBASEBuzzer();
    ~CKuvUIBASEBuzzer() override;
    using CWnd::Create;
    // The hidden child window "VoIP Buzzer" (id 9996) of the parent.
    BOOL Create(CWnd* pParent);
    void Start(int nPattern);
    void Stop();

    static int m_bStop;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    friend class KuvAlertTestPeer;
    static BOOL SleepWait(int nMilliseconds);
    static UINT PlayBuzzer(LPVOID pParam);
};
