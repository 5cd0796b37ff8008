// Requests we receive: which the caller sees, which the stack answers itself, and the
// caller's responses to them.
#include <strings.h>

#include <cstring>
#include <set>
#include <string>

#include "headers_out.h"
#include "records_in.h"
#include "stack.h"

namespace siplib {

namespace {

// Splits received requests into those the stack answers at once and those it leaves to the caller.
// onDefaultRequest takes requests outside any known leg and creates calls for INVITE and MESSAGE;
// onRequest takes those of an existing leg. A request left to the caller stays open as an nta
// transaction, in the session's serverInvite for INVITE or the call's serverTxs for REFER and
// MESSAGE, until respond answers it or onTick finds its deadline passed. The status returned by
// these two handlers is what nta sends; 0 means the request was answered here, is kept, or needs
// no answer.
constexpr int64_t kUnansweredMs = 32000;  // a request nobody answers
constexpr int64_t kRingingMs = 180000;    // an INVITE the caller keeps ringing

int legRequest(nta_leg_magic_t* magic, nta_leg_t*, nta_incoming_t* irq, const sip_t* sip) {
    // The magic pointer is the LegRef inside the Call. Only its handle is passed on, and onRequest
    // looks the call up again, so a handle no longer in the table gives 481.
    auto* ref = reinterpret_cast<LegRef*>(magic);
    return ref->stack->onRequest(ref->handle, irq, sip);
}

int serverInviteEvent(nta_incoming_magic_t* magic, nta_incoming_t* irq, const sip_t* sip) {
    auto* ref = reinterpret_cast<LegRef*>(magic);
    return ref->stack->onServerInviteEvent(ref->handle, irq, sip);
}

}  // namespace

// A response made by nta_incoming_create_response carries the request's To as it came. Every
// response but 100 to a request outside a dialog must add our tag (the dialog's local tag for
// an INVITE), or the peer cannot match the dialog.
static bool addLocalTag(nta_incoming_t* irq, msg_t* msg, sip_t* sip, unsigned int status) {
    // 100 needs no tag, and a To that already has one belongs to an existing dialog, so both are
    // left as they came.
    if (status <= 100 || !sip->sip_to || sip->sip_to->a_tag) return true;
    // For an INVITE this finds the leg's tag that onDefaultRequest put on the transaction. A
    // MESSAGE outside a dialog has none yet, so the next line makes nta generate one.
    const char* tag = nta_incoming_gettag(irq);
    if (!tag) tag = nta_incoming_tag(irq, nullptr);
    return tag && sip_to_tag(msg_home(msg), sip->sip_to, tag) == 0;
}

// Option tags of a Require header that the stack implements; any other one is refused.
static bool isKnownExtension(const char* tag) {
    return tag && strcasecmp(tag, "replaces") == 0;
}

// Answers 420 listing the unknown option tags of the request's Require headers; false (and
// nothing sent) when every required extension is one we implement.
static bool refuseUnknownExtensions(nta_incoming_t* irq, const sip_t* sip) {
    // For "Require: replaces, 100rel, timer" the loop skips "replaces" and the Unsupported header
    // becomes "100rel, timer".
    std::string unknown;
    for (const sip_require_t* r = sip->sip_require; r; r = r->k_next) {
        for (const char* const* item = r->k_items; item && *item; ++item) {
            if (isKnownExtension(*item)) continue;
            if (!unknown.empty()) unknown += ", ";
            unknown += *item;
        }
    }
    if (unknown.empty()) return false;
    nta_incoming_treply(irq, SIP_420_BAD_EXTENSION, SIPTAG_UNSUPPORTED_STR(unknown.c_str()),
                        TAG_END());
    return true;
}

// A request URI we can serve: sip: or sips:.
static bool isSipUri(const sip_t* sip) {
    const url_t* url = sip->sip_request->rq_url;
    return url && (url->url_type == url_sip || url->url_type == url_sips);
}

// A REFER names exactly one target. A second Refer-To is not linked to the first (the header
// is single-valued) but stays in the message's chain of headers.
static bool hasOneReferTo(const sip_t* sip) {
    // The walk starts at the request line and follows the successor links through the whole
    // message, so a Refer-To that sip_refer_to does not point at is counted too.
    int count = 0;
    for (const msg_header_t* h = reinterpret_cast<const msg_header_t*>(sip->sip_request); h;
         h = h->sh_succ) {
        if (h->sh_class == sip_refer_to_class) ++count;
    }
    return count == 1 && sip->sip_refer_to;
}

// Methods the caller never sees are answered here: 489 for event packages we do not serve,
// 405 for methods outside the allowed mask, 501 for unknown ones.
static int refusal(int method, unsigned long allowed) {
    if (method == SIP_MASK_UNKNOWN) return 501;
    // SUBSCRIBE gets 489 only while its bit is in the mask; with the bit clear it falls through to
    // 405 like the other known methods.
    if (method == SIP_MASK_SUBSCRIBE && (allowed & SIP_MASK_SUBSCRIBE)) return 489;
    return 405;
}

// Sends one response on a non-INVITE transaction. It never destroys the transaction or removes it
// from serverTxs; respond does both, and only after a result of 0, so a rejected argument leaves
// the request open for another attempt.
int Stack::replyServer(Call* call, ServerTx* stx, unsigned int status, const char* reason,
                       const _SSipHeaderSet* headers, const _SSipContent* body) {
    if (reason && !isSafeText(reason)) return SIP_ERR_ARGUMENT;
    msg_t* msg = nta_incoming_create_response(stx->irq, static_cast<int>(status), reason);
    if (!msg) return SIP_ERR_SEND;
    sip_t* sip = sip_object(msg);
    if (!addLocalTag(stx->irq, msg, sip, status) || !addHeaders(msg, sip, headers, false, false) ||
        !addBody(msg, sip, nullptr, headers, body)) {
        // The message is still ours until nta_incoming_mreply takes it, so a failure while it is
        // being filled must free it here.
        msg_destroy(msg);
        return SIP_ERR_ARGUMENT;
    }
    if (nta_incoming_mreply(stx->irq, msg) < 0) return SIP_ERR_SEND;
    (void)call;
    return 0;
}

Call* Stack::newIncomingCall(int kind, const sip_t* sip, bool dialog) {
    auto call = std::make_unique<Call>();
    call->handle = newHandle();
    call->kind = kind;
    // nta keeps the address of this member as its magic. The Call lives on the heap, so moving the
    // unique_ptr into calls_ below does not move it.
    call->ref = LegRef{this, call->handle};
    if (dialog) {
        // From and To are swapped because the leg is described from our side: the request's To is
        // our local identity and its From is the peer. The remote CSeq starts at this request's
        // number, which later requests in the dialog are compared with.
        call->leg = nta_leg_tcreate(
            agent_, legRequest, reinterpret_cast<nta_leg_magic_t*>(&call->ref),
            SIPTAG_CALL_ID(sip->sip_call_id), SIPTAG_FROM(sip->sip_to), SIPTAG_TO(sip->sip_from),
            NTATAG_REMOTE_CSEQ(sip->sip_cseq ? sip->sip_cseq->cs_seq : 0), TAG_END());
        // The leg needs a local tag before any response goes out, since that tag is our half of
        // the dialog's identity. On failure nothing has entered calls_ yet, so destroying the leg
        // is enough.
        if (!call->leg || !nta_leg_tag(call->leg, nullptr)) {
            if (call->leg) nta_leg_destroy(call->leg);
            return nullptr;
        }
        // Stores the peer's Record-Route and Contact, from which our own requests in this dialog
        // take their route and target.
        nta_leg_server_route(call->leg, sip->sip_record_route, sip->sip_contact);
    }
    // A call of another kind keeps one session number for its whole life, while an INVITE call
    // gets a new number with each Session.
    if (kind != SIP_SESSION_CALL) call->fixedSession = nextSession_++;
    Call* raw = call.get();
    calls_[raw->handle] = std::move(call);
    return raw;
}

int Stack::onDefaultRequest(nta_incoming_t* irq, const sip_t* sip) {
    if (stopping || !sip || !sip->sip_request) return 500;
    int method = methodBit(sip->sip_request->rq_method);
    // An ACK is never answered, so 0 is returned even when it matches nothing.
    if (method == SIP_MASK_ACK) return 0;
    bool allowed = method != SIP_MASK_UNKNOWN &&
                   (property_.ulAllowedMethods & static_cast<unsigned long>(method));
    bool inDialog = sip->sip_to && sip->sip_to->a_tag;
    // A CANCEL that reaches no leg matched no transaction of ours.
    if (method == SIP_MASK_CANCEL) return 481;
    // A To tag claims an existing dialog, but no leg took the request, so that dialog is unknown
    // here. A method outside the mask skips this test and gets 405 or 501 further down, provided
    // its URI is sip: or sips:.
    if (allowed && inDialog) return 481;
    if (!isSipUri(sip)) return 416;
    if (method == SIP_MASK_OPTIONS && allowed) {
        nta_incoming_treply(irq, SIP_200_OK, SIPTAG_ALLOW_STR(allowText().c_str()), TAG_END());
        return 0;
    }
    if (method == SIP_MASK_INVITE && allowed) {
        if (refuseUnknownExtensions(irq, sip)) return 0;
        // Checked before the call is created, so an oversized body leaves nothing to tear down.
        if (sip->sip_payload && sip->sip_payload->pl_len > kMaxBodyBytes) return 413;
        Call* call = newIncomingCall(SIP_SESSION_CALL, sip, true);
        if (!call) return 500;
        auto session = std::make_unique<Session>();
        session->id = nextSession_++;
        session->phase = Phase::Offered;
        session->dialog = true;
        session->serverInvite = irq;
        session->serverDeadlineMs = nowMs() + kUnansweredMs;
        session->callId = sip->sip_call_id ? sip->sip_call_id->i_id : "";
        session->localTag = nta_leg_get_tag(call->leg) ? nta_leg_get_tag(call->leg) : "";
        session->remoteTag = sip->sip_from && sip->sip_from->a_tag ? sip->sip_from->a_tag : "";
        // The peer sent this INVITE, so its tag is the From tag and ours the To tag. These two
        // keep the INVITE's direction, while localTag and remoteTag keep ours.
        session->inviteFromTag = session->remoteTag;
        session->inviteToTag = session->localTag;
        // Gives the transaction the same tag as the leg. With a different tag in the response, the
        // peer's later requests would not match the leg.
        nta_incoming_tag(irq, session->localTag.c_str());
        nta_incoming_bind(irq, serverInviteEvent,
                          reinterpret_cast<nta_incoming_magic_t*>(&call->ref));
        // The number is copied first because session is empty after the move. The session has to
        // be in the call before the event is posted.
        unsigned long id = session->id;
        call->session = std::move(session);
        postRequest(0, call, id, sip);
        return 0;
    }
    if (method == SIP_MASK_MESSAGE && allowed) {
        if (sip->sip_payload && sip->sip_payload->pl_len > kMaxBodyBytes) return 413;
        Call* call = newIncomingCall(SIP_SESSION_MESSAGE, sip, false);
        if (!call) return 500;
        // This call exists only for its one request: respond or onTick erases it as soon as
        // serverTxs is empty.
        call->releaseAfterAnswer = true;
        call->serverTxs.push_back(
            ServerTx{call->fixedSession, SIP_MASK_MESSAGE, irq, nowMs() + kUnansweredMs, false});
        postRequest(20, call, call->fixedSession, sip);
        return 0;
    }
    // With an in-dialog tag these were refused above; what arrives here has no To tag at all, and
    // BYE and NOTIFY make no sense without a dialog.
    if (allowed && (method == SIP_MASK_BYE || method == SIP_MASK_NOTIFY)) return 481;
    if (allowed && method == SIP_MASK_REFER) return 403;
    int status = refusal(method, property_.ulAllowedMethods);
    if (status == 405) {
        nta_incoming_treply(irq, SIP_405_METHOD_NOT_ALLOWED, SIPTAG_ALLOW_STR(allowText().c_str()),
                            TAG_END());
        return 0;
    }
    return status;
}

int Stack::onRequest(unsigned long handle, nta_incoming_t* irq, const sip_t* sip) {
    if (stopping || !sip || !sip->sip_request) return 500;
    Call* call = find(handle);
    if (!call) return 481;
    int method = methodBit(sip->sip_request->rq_method);
    if (method == SIP_MASK_ACK) {
        // An ACK that no longer finds its transaction (it already timed out).
        Session* s = call->session.get();
        // The phase test makes a repeated ACK harmless: once the session is Confirmed, neither the
        // ACK nor the connect event is posted again.
        if (s && s->phase == Phase::Answered) {
            s->phase = Phase::Confirmed;
            if (s->serverInvite) nta_incoming_destroy(s->serverInvite);
            s->serverInvite = nullptr;
            postRequest(5, call, s->id, sip);
            postConnect(call, s->id, 0, 200);
        }
        return 0;
    }
    bool allowed = method != SIP_MASK_UNKNOWN &&
                   (property_.ulAllowedMethods & static_cast<unsigned long>(method));
    // SUBSCRIBE and REGISTER are refused in a dialog even when their bits are set: an allowed
    // SUBSCRIBE gets 489 and REGISTER gets 405.
    if (!allowed || method == SIP_MASK_SUBSCRIBE || method == SIP_MASK_REGISTER) {
        int status = refusal(method, property_.ulAllowedMethods);
        if (status == 405) {
            nta_incoming_treply(irq, SIP_405_METHOD_NOT_ALLOWED,
                                SIPTAG_ALLOW_STR(allowText().c_str()), TAG_END());
            return 0;
        }
        return status;
    }
    if (sip->sip_payload && sip->sip_payload->pl_len > kMaxBodyBytes) return 413;
    Session* s = call->session.get();
    // False also when there is no session, so each case below must test live before it reads s.
    bool live = s && s->phase != Phase::Ended && s->dialog;
    switch (method) {
        case SIP_MASK_INVITE: {
            if (!live || s->phase == Phase::Closing) return 481;
            // Our own INVITE is still open or its 2xx is not yet acknowledged. The two offers
            // would cross, so the peer gets 491 and has to retry.
            if (s->invite || s->phase == Phase::AwaitingAck) return 491;
            // Here the peer's own earlier INVITE is unfinished, or the dialog is not confirmed
            // yet. Retry-After asks it to come back in one second.
            if (s->serverInvite || s->phase != Phase::Confirmed) {
                nta_incoming_treply(irq, SIP_500_INTERNAL_SERVER_ERROR, SIPTAG_RETRY_AFTER_STR("1"),
                                    TAG_END());
                return 0;
            }
            if (refuseUnknownExtensions(irq, sip)) return 0;
            s->serverInvite = irq;
            // Marks that a dialog already exists: a refusal, a CANCEL or a missed deadline for
            // this INVITE then leaves the session running instead of ending it.
            s->serverReinvite = true;
            s->serverProvisional = false;
            s->serverDeadlineMs = nowMs() + kUnansweredMs;
            nta_incoming_bind(irq, serverInviteEvent,
                              reinterpret_cast<nta_incoming_magic_t*>(&call->ref));
            // No Record-Route is passed, because the route set is fixed when the dialog is set up;
            // a re-INVITE may change only the peer's Contact.
            if (sip->sip_contact) nta_leg_server_route(call->leg, nullptr, sip->sip_contact);
            postRequest(12, call, s->id, sip);
            return 0;
        }
        case SIP_MASK_BYE: {
            if (!live) return 481;
            nta_incoming_treply(irq, SIP_200_OK, TAG_END());
            // Posted before endSession, so that the BYE is reported while the session still
            // exists.
            postRequest(7, call, s->id, sip);
            endSession(call, s, SIP_END_NORMAL, 0, true);
            return 0;
        }
        case SIP_MASK_OPTIONS:
            nta_incoming_treply(irq, SIP_200_OK, SIPTAG_ALLOW_STR(allowText().c_str()), TAG_END());
            // OPTIONS is answered with or without a live session, but reported only when there is
            // a session to name.
            if (live) postRequest(16, call, s->id, sip);
            return 0;
        case SIP_MASK_NOTIFY:
            if (!live) return 481;
            if (!sip->sip_event) return 489;
            nta_incoming_treply(irq, SIP_200_OK, TAG_END());
            postRequest(24, call, s->id, sip);
            return 0;
        case SIP_MASK_REFER:
            if (!live || s->phase != Phase::Confirmed) return 481;
            if (!hasOneReferTo(sip)) return 400;
            call->serverTxs.push_back(
                ServerTx{s->id, SIP_MASK_REFER, irq, nowMs() + kUnansweredMs, false});
            postRequest(27, call, s->id, sip);
            return 0;
        case SIP_MASK_MESSAGE: {
            // Inside a dialog the MESSAGE is reported under the INVITE session, otherwise under
            // the call's fixed session number.
            unsigned long id = live ? s->id : call->fixedSession;
            call->serverTxs.push_back(
                ServerTx{id, SIP_MASK_MESSAGE, irq, nowMs() + kUnansweredMs, false});
            postRequest(20, call, id, sip);
            return 0;
        }
        default: {
            nta_incoming_treply(irq, SIP_405_METHOD_NOT_ALLOWED,
                                SIPTAG_ALLOW_STR(allowText().c_str()), TAG_END());
            return 0;
        }
    }
}

int Stack::onServerInviteEvent(unsigned long handle, nta_incoming_t* irq, const sip_t* sip) {
    Call* call = find(handle);
    if (!call) return 0;
    Session* s = call->session.get();
    // Drops events of a transaction that is no longer the session's current INVITE, for example
    // one already answered with a final refusal.
    if (!s || s->serverInvite != irq) return 0;
    if (!sip) {
        // Timer H: our 2xx was never acknowledged.
        nta_incoming_destroy(irq);
        s->serverInvite = nullptr;
        if (s->phase == Phase::Answered) {
            postAnnounce(call, s->id, SIP_ANNOUNCE_NO_ACK, SIP_MASK_INVITE, 408);
            // The 2xx set up the dialog on the peer's side as well, so it is closed with a BYE,
            // sent before endSession while the session is still intact. This applies to an
            // unacknowledged re-INVITE too.
            sendBye(call, s, false);
            endSession(call, s, SIP_END_FAILED, 408, true);
        }
        return 0;
    }
    int method = sip->sip_request ? methodBit(sip->sip_request->rq_method) : 0;
    if (method == SIP_MASK_ACK) {
        if (s->phase == Phase::Answered) {
            s->phase = Phase::Confirmed;
            postRequest(5, call, s->id, sip);
            postConnect(call, s->id, 0, 200);
        }
        nta_incoming_destroy(irq);
        s->serverInvite = nullptr;
        return 0;
    }
    if (method == SIP_MASK_CANCEL) {
        // A CANCEL that arrives after our final response has no effect, as the INVITE's outcome is
        // already decided.
        if (nta_incoming_status(irq) < 200) {
            nta_incoming_treply(irq, SIP_487_REQUEST_TERMINATED, TAG_END());
            postRequest(8, call, s->id, sip);
            nta_incoming_destroy(irq);
            s->serverInvite = nullptr;
            if (s->serverReinvite)
                s->phase = Phase::Confirmed;
            else
                endSession(call, s, SIP_END_CANCELLED, 487, true);
        }
        return 0;
    }
    return 0;
}

int Stack::respond(unsigned long handle, unsigned long sessionId, int method, unsigned int status,
                   const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    Call* call = find(handle);
    if (!call) return SIP_ERR_HANDLE;
    if (reason && !isSafeText(reason)) return SIP_ERR_ARGUMENT;
    if (method == SIP_MASK_INVITE) {
        Session* s = sessionOf(call, sessionId);
        if (!s || !s->serverInvite || nta_incoming_status(s->serverInvite) >= 200)
            return SIP_ERR_STATE;
        msg_t* msg =
            nta_incoming_create_response(s->serverInvite, static_cast<int>(status), reason);
        if (!msg) return SIP_ERR_SEND;
        sip_t* sip = sip_object(msg);
        // True for every status below 400: 180, 200 and 302 set it, 486 does not.
        bool contact = status < 300 || (status >= 300 && status < 400);
        bool ok = addLocalTag(s->serverInvite, msg, sip, status) &&
                  addHeaders(msg, sip, headers, contact, false) &&
                  addBody(msg, sip, s, headers, body);
        if (ok && status >= 200 && status < 300 &&
            (property_.ulAllowedMethods & SIP_ALLOW_IN_RESPONSES))
            ok = sip_add_make(msg, sip, sip_allow_class, allowText().c_str()) == 0;
        // A failure drops only this response. The INVITE stays pending with its deadline
        // unchanged, so the caller can respond again.
        if (!ok) {
            msg_destroy(msg);
            return SIP_ERR_ARGUMENT;
        }
        if (nta_incoming_mreply(s->serverInvite, msg) < 0) return SIP_ERR_SEND;
        if (status < 200) {
            s->serverProvisional = true;
            // Each provisional response restarts the ringing time. An INVITE received at 0 ms is
            // due at 32000; a 180 sent at 5000 moves that to 185000. A re-INVITE keeps its first
            // deadline.
            if (!s->serverReinvite) s->serverDeadlineMs = nowMs() + kRingingMs;
        } else if (status < 300) {
            // The transaction is kept, because the ACK or its absence is reported through it.
            // Deadline 0 turns off the check in onTick, which covers unanswered INVITEs only.
            s->phase = Phase::Answered;
            s->serverDeadlineMs = 0;
        } else {
            nta_incoming_destroy(s->serverInvite);
            s->serverInvite = nullptr;
            if (s->serverReinvite) {
                s->phase = Phase::Confirmed;
            } else {
                endSession(call, s, SIP_END_REJECTED, status, true);
            }
        }
        return 0;
    }
    for (auto it = call->serverTxs.begin(); it != call->serverTxs.end(); ++it) {
        // Takes the oldest open request of this method; session number 0 matches any session.
        if (it->method != method || (sessionId && it->session != sessionId)) continue;
        // These requests accept a final response only. The entry stays in the list, so the caller
        // can still send one.
        if (status < 200) return SIP_ERR_ARGUMENT;
        int result = replyServer(call, &*it, status, reason, headers, body);
        if (result) return result;
        nta_incoming_destroy(it->irq);
        call->serverTxs.erase(it);
        // Erasing the entry destroys the Call, so nothing may use call after this line.
        if (call->releaseAfterAnswer && call->serverTxs.empty()) calls_.erase(call->handle);
        return 0;
    }
    return SIP_ERR_STATE;
}

void Stack::onTick() {
    if (stopping) return;
    int64_t now = nowMs();
    // The handles are copied first because the loop body can erase calls, which would invalidate
    // an iterator over calls_. Each one is looked up again before use.
    std::vector<unsigned long> handles;
    for (auto& [h, call] : calls_) handles.push_back(h);
    for (unsigned long h : handles) {
        Call* call = find(h);
        if (!call) continue;
        for (auto it = call->serverTxs.begin(); it != call->serverTxs.end();) {
            if (now < it->deadlineMs) {
                ++it;
                continue;
            }
            nta_incoming_treply(it->irq, SIP_408_REQUEST_TIMEOUT, TAG_END());
            nta_incoming_destroy(it->irq);
            it = call->serverTxs.erase(it);
        }
        Session* s = call->session.get();
        if (s && s->phase == Phase::AwaitingAck && s->ackDeadlineMs && now >= s->ackDeadlineMs) {
            // The caller never acknowledged a 2xx: do it, and end the dialog.
            postAnnounce(call, s->id, SIP_ANNOUNCE_UNANSWERED, SIP_MASK_INVITE, 0);
            // The ACK must precede the BYE: it completes the INVITE that the peer is still waiting
            // on.
            sendAckNow(call, s, nullptr, nullptr);
            sendBye(call, s, false);
            endSession(call, s, SIP_END_FAILED, 0, true);
        }
        if (s && s->serverInvite && s->serverDeadlineMs && now >= s->serverDeadlineMs &&
            nta_incoming_status(s->serverInvite) < 200) {
            // An unanswered re-INVITE fails alone with 500 and the dialog goes on; an unanswered
            // first INVITE gets 480, is announced and ends its session.
            if (s->serverReinvite) {
                nta_incoming_treply(s->serverInvite, SIP_500_INTERNAL_SERVER_ERROR, TAG_END());
                nta_incoming_destroy(s->serverInvite);
                s->serverInvite = nullptr;
            } else {
                nta_incoming_treply(s->serverInvite, SIP_480_TEMPORARILY_UNAVAILABLE, TAG_END());
                postAnnounce(call, s->id, SIP_ANNOUNCE_UNANSWERED, SIP_MASK_INVITE, 480);
                endSession(call, s, SIP_END_FAILED, 480, true);
            }
        }
        // Also releases a one-request call whose MESSAGE was just timed out with 408 above.
        if (call->releaseAfterAnswer && call->serverTxs.empty()) calls_.erase(h);
    }
}

void Stack::guardConnections() {
    if (stopping || !guard_ || !agent_) return;
    // Connections that a transaction still needs are never closed for the cap.
    std::set<tport_t*> busy;
    // The nta lookups return the transport with a reference added. It is dropped at once, as the
    // set only needs the pointer for the check made below in this same call.
    auto note = [&busy](tport_t* connection) {
        if (!connection) return;
        busy.insert(connection);
        tport_unref(connection);
    };
    // Gathers connections from three places: our own requests, received requests awaiting an
    // answer, and a received INVITE not yet finished. A new kind of stored transaction must be
    // added here, or its connection could be closed while in use.
    for (auto& [h, call] : calls_) {
        for (auto& tx : call->txs)
            if (tx->orq) note(nta_outgoing_transport(tx->orq));
        for (ServerTx& stx : call->serverTxs)
            note(nta_incoming_transport(agent_, stx.irq, nullptr));
        if (Session* s = call->session.get()) {
            if (s->serverInvite) note(nta_incoming_transport(agent_, s->serverInvite, nullptr));
        }
    }
    guard_->check(nta_agent_tports(agent_), busy, nowMs());
}

}  // namespace siplib
