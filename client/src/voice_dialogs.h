// The voice-message dialogs. CKuvSendVoiceDialog (dialog 142) records a
// message from the microphone into a temporary WAV file (at most the
// document's voicerecmaxtime seconds), plays it back in a loop and sends it
// through the document; it ends when the line is waiting again.
// CKuvPlayVoiceDialog (dialog 143) fetches a received message from the
// service, decodes it into a temporary WAV file and plays it by hand, in a
// loop, or once before it closes itself. Each temporary file exists only while
// its dialog's window does. SENDVOICE and PLAYVOICE run them:
//
//     CKuvSendVoiceDialog dialog(this);
//     SetOpenDialog(&dialog);
//     dialog.SetTarget(uri, name);  // runs it modally
//     SetOpenDialog(nullptr);
#pragma once

#include "client_dialog.h"
#include "icon_button.h"
#include "operation_dialog.h"
#include "ui-base/kuv_wave.h"

class CKuvSendVoiceDialog : public CKuvOperationDialog {
public:
    explicit CKuvSendVoiceDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);

    // Runs the dialog for the target; nothing for an empty URI.
    void SetTarget(LPCTSTR uri, LPCTSTR name);
    void LayoutControls(const CRect& area) override;

    // Recording PCM: mono, 11025 samples per second, 16 bits.
    static constexpr WORD kChannels = 1;
    static constexpr DWORD kSamplesPerSec = 11025;
    static constexpr DWORD kBitsPerSample = 16;

    unsigned int m_nSeconds = 0;
    CString m_strFile;
    CKuvPlayWave m_player;
    CKuvRecWave m_recorder;
    CString m_strTargetName;
    CString m_strTargetUri;
    CString m_strHeader;
    CString m_strStatus;
    CKuvIconButton m_btnStopRecording;
    CKuvIconButton m_btnStopPlaying;
    CKuvIconButton m_btnSend;
    CKuvIconButton m_btnCancel;
    CKuvIconButton m_btnRecord;
    CKuvIconButton m_btnPlay;
    CProgressCtrl m_progress;

    afx_msg void OnRecord();
    afx_msg void OnStopRecording();
    afx_msg void OnPlay();
    afx_msg void OnStopPlaying();
    afx_msg void OnSend();
    afx_msg LRESULT OnRecProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayEnd(WPARAM wParam, LPARAM lParam);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Ends the operation; the dialog ends on the state change that follows.
    void OnCancel() override;
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    // Record shown and enabled, Stop recording hidden, Play enabled and Send
    // enabled when there is something recorded; focus on Send or Record.
    void ShowRecorded();

    DECLARE_MESSAGE_MAP()
};

class CKuvPlayVoiceDialog : public CKuvClientDialog {
public:
    explicit CKuvPlayVoiceDialog(CKuvClientDoc* pDoc, CWnd* pParentWnd = nullptr);

    // Runs the dialog for the message (its server name, sender and time) and
    // then ends the operation; nothing for an empty media name.
    void SetVoice(LPCTSTR name, LPCTSTR media, LPCTSTR time, int nAutoClose);
    // The values SetVoice stores, without running the dialog.
    void Prepare(LPCTSTR name, LPCTSTR media, LPCTSTR time, int nAutoClose);
    void LayoutControls(const CRect& area) override;

    CString m_strFile;
    CString m_strMedia;
    CKuvPlayWave m_player;
    CString m_strHeader;
    CString m_strTime;
    int m_nAutoClose = 0;
    CKuvIconButton m_btnClose;
    CKuvIconButton m_btnStop;
    CKuvIconButton m_btnPlay;

    afx_msg void OnPlay();
    afx_msg void OnStop();
    afx_msg void OnClose();
    afx_msg void OnClick();
    afx_msg void OnDblClick();
    afx_msg LRESULT OnPlayOne(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlayEnd(WPARAM wParam, LPARAM lParam);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    // Loads the file into the player, looping or not, and starts it.
    void StartPlayer(BOOL bLoop);

    DECLARE_MESSAGE_MAP()
};
