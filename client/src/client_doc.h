// CKuvClientDoc: the client's document, owner of the settings (filled once at
// construction, in layers: defaults, program paths, KuvClient.ini, the user's
// registry values) and of the colour table the bars and dialogs draw with.
#pragma once

#include "afx/afx.h"
#include "afx/collections.h"
#include "colour_table.h"
#include "coop_client.h"

class CKuvClientDoc : public CDocument {
    DECLARE_DYNCREATE(CKuvClientDoc)
public:
    CKuvClientDoc();
    ~CKuvClientDoc() override;

    // The four layers of the settings, in order; called once by the constructor.
    void LoadSettings();
    // Reads every key of the sections KUV and KUVSERVICE from a loaded settings
    // text; a missing key keeps the field (or empties it where the key says so).
    void ReadSettings(CKuvCoopClient& coop);

    const CKuvColourTable& Colours() const { return m_colours; }

    // Account.
    CString m_strId;
    CString m_strPasswd;
    int m_nAuto = 0;
    CString m_strName;
    CString m_strSipUserId;
    CString m_strSipPasswd;
    CString m_strUri;

    // Pages: the client's own (program folder) and the configured ones.
    CString m_strStartupPage;
    CString m_strLogonPage;
    CString m_strWaitPage;
    CString m_strDialPage;
    CString m_strAddressPage;
    CString m_strHistoryPage;
    CString m_strAddrUrl;
    CString m_strHistUrl;
    CString m_strMultiUrl;
    int m_bVoicePage = 0;  // a multi page is configured

    // Alert sounds, local history and the settings file.
    CString m_strCallingSound;
    CString m_strBusySound;
    CString m_strRingSound;
    CString m_strHoldSound;
    CString m_strHistoryFolder;
    CString m_strHistoryScript;
    CString m_strSettingsFile;

    // Flags and limits of the section KUV.
    int m_nUsePresence = 0;
    int m_nUseIm = 0;
    CStringList m_phrases{10};  // IMString01, IMString02, ... while useim is set
    int m_nUseLogoff = 0;
    int m_nUseSetting = 0;
    int m_nUseDtmf = 0;
    int m_nUseDial = 0;
    int m_nRecvNotify = 0;
    int m_nUseLogoffDlg = 0;
    int m_nUseExitDlg = 0;
    int m_nVoiceRecMaxTime = 15;
    int m_nPrivateHistoryNum = 30;
    int m_nUseAutoPlay = 0;
    int m_nUseAutoClose = 0;
    int m_nUseBlockMode = 1;
    int m_nUseMannerMode = 1;
    int m_nUseImAutoClose = 0;
    int m_nKeepAliveInterval = 60;
    int m_nUseAutoRecieve = 0;
    int m_nHideStart = 0;
    int m_nAutoHideClose = 0;
    int m_nAutoHideOpen = 0;
    CString m_strSipCtrlDll;
    int m_nHideTransBtn = 0;
    int m_nPermitDquote = 0;

    // The web service (section KUVSERVICE).
    CString m_strServer;
    CString m_strNamespace;  // the namespace host; the server's name when empty
    CString m_strRegist;
    CString m_strHistory;
    CString m_strText;
    CString m_strVoice;
    int m_bServer = 0;  // a server is configured; never cleared

    // Toggles of the waiting line.
    int m_nAutoReject = 0;
    int m_nManner = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void SetDefaults();
    void SetProgramPaths();
    void ReadAccountKeys(CKuvCoopClient& coop);
    void ReadPageKeys(CKuvCoopClient& coop);
    void ReadPhrases(CKuvCoopClient& coop);
    void ReadServiceKeys(CKuvCoopClient& coop);
    void ReadFlagKeys(CKuvCoopClient& coop);
    // The user id, password and automatic-logon flag saved in the registry.
    void ApplyRegistryUser();

    CKuvColourTable m_colours;
};

// The name of the library loaded as the SIP control when none is configured.
inline constexpr const char* kKuvDefaultSipControl = "KuvSipRoviv.dll";
