// CKuvSip_Der: the adaptor's SIP control over the SIP stack and the media engine. One object
// per process; the stack's callbacks, the refresh timer and the dispatcher reach it through
// s_pKuvSip_Der. It owns the settings copy, the local address and URI, the media template,
// the call and text-message objects with their references and limits, the media channel,
// the error number, the callback table, the callback queue, registration and the timers.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "callback_codes.h"
#include "callback_queue.h"
#include "config_file.h"
#include "registration_credentials.h"
#include "registration_retry.h"
#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"
#include "siplib/siplib.h"
#include "timer_list.h"

class CKuvCall_Der;
class CKuvIM_Der;

// Error numbers of the control besides the stack's and the engine's own codes.
enum : unsigned int {
    KUV_ERROR_TOO_MANY_OBJECTS = 0x101,
    KUV_ERROR_NO_MEDIA_STREAM = 0x102,
    KUV_ERROR_OWN_URI = 0x103,
    KUV_ERROR_REGISTER_ENDED = SIPREG_REGISTERING - 0xB0000u,
    KUV_ERROR_UNREGISTER_ENDED = SIPREG_UNREGISTERING - 0xA0000u,
    KUV_ERROR_REGISTER_REPORTED = SIPREG_REGISTERING - 0x90000u,
    KUV_ERROR_UNREGISTER_REPORTED = SIPREG_UNREGISTERING - 0x80000u,
};

class CKuvSip_Der : public CKuvSip {
public:
    CKuvSip_Der();
    ~CKuvSip_Der() override;

    CKuvCall* CreateKuvCall(int callType) override;
    CKuvIM* CreateKuvIM() override;
    void DestroyKuvCall(CKuvCall* call) override;
    void DestroyKuvIM(CKuvIM* im) override;
    int InitSipControl(CKuvSipEvent* pSipEvent) override;
    int EndSipControl() override;
    int RegisterUser(const char* id, const char* password, const char* sipUri,
                     const char* name) override;
    int DeleteUser() override;
    unsigned int GetErrorNo() override;

    CKuvCall_Der* GetKuvCall(unsigned long hSip);
    CKuvCall_Der* GetKuvCall(unsigned long hSip, unsigned long hSession);
    CKuvIM_Der* GetKuvIM(unsigned long hSip);
    CKuvSiplib_Callback* GetKuvSiplib_Callback() { return m_pCallback.get(); }
    // Frees and unlinks every queued event of one call object.
    void DeleteCallback(void* call);
    void KuvCallAddRef(CKuvCall_Der* call);
    void KuvIMAddRef(CKuvIM_Der* im);

    // Forwarders that name a control: each adds the notification's reference first; when
    // nothing could be posted that reference is released again at once.
    int CallNotify(CKuvCall_Der* call);
    int AnswerNotify(CKuvCall_Der* call, int result);
    int TransferNotify(CKuvCall_Der* call, int result);
    int CallEndNotify(CKuvCall_Der* call, int result);
    int HoldNotify(CKuvCall_Der* call, int result);
    int UnholdNotify(CKuvCall_Der* call, CKuvCall_Der* other, int kind, int result);
    int IMReceiveNotify(CKuvIM_Der* im, const char* text);
    int IMSendNotify(CKuvIM_Der* im, int result);

    void SetErrorNo(unsigned int n);

    // The media channel (used by the call objects).
    int EngPrepare();
    void EngStop();
    int EngInitSet();
    static void NskEngCallback(void* context, int event, int value, void* data, int length);

    // Prepares the Expires header of an INVITE or re-INVITE in a record the caller owns.
    void SipInitHeaderSet(_SSipHeaderSet* headers, int expires, _SSipTime* time);

    // The dispatch mutex, for the call and message objects.
    void CallbackMutexOn();
    void CallbackMutexOff();

    // Registration handlers; each consumes the head event of the queue.
    void OnSipRespondRegister();
    void OnSipDisconnectRegister();
    void OnSipAnnounceRegister();

