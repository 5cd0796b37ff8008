// CKuvIM_Der: one text-message exchange of the adaptor, a SIP MESSAGE with a "text/plain"
// body: one sent by the user (SendIM, then its outcome as a send notification) or one
// received (answered 200 "OK" and reported as a receive notification).
#pragma once

#include <string>

#include "callback_queue.h"
#include "peer_label.h"
#include "registration_credentials.h"
#include "sip-control/kuv_sip.h"

class CKuvSip_Der;

// Bounds of a message: the target URI and the text, in characters.
constexpr std::size_t kMaxIMUri = 129;
constexpr std::size_t kMaxIMText = 5000;

class CKuvIM_Der : public CKuvIM {
public:
    explicit CKuvIM_Der(CKuvSip_Der* owner);
    // Forgets the stack's exchange when one is still open.
    ~CKuvIM_Der() override;

    int SendIM(const char* fromSipUri, const char* fromName, const char* toSipUri,
               const char* toName, const char* messageText) override;
    int SetSipUri(const char* sipUri) override;
    int SetName(const char* name) override;
    int GetSipUri(char* buffer) override;
    int GetName(char* buffer) override;
    int IMFunctionCheck() override;

    // Event handlers: each consumes the event it is given on every path.
    virtual void OnSipMessage(_SSipCallbackControl* event);
    virtual void OnSipRespondMessage(_SSipCallbackControl* event);
    virtual void OnSipDisconnectMessage(_SSipCallbackControl* event);
    virtual void OnSipAnnounceMessage(_SSipCallbackControl* event);

    unsigned long GetSipHandle() const { return m_hSip; }
    int& ReferenceCount() { return m_nRefCount; }
    bool Busy() const { return m_bBusy; }
    const std::string& RequestUri() const { return m_strRequestUri; }
    int Route() const { return m_nRoute; }
    const std::string& Text() const { return m_strText; }

protected:
    bool Equals(CKuvIM* other) override;

private:
    void ConsumeEvent(_SSipCallbackControl* event);
    int SendMessage(unsigned long hSession, bool withCredentials);
    // Ends the exchange: the notification, the stack's call forgotten, not busy.
    void Finish(int result);

    CKuvSip_Der* m_pOwnerDer;
    CPeerLabel m_peer;
    CRegistrationCredentials m_credentials;
    std::string m_strText;
    std::string m_strRequestUri;
    int m_nRoute = 0;
    unsigned long m_hSip = 0;
    unsigned long m_hSession = 0;
    int m_nRefCount = 0;
    bool m_bBusy = false;
};
