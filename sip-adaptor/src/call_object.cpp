/*
 * Refuses an incoming call with status 480 and discards the other events handed to a call. Each
 * handler ends in ConsumeEvent, which removes the head of the owner's callback queue, so a handler
 * has to run while its event is that head. ClearCall, shared by the incoming path and the
 * destructor, gives up the stack's handles and returns the call to idle.
 */
#include "call_object.h"

#include "control_object.h"

CKuvCall_Der::CKuvCall_Der(CKuvSip_Der* owner) : CKuvCall(owner), m_pOwnerDer(owner) {}

CKuvCall_Der::~CKuvCall_Der() {
    ClearCall();
}

void CKuvCall_Der::ClearCall() {
    // Zero means that no stack call is held, so clearing again, as the destructor does, deletes
    // nothing twice. A failed delete only records its result; the handles are forgotten either
    // way.
    if (m_hSip != 0) {
        int result = SipDeleteCall(m_hSip);
        if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
        m_hSip = 0;
        m_hSession = 0;
    }
    m_nState = CALL_IDLE;
}

void CKuvCall_Der::ConsumeEvent(_SSipCallbackControl* /*event*/) {
    m_pOwnerDer->GetKuvSiplib_Callback()->ConsumeHead();
}

void CKuvCall_Der::OnSipIncoming(_SSipCallbackControl* event) {
    if (event->pRequest != nullptr) {
        // With the handles in the members, ClearCall deletes the stack's call even when
        // SipRejectCall failed.
        m_hSip = event->pRequest->hSip;
        m_hSession = event->pRequest->hSession;
        int result =
            SipRejectCall(m_hSip, m_hSession, 480, "Temporarily Unavailable", nullptr, nullptr);
        if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    }
    ClearCall();
    // This frees the event, so its handles are read earlier, and it needs the owner pointer, so it
    // precedes the destroy.
    ConsumeEvent(event);
    m_pOwnerDer->DestroyKuvCall(this);  // the creation reference; the object is gone
}

void CKuvCall_Der::OnSipProv(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipAccept(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipReject(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipRespondBye(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipConnect(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipDisconnect(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipReInvite(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipRefer(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipNotify(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipRespondNotify(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipAck(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipAnnounce(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipRespondRefer(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipHangup(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipCancel(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvCall_Der::OnSipOptions(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
