// CKuvCall_Der: one SIP call of the adaptor. This first piece holds what the control object
// and the dispatcher rely on: the owner, the stack's handles, the reference count, the state
// and the event handlers (slots 16 to 32). Placing and answering calls, the offer and answer
// and the call state machine are not built yet: until they are, every call event is consumed
// and freed, and an offered call is refused with 480 "Temporarily Unavailable".
#pragma once

#include "callback_queue.h"
#include "sip-control/kuv_sip.h"

class CKuvSip_Der;

enum {
    CALL_IDLE = 0,
};

class CKuvCall_Der : public CKuvCall {
public:
    explicit CKuvCall_Der(CKuvSip_Der* owner);
    ~CKuvCall_Der() override;

    // Event handlers: each consumes the event it is given on every path.
    virtual void OnSipIncoming(_SSipCallbackControl* event);
    virtual void OnSipProv(_SSipCallbackControl* event);
    virtual void OnSipAccept(_SSipCallbackControl* event);
    virtual void OnSipReject(_SSipCallbackControl* event);
    virtual void OnSipRespondBye(_SSipCallbackControl* event);
    virtual void OnSipConnect(_SSipCallbackControl* event);
    virtual void OnSipDisconnect(_SSipCallbackControl* event);
    virtual void OnSipReInvite(_SSipCallbackControl* event);
    virtual void OnSipRefer(_SSipCallbackControl* event);
    virtual void OnSipNotify(_SSipCallbackControl* event);
    virtual void OnSipRespondNotify(_SSipCallbackControl* event);
    virtual void OnSipAck(_SSipCallbackControl* event);
    virtual void OnSipAnnounce(_SSipCallbackControl* event);
    virtual void OnSipRespondRefer(_SSipCallbackControl* event);
    virtual void OnSipHangup(_SSipCallbackControl* event);
    virtual void OnSipCancel(_SSipCallbackControl* event);
    virtual void OnSipOptions(_SSipCallbackControl* event);

    // Forgets the stack's call (SipDeleteCall) and returns to CALL_IDLE; sends nothing else.
    virtual void ClearCall();

    unsigned long GetSipHandle() const { return m_hSip; }
    unsigned long GetSessionHandle() const { return m_hSession; }
    int GetState() const { return m_nState; }
    // Extra references beyond the creator's; kept by the control object.
    int& ReferenceCount() { return m_nRefCount; }

protected:
    // Frees and unlinks the event (the head of the queue).
    void ConsumeEvent(_SSipCallbackControl* event);

    CKuvSip_Der* m_pOwnerDer;
    int m_nState = CALL_IDLE;
    unsigned long m_hSip = 0;
    unsigned long m_hSession = 0;
    int m_nRefCount = 0;
};
