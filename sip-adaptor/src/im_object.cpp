/*
 * Drains the events of a text-message exchange from the owner's callback queue. A received message
 * is turned down with 480 and the object then hands itself to the owner for destruction; the other
 * events are simply consumed.
 */
#include "im_object.h"

#include "control_object.h"

CKuvIM_Der::CKuvIM_Der(CKuvSip_Der* owner) : CKuvIM(owner), m_pOwnerDer(owner) {}

CKuvIM_Der::~CKuvIM_Der() = default;

// Takes the queue's head whatever event is passed, so a handler must call it once, for the event
// at the head.
void CKuvIM_Der::ConsumeEvent(_SSipCallbackControl* /*event*/) {
    m_pOwnerDer->GetKuvSiplib_Callback()->ConsumeHead();
}

void CKuvIM_Der::OnSipMessage(_SSipCallbackControl* event) {
    if (event->pRequest != nullptr) {
        m_hSip = event->pRequest->hSip;
        m_hSession = event->pRequest->hSession;
        // The stack forgets a received message's handle once it is answered.
        int result =
            SipRespondMessage(m_hSip, m_hSession, 480, "Temporarily Unavailable", nullptr, nullptr);
        if (result != 0) m_pOwnerDer->SetErrorNo(static_cast<unsigned int>(result));
    }
    ConsumeEvent(event);
    m_pOwnerDer->DestroyKuvIM(this);
}

void CKuvIM_Der::OnSipRespondMessage(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvIM_Der::OnSipDisconnectMessage(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
void CKuvIM_Der::OnSipAnnounceMessage(_SSipCallbackControl* event) {
    ConsumeEvent(event);
}