    // Read by the call and message objects.
    const _SSipConfig& Config() const { return m_config; }
    const char* LocalIp() const { return m_szLocalIp; }
    const char* LocalUri() const { return m_szLocalUri; }
    // The Contact URI of our requests and answers: the local URI with our SIP port.
    std::string ContactUri() const;
    _SSipMediaList& MediaTemplate() { return m_mediaTemplate; }
    int MediaChannel() const { return m_nMediaChannel; }
    bool EngineInitialised() const { return m_bEngineInitialised; }
    void SetEngineInitialised(bool on) { m_bEngineInitialised = on; }
    int& ActiveStreamCount() { return m_nActiveStreams; }
    const std::vector<CKuvCall_Der*>& CallList() const { return m_callList; }
    const std::string& UserId() const { return m_strUserId; }
    const std::string& Password() const { return m_strPassword; }
    int RegistrationState() const { return m_nRegState; }
    CTimerList* TimerList() { return m_pTimerList.get(); }

    static std::atomic<CKuvSip_Der*> s_pKuvSip_Der;

private:
    // How many text messages may be listed at once: half of the shared limit (at least one),
    // so that a stream of messages cannot take the room that incoming calls need.
    int MessageShare() const;
    bool ReadConfig();
    void BuildMediaTemplate();
    void DeleteKuvCall(CKuvCall_Der* call);
    void DeleteKuvIM(CKuvIM_Der* im);
    void ReleaseNotifyReference(CKuvCall_Der* call);
    void ReleaseNotifyReference(CKuvIM_Der* im);
    int SendRegister(unsigned long hSip, int expires, bool withCredentials);
    void StartRefreshTimer();
    void StopRefreshTimer();
    unsigned long GrantedExpiry(const _SSipResponseData& response) const;
    void FinishRegistration(int result);
    // A registration the user holds was lost (a refresh failed or could not be sent): the
    // client is told once, and REGISTER goes again after a growing pause.
    void RegistrationLost();
    static void SipRegisterExpireTimeoutCallback(unsigned int id, void* param);

    int m_nRegState = SIPREG_IDLE;
    unsigned long m_hRegister = 0;
    char m_szLocalIp[128] = {};
    char m_szLocalUri[512] = {};
    short m_nFamily = 2;
    _SSipConfig m_config{};
    CRegistrationCredentials m_credentials;
    unsigned long m_ulGrantedExpires = 0;
    unsigned int m_uRefreshTimer = 0;  // the refresh, or the retry after a loss
    // A registration succeeded and neither DeleteUser nor EndSipControl came since: the
    // user stays logged on, and a lost registration is tried again.
    bool m_bKeepRegistered = false;
    bool m_bLossReported = false;
    CRegistrationRetry m_retry;
    int m_nMediaChannel = 0;
    _SSipMediaList m_mediaTemplate{};
    std::vector<CKuvCall_Der*> m_callList;
    int m_nCallNum = 0;
    std::vector<CKuvIM_Der*> m_imList;
    int m_nIMNum = 0;
    int m_nActiveStreams = 0;
    std::unique_ptr<CTimerList> m_pTimerList;
    std::string m_strUserId;
    std::string m_strPassword;
    char m_szRegistrarUri[512] = {};
    bool m_bEngineInitialised = false;
    std::unique_ptr<CKuvSiplib_Callback> m_pCallback;
    std::atomic<unsigned int> m_uErrorNo{0};
    _SSipCallbackTable m_callbackTable{};
};

// Holds the dispatch mutex for a scope.
class CDispatchLock {
public:
    explicit CDispatchLock(CKuvSip_Der* control) : m_pControl(control) {
        m_pControl->CallbackMutexOn();
    }
    ~CDispatchLock() { m_pControl->CallbackMutexOff(); }
    CDispatchLock(const CDispatchLock&) = delete;
    CDispatchLock& operator=(const CDispatchLock&) = delete;

private:
    CKuvSip_Der* m_pControl;
};
