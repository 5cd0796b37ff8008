// CKuvClientDoc: the client's document, owner of the settings (filled once at
// construction, in layers: defaults, program paths, KuvClient.ini, the user's
// registry values) and of the colour table the bars and dialogs draw with.
#pragma once

#include "afx/afx.h"
#include "afx/collections.h"
#include "alert_player.h"
#include "colour_table.h"
#include "coop_client.h"
#include "history.h"
#include "ui-base/messages.h"

class CKuvStateMgr;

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

    // The alert player, made with the document and bound to the main window at
    // STARTUP: m_alert.Create(this, AfxGetMainWnd()).
    CKuvAlert m_alert;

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

    // ---- Routing and the screens (doc_routing.cpp) ----
    // The open dialog first, then the state controller, then the document's map.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Routes and releases the records still queued for the main window, deletes
    // the controller, then drops what its end posted; then the framework's close.
    void OnCloseDocument() override;
    // Posts "WM_KUV_CMDEXEC" with the command to the main window.
    void PostCommand(UINT nID);
    // Closes the open dialog, then posts the command (none for 0). Returns 0.
    LRESULT CloseDialogAndRun(WPARAM nID, LPARAM unused);
    // Registers the running dialog; none posts CMDUPDATE.
    void SetOpenDialog(CDialog* pDialog);
    CDialog* GetOpenDialog() const { return m_pOpenDialog; }
    // The open-dialog field is set (the verbs' test).
    bool IsDialogOpen() const { return m_pOpenDialog != nullptr; }
    // A dialog is open and its window exists (the availability rules' test).
    bool HasDialogWindow() const;
    // Remembers the page; posts DIRECT URL, or sends it and repaints at once.
    void ShowPage(LPCTSTR url, BOOL bAtOnce);

    // ---- State display and message boxes (doc_display.cpp) ----
    void SetCallState(int state);
    int GetCallState() const { return m_nCallState; }
    // The status text of a state id (empty for an unknown one).
    static CString StateText(int state);
    void PostMessageBoxId(UINT nIDText, UINT nType);
    void PostMessageBoxFormat(UINT nIDFormat, unsigned int value, UINT nType);
    void PostMessageBox(LPCTSTR text, UINT nType);
    const CString& GetPendingBoxText() const { return m_strBoxText; }
    UINT GetPendingBoxType() const { return m_nBoxType; }

    // ---- Call target and the verbs' targets (doc_verbs.cpp) ----
    void SetCallTarget(LPCTSTR uri, LPCTSTR name);
    void GetCallTarget(CString& uri, CString& name) const;
    void RegistUser(LPCTSTR id, LPCTSTR password, int nAuto);
    void UnregistUser(int nExit);
    void SendCallTo(LPCTSTR name, LPCTSTR uri);
    void OpenSendIm(LPCTSTR name, LPCTSTR uri);
    void SendImTo(LPCTSTR name, LPCTSTR uri, LPCTSTR message);
    void OpenSendVoice(LPCTSTR name, LPCTSTR uri);
    void PlayVoice(LPCTSTR file, LPCTSTR name, LPCTSTR time, int nAutoPlay, int nIsNew);
    void NewVoice(LPCTSTR file, LPCTSTR name, LPCTSTR time, int nAutoPlay);
    void NewMessage(LPCTSTR name, LPCTSTR uri, LPCTSTR message);

    // ---- The controller (doc_control.cpp) ----
    BOOL CreateStateMgr(CWnd* pMainWnd, LPCTSTR sipCtrlDll);
    void DeleteStateMgr();
    CKuvStateMgr* GetStateMgr() const { return m_pStateMgr; }
    BOOL Register();
    BOOL Unregister();
    BOOL ExitSipControl();
    BOOL MakeCall(LPCTSTR uri, LPCTSTR name);
    BOOL SendSipMessage(LPCTSTR uri, LPCTSTR name, LPCTSTR text);
    BOOL StartOperation(UINT nCommand);
    BOOL EndOperation();
    BOOL IsReady();

    // ---- The call's operations (doc_calls.cpp); a refused one reports its
    // box (Hold none) and answers 0.
    BOOL CancelCall();
    BOOL Answer();
    BOOL Reject(int nReason);
    BOOL Hold();
    BOOL Unhold();
    BOOL Forward();
    // The key number 0 to 11 of the DTMF pad (10 "*", 11 "#").
    BOOL SendDtmf(int nKey);
    BOOL Disconnect();
    // A refused operation's box with the SIP control's error number; RESTART
    // follows unless the text is 3104. Without an error number nothing is
    // shown, unless `bShowWithoutNumber` (the box then shows 0 and no RESTART
    // follows).
    void ReportError(UINT nIDText, UINT nType, bool bShowWithoutNumber = false);

    // ---- Voice messages (doc_voice.cpp) ----
    // Uploads the recorded file to the target URI through the service; the
    // service's verdict. A failure before the answer is shown with the step
    // that failed. Without a server only the operation ends (result 0); on
    // every path the operation ends before it returns.
    BOOL SendVoice(LPCTSTR uri, LPCTSTR name, LPCTSTR path);
    // Fetches the voice message of that name from the service's media page and
    // decodes it into the destination; non-zero when the destination is ready
    // to play. 0 without a server, and for an answer that is not a 2xx status
    // or not read whole; with a server, a failure leaves no destination file.
    int GetMedia(LPCTSTR file, LPCTSTR destination);
    // ---- The web service (doc_service.cpp) ----
    // Each runs one exchange on the UI thread, bounded by the HTTP client's
    // time-outs and size caps, and reports a failed exchange as its failure.
    // The keep-alive: 1 once the report was sent (or without a server).
    BOOL SetKuvUserPresence();
    // The user's data at log-on: applied only when its cmd is "info" exactly.
    // Without a server the display name is the user id and the SIP password
    // the password. 1 when applied; 0 otherwise, with the reason in the last error.
    BOOL GetKuvUserData();
    // The call history entry of a kind (0 sent, 1 answered or rejected, 2
    // missed) for the call target, recorded by the service; the service's verdict.
    BOOL SendKuvHistoryData(int nKind);
    // Sends a text message to the URI: through the service when one is set
    // (then the operation ends, whatever the outcome), else as a SIP text message.
    BOOL SendIM(LPCTSTR uri, LPCTSTR name, LPCTSTR text);

    // ---- Pages (doc_pages.cpp) ----
    // The user query: form 1 the logon form, form 0 the page form.
    CString BuildUserQuery(int nForm) const;
    CString DecorateUrl(LPCTSTR url) const;
    void OnDocumentComplete(LPCTSTR url, char* buffer, UINT bufferSize);
    // The top page is one of the client's pages (a file under the program
    // folder's HTML/) or begins with a configured page URL.
    bool IsTrustedPage(LPCTSTR url) const;
    int GetCurrentViewCommand() const { return m_nCurrentView; }
    const CString& GetPageUrl() const { return m_strPageUrl; }

    // The normal and the bold font (the view creates them); the normal one is
    // also the font of the client's message boxes.
    CFont m_fontNormal;
    CFont m_fontBold;

    // The screens' state.
    CString m_strStatusText;
    CString m_strTargetUri;
    CString m_strTargetName;
    CString m_strReceivedMessage;
    CString m_strVoiceFile;
    CString m_strVoiceTime;
    int m_nVoiceAutoPlay = 0;
    int m_nVoiceIsNew = 0;
    int m_nNewVoice = 0;
    int m_nExitAfterLogoff = 0;
    // A RESTART is posted and has not run yet: reports meanwhile post no other,
    // since a second restart would end the log-on that the first one starts.
    bool m_bRestartPosted = false;
    // One pending text message and one pending voice message.
    CString m_strPendingImName;
    CString m_strPendingImUri;
    CString m_strPendingImMessage;
    CString m_strPendingVoiceName;
    CString m_strPendingVoiceFile;
    CString m_strPendingVoiceTime;

    // ---- Local history (doc_history.cpp) ----
    // Records a call of the kind (kKuvHistorySent, kKuvHistoryReceived,
    // kKuvHistoryMissed) with the call target's name and URI; without a web
    // service it is stored locally: 1 when the entry was stored, 0 for another
    // kind. With a web service the service records it and gives the verdict.
    BOOL SetKuvHistoryData(int nKind);
    // Stores a local entry: its marker file in the user's folder (the folders
    // are made when missing) and the item at the head of its list.
    void StoreHistoryEntry(const CTime& time, LPCTSTR name, LPCTSTR uri, int nKind);
    // Rebuilds both lists from the user's folder, oldest file first, and
    // writes the history script.
    void LoadHistory();
    // Rewrites the history script with both lists, only when it exists and no
    // web service is configured.
    void WriteHistoryScript();
    // The history folder, "/" and the encoded user id.
    CString GetHistoryUserFolder() const;
    CKuvHistoryList m_sentHistory;      // kind 0
    CKuvHistoryList m_receivedHistory;  // kinds 1 and 2

