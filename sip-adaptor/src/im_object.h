// CKuvIM_Der: one text-message exchange of the adaptor. This first piece holds what the
// control object and the dispatcher rely on: the owner, the stack's handles, the reference
// count and the event handlers. Sending and receiving text messages are not built yet:
// until they are, a received MESSAGE is answered 480 "Temporarily Unavailable" and every
// other message event is consumed and freed.
#pragma once

#include "callback_queue.h"
#include "sip-control/kuv_sip.h"

class CKuvSip_Der;

class CKuvIM_Der : public CKuvIM {
public:
    explicit CKuvIM_Der(CKuvSip_Der* owner);
    ~CKuvIM_Der() override;

    // Event handlers: each consumes the event it is given on every path.
    virtual void OnSipMessage(_SSipCallbackControl* event);
    virtual void OnSipRespondMessage(_SSipCallbackControl* event);
    virtual void OnSipDisconnectMessage(_SSipCallbackControl* event);
    virtual void OnSipAnnounceMessage(_SSipCallbackControl* event);

    unsigned long GetSipHandle() const { return m_hSip; }
    int& ReferenceCount() { return m_nRefCount; }

protected:
    void ConsumeEvent(_SSipCallbackControl* event);

    CKuvSip_Der* m_pOwnerDer;
    unsigned long m_hSip = 0;
    unsigned long m_hSession = 0;
    int m_nRefCount = 0;
};
