// The dispatcher: hands the head event of the queue to its handler or drops it.
#include "call_object.h"
#include "callback_codes.h"
#include "callback_queue.h"
#include "control_object.h"
#include "im_object.h"

namespace {

// Answers a new INVITE or MESSAGE that the object limit refused, so that the peer is not left
// waiting, and lets the stack forget the call.
void RefuseAtLimit(const _SSipCallbackControl* event, CKuvSip_Der* owner) {
    // The request record is read straight from the event, so the event has to stay in the queue
    // until this function returns; both call sites in DispatchMethod drop the head only
    // afterwards.
    const _SSipRequestData* request = event->pRequest;
    // Without a request record there are no handles to answer with, so the event is passed over
    // without a reply and without an error number.
    if (request == nullptr) return;
    int result = 0;
    // A refused INVITE needs two steps, the 486 answer and then the deletion of the stack's call,
    // in that order because both use the same hSip. A MESSAGE gets just the 486 response.
    if (event->uCode == SIPCB_INCOMING) {
        result =
            SipRejectCall(request->hSip, request->hSession, 486, "Busy Here", nullptr, nullptr);
        SipDeleteCall(request->hSip);
    } else {
        result =
            SipRespondMessage(request->hSip, request->hSession, 486, "Busy Here", nullptr, nullptr);
    }
    // A result of 0 leaves the stored error number as it was. The value checked is that of the
    // answer; what SipDeleteCall returns is not looked at.
    if (result != 0) owner->SetErrorNo(static_cast<unsigned int>(result));
}

// Reads the session kind from the record that matches the event's eKind, checking both the tag and
// the pointer. Requests, connects and events whose record is missing give -1, which callers treat
// like a kind they do not handle.
int SessionKind(const _SSipCallbackControl* event) {
    if (event->eKind == SIPCB_KIND_DISCONNECT && event->pDisconnect != nullptr) {
        return event->pDisconnect->eSessionKind;
    }
    if (event->eKind == SIPCB_KIND_ANNOUNCE && event->pAnnounce != nullptr) {
        return event->pAnnounce->eSessionKind;
    }
    if (event->eKind == SIPCB_KIND_RESPONSE && event->pResponse != nullptr) {
        return event->pResponse->eSessionKind;
    }
    return -1;
}

}  // namespace

// Looks at the head event and picks one route by its code: a new object for an INVITE or MESSAGE,
// the control itself for registration, or a lookup by handle for an existing call or message.
// Paths that find no taker drop the head here, so that the next event can move up.
void CKuvSiplib_Callback::DispatchMethod() {
    _SSipCallbackControl* event = GetPCallbackControl();
    if (event == nullptr) {
        // An entry without an event would stop the queue for good.
        RemoveCallbackList();
        return;
    }
    switch (event->uCode) {
        case SIPCB_INCOMING: {
            // A new INVITE has no call object to look up yet, so one is created before the event
            // is handed over. A null result means that the object limit was reached, and the peer
            // is told so instead.
            auto* call = static_cast<CKuvCall_Der*>(m_pOwner->CreateKuvCall(1));
            if (call == nullptr) {
                RefuseAtLimit(event, m_pOwner);
                DropHead();
                return;
            }
            call->OnSipIncoming(event);
            return;
        }
        case SIPCB_MESSAGE: {
            // Same pattern as for an INVITE, but with a message object; the control grants
            // messages a smaller share of the limit than calls.
            auto* im = static_cast<CKuvIM_Der*>(m_pOwner->CreateKuvIM());
            if (im == nullptr) {
                RefuseAtLimit(event, m_pOwner);
                DropHead();
                return;
            }
            im->OnSipMessage(event);
            return;
        }
        case SIPCB_RESPOND_REGISTER:
            m_pOwner->OnSipRespondRegister();
            return;
        // These two codes are shared by calls, registrations and messages, so the code alone does
        // not name the receiver and the session kind has to decide.
        case SIPCB_DISCONNECT:
        case SIPCB_ANNOUNCE:
            DispatchDisconnectOrAnnounce(event);
            return;
        case SIPCB_RESPOND_MESSAGE:
            DispatchMessageEvent(event);
            return;
        case SIPCB_RESPOND_NOTIFY:
            // An answer to a NOTIFY sent on a subscription session is dropped; on another kind of
            // session it goes to the call object that owns the handle.
            if (SessionKind(event) == SIP_SESSION_SUBSCRIPTION) {
                DropHead();
                return;
            }
            DispatchCallEvent(event);
            return;
        default:
            // The range test relies on the numeric order of the codes from SIPCB_PROV to
            // SIPCB_OPTIONS. Codes with a case of their own above are taken out first, even if
            // they lie inside the range, so a new code placed between the two ends goes to the
            // calls unless it gets its own case.
            if (event->uCode >= SIPCB_PROV && event->uCode <= SIPCB_OPTIONS) {
                DispatchCallEvent(event);
                return;
            }
            DropHead();
            return;
    }
}