protected:
    // Commands of the document (doc_commands.cpp, doc_session.cpp, doc_pages.cpp).
    afx_msg void OnMessageBox();
    afx_msg void OnAppExit();
    afx_msg void OnAutoReject();
    afx_msg void OnManner();
    afx_msg void OnClick();
    afx_msg void OnNextView();
    afx_msg void OnPrevView();
    afx_msg void OnAddressView();
    afx_msg void OnHistoryView();
    afx_msg void OnMultiView();
    afx_msg void OnDialView();
    afx_msg void OnUpdatePresence(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAppExit(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAutoReject(CCmdUI* pCmdUI);
    afx_msg void OnUpdateManner(CCmdUI* pCmdUI);
    afx_msg void OnUpdateClick(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDblClick(CCmdUI* pCmdUI);
    afx_msg void OnUpdateStatusText(CCmdUI* pCmdUI);
    // The status bar's Return button: back to the in-call screen of a held call.
    afx_msg void OnReturn();
    afx_msg void OnUpdateReturn(CCmdUI* pCmdUI);

public:
    afx_msg void OnStartup();
    afx_msg void OnInitialize();
    afx_msg void OnLogon();
    afx_msg void OnLogoff();
    afx_msg void OnExit();
    afx_msg void OnAppExitCommand();
    afx_msg void OnRestart();
    afx_msg void OnSettings();
    // The call screens (doc_call_screens.cpp): SENDCALL, RECEIVE, TALK and ALKBACK.
    afx_msg void OnSendCall();
    afx_msg void OnReceive();
    afx_msg void OnTalk();
    // The voice screens (doc_voice.cpp).
    afx_msg void OnSendVoice();
    afx_msg void OnPlayVoice();
    // The text-message screens (doc_message_screens.cpp).
    afx_msg void OnSendIm();
    afx_msg void OnReceiveIm();

protected:
    afx_msg void OnSwitchLogon();
    afx_msg void OnSwitchView();
    afx_msg void OnSwitchAddress();
    afx_msg void OnSwitchHistory();
    afx_msg void OnSwitchVoice();
    afx_msg void OnSwitchDial();
    afx_msg void OnLogoffRequest();
    afx_msg void OnShowSettings();
    afx_msg void OnUpdateSwitchLogon(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSwitchView(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSwitchPage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSwitchVoice(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSession(CCmdUI* pCmdUI);
    afx_msg void OnUpdateLogoffRequest(CCmdUI* pCmdUI);

    // Notifications of the controller (doc_notify.cpp).
    afx_msg void OnCallStateNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnNotifyIgnored(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnAnswerNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnDisconnectNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnUnholdNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnTransferNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnReceiveImNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnImSendNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnRegistNotify(NMHDR* pHeader, LRESULT* pResult);
    afx_msg void OnUnregistNotify(NMHDR* pHeader, LRESULT* pResult);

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

    // Page commands: the current page command and the shown page.
    void ShowPageCommand(UINT nCommand, const CString& url);
    void ShowMainWindow();
    void SignalReady();
    // The page URL without its query equals one of the given pages.
    bool PageIs(const CString& page) const;
    // The page cycle's step: the command for the shown page, 0 for none.
    UINT NextViewCommand() const;
    UINT PrevViewCommand() const;
    void StopAlerts();
    // Runs a confirmation dialog (exit or logoff) as the open dialog.
    INT_PTR RunConfirmation(UINT nIDTemplate);
    // The record queue of the main window: route and release (or only delete).
    void DrainNotifications(bool bRoute);

    CKuvColourTable m_colours;
    CKuvStateMgr* m_pStateMgr = nullptr;
    CDialog* m_pOpenDialog = nullptr;
    int m_nCallState = 0;
    int m_nCurrentView = 0;
    CString m_strPageUrl;
    CString m_strBoxText;
    UINT m_nBoxType = 0;
};

// The name of the library loaded as the SIP control when none is configured.
inline constexpr const char* kKuvDefaultSipControl = "KuvSipRoviv.dll";