// Finds the call by hSip alone; hSession is fetched as well because RepairCallback needs both
// handles when no call object matches. An event from which no handles can be read is dropped.
void CKuvSiplib_Callback::DispatchCallEvent(_SSipCallbackControl* event) {
    unsigned long hSip = 0;
    unsigned long hSession = 0;
    if (!EventHandles(event, &hSip, &hSession)) {
        DropHead();
        return;
    }
    CKuvCall_Der* call = m_pOwner->GetKuvCall(hSip);
    if (call == nullptr) {
        RepairCallback(hSip, hSession);
        return;
    }
    switch (event->uCode) {
        case SIPCB_PROV:
            call->OnSipProv(event);
            return;
        case SIPCB_ACCEPT:
            call->OnSipAccept(event);
            return;
        case SIPCB_REJECT:
            call->OnSipReject(event);
            return;
        case SIPCB_RESPOND_BYE:
            call->OnSipRespondBye(event);
            return;
        case SIPCB_CONNECT:
            call->OnSipConnect(event);
            return;
        // Disconnect and announce events come here from DispatchDisconnectOrAnnounce once the
        // session kind is known to be a call.
        case SIPCB_DISCONNECT:
            call->OnSipDisconnect(event);
            return;
        case SIPCB_REINVITE:
            call->OnSipReInvite(event);
            return;
        case SIPCB_REFER:
            call->OnSipRefer(event);
            return;
        case SIPCB_NOTIFY:
            call->OnSipNotify(event);
            return;
        case SIPCB_RESPOND_NOTIFY:
            call->OnSipRespondNotify(event);
            return;
        case SIPCB_ACK:
            call->OnSipAck(event);
            return;
        case SIPCB_ANNOUNCE:
            call->OnSipAnnounce(event);
            return;
        case SIPCB_RESPOND_REFER:
            call->OnSipRespondRefer(event);
            return;
        case SIPCB_HANGUP:
            call->OnSipHangup(event);
            return;
        case SIPCB_CANCEL:
            call->OnSipCancel(event);
            return;
        case SIPCB_OPTIONS:
            call->OnSipOptions(event);
            return;
        default:
            DropHead();
            return;
    }
}

// The counterpart of DispatchCallEvent for text messages: the same handle lookup and the same
// fallback to RepairCallback, but against the list of message objects.
void CKuvSiplib_Callback::DispatchMessageEvent(_SSipCallbackControl* event) {
    unsigned long hSip = 0;
    unsigned long hSession = 0;
    if (!EventHandles(event, &hSip, &hSession)) {
        DropHead();
        return;
    }
    CKuvIM_Der* im = m_pOwner->GetKuvIM(hSip);
    if (im == nullptr) {
        RepairCallback(hSip, hSession);
        return;
    }
    switch (event->uCode) {
        case SIPCB_RESPOND_MESSAGE:
            im->OnSipRespondMessage(event);
            return;
        case SIPCB_DISCONNECT:
            im->OnSipDisconnectMessage(event);
            return;
        case SIPCB_ANNOUNCE:
            im->OnSipAnnounceMessage(event);
            return;
        default:
            DropHead();
            return;
    }
}

// Splits the two shared codes by session kind. Registration events go to the control without a
// handle lookup, since it keeps the registration itself. Subscription sessions and the -1 from
// SessionKind have no case and end in the drop.
void CKuvSiplib_Callback::DispatchDisconnectOrAnnounce(_SSipCallbackControl* event) {
    switch (SessionKind(event)) {
        case SIP_SESSION_CALL:
            DispatchCallEvent(event);
            return;
        case SIP_SESSION_REGISTRATION:
            if (event->uCode == SIPCB_DISCONNECT) {
                m_pOwner->OnSipDisconnectRegister();
            } else {
                m_pOwner->OnSipAnnounceRegister();
            }
            return;
        case SIP_SESSION_MESSAGE:
            DispatchMessageEvent(event);
            return;
        default:
            DropHead();
            return;
    }
}
