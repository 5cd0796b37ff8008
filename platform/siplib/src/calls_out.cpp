// Calls and the requests we send: building them, routing them, and what their responses do.
#include <strings.h>

#include <cstring>
#include <string>

#include "digest.h"
#include "headers_out.h"
#include "records_in.h"
#include "stack.h"

namespace siplib {

namespace {

// The magic is the address of the LegRef inside a Call, set in createCall. It stays valid because
// calls_ holds each Call through a unique_ptr, so moving map entries never moves the Call, and
// teardown destroys the leg before the Call goes away.
int legRequest(nta_leg_magic_t* magic, nta_leg_t*, nta_incoming_t* irq, const sip_t* sip) {
    auto* ref = reinterpret_cast<LegRef*>(magic);
    return ref->stack->onRequest(ref->handle, irq, sip);
}

// The magic is the raw Tx pointer that sendRequest gives to NTA. The Tx is owned by call->txs
// through a unique_ptr, so growing the list does not move it. Whoever erases a Tx must destroy its
// orq first, or a later response would arrive here with a freed pointer.
int txResponse(nta_outgoing_magic_t* magic, nta_outgoing_t* orq, const sip_t* sip) {
    auto* tx = reinterpret_cast<Tx*>(magic);
    return tx->stack->onResponse(tx, orq, sip);
}

// A re-INVITE has its own code so that sendRequest can apply different state rules to it, but on
// the wire both codes are a plain INVITE. A method not listed yields a null name and
// sip_method_invalid.
sip_method_t sofiaMethod(int method, const char** name) {
    switch (method) {
        case SIP_MASK_INVITE:
        case kMethodReInvite:
            *name = "INVITE";
            return sip_method_invite;
        case SIP_MASK_ACK:
            *name = "ACK";
            return sip_method_ack;
        case SIP_MASK_BYE:
            *name = "BYE";
            return sip_method_bye;
        case SIP_MASK_REGISTER:
            *name = "REGISTER";
            return sip_method_register;
        case SIP_MASK_MESSAGE:
            *name = "MESSAGE";
            return sip_method_message;
        case SIP_MASK_REFER:
            *name = "REFER";
            return sip_method_refer;
        case SIP_MASK_NOTIFY:
            *name = "NOTIFY";
            return sip_method_notify;
        default:
            *name = nullptr;
            return sip_method_invalid;
    }
}

// Searches a lower-case copy, so ";Transport=TCP" matches too. A null URI, as in an ACK or BYE
// that goes to the dialog's own target, counts as not TCP.
bool wantsTcp(const char* uri) {
    if (!uri) return false;
    std::string lower(uri);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(";transport=tcp") != std::string::npos;
}

// routeUrl pastes the host straight into a SIP URL, so characters that could start a parameter, a
// user part or a new line are refused. Colon and brackets are let through for IPv6 literals. Null
// and empty give false; sendRequest skips this test for an empty host, which there means no route.
bool isHostText(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return false;
    }
    return true;
}

// The phrase is tested before the status, so a resolver failure keeps its own reason whatever
// number it carries: a 503 with "DNS Error" gives SIP_ANNOUNCE_RESOLVE_FAILED, while a 503 without
// such a phrase gives SIP_ANNOUNCE_TRANSPORT_FAILED. With no message only the status decides.
unsigned long announceReason(const sip_t* sip, unsigned int status) {
    const char* phrase = sip && sip->sip_status ? sip->sip_status->st_phrase : nullptr;
    if (phrase && (strcasestr(phrase, "DNS") || strcasestr(phrase, "resolv")))
        return SIP_ANNOUNCE_RESOLVE_FAILED;
    if (status == 408) return SIP_ANNOUNCE_TIMEOUT;
    return SIP_ANNOUNCE_TRANSPORT_FAILED;
}

}  // namespace

// The order comes from the table, not from the bit values. With only the INVITE and BYE bits set
// the result is "INVITE, BYE"; with no known bit set it is empty.
std::string Stack::allowText() const {
    static const struct {
        int bit;
        const char* name;
    } methods[] = {{SIP_MASK_INVITE, "INVITE"},     {SIP_MASK_ACK, "ACK"},
                   {SIP_MASK_CANCEL, "CANCEL"},     {SIP_MASK_BYE, "BYE"},
                   {SIP_MASK_OPTIONS, "OPTIONS"},   {SIP_MASK_NOTIFY, "NOTIFY"},
                   {SIP_MASK_INFO, "INFO"},         {SIP_MASK_UPDATE, "UPDATE"},
                   {SIP_MASK_REFER, "REFER"},       {SIP_MASK_SUBSCRIBE, "SUBSCRIBE"},
                   {SIP_MASK_PRACK, "PRACK"},       {SIP_MASK_PUBLISH, "PUBLISH"},
                   {SIP_MASK_REGISTER, "REGISTER"}, {SIP_MASK_MESSAGE, "MESSAGE"}};
    std::string text;
    for (const auto& m : methods) {
        if (!(property_.ulAllowedMethods & static_cast<unsigned long>(m.bit))) continue;
        if (!text.empty()) text += ", ";
        text += m.name;
    }
    return text;
}

// The angle brackets matter: without them ";transport=tcp" would be read as a parameter of the
// Contact header instead of the URI.
std::string Stack::defaultContact(bool tcp) const {
    std::string uri = "sip:" + localHost_ + ":" + std::to_string(tcp ? tcpPort_ : udpPort_);
    if (tcp) uri += ";transport=tcp";
    return "<" + uri + ">";
}

// An empty result means no explicit route, and sendRequest then passes null so that NTA routes the
// request itself. The transport follows the request URI, not the host record: host "proxy.example"
// with TCP port 5070 and a TCP request URI gives "sip:proxy.example:5070;transport=tcp;lr". Port 0
// is left out of the URL. The "lr" parameter marks a loose router, so the request URI is kept as
// it is.
std::string Stack::routeUrl(const _SSipHost* host, const char* uri) const {
    if (!host || !host->pszHost || !*host->pszHost) return {};
    bool tcp = wantsTcp(uri);
    unsigned short port = tcp ? host->uTcpPort : host->uUdpPort;
    std::string url = std::string("sip:") + host->pszHost;
    if (port) url += ":" + std::to_string(port);
    url += tcp ? ";transport=tcp;lr" : ";lr";
    return url;
}

// Collects the caller's headers as text lines and has Sofia parse them into the message in one go.
// Our own Contact is added only when the caller supplied none, because the caller's choice wins.
// On false the message may be half filled, and buildRequest destroys it.
bool Stack::addHeaders(msg_t* msg, sip_t* sip, const _SSipHeaderSet* headers, bool wantContact,
                       bool tcp) {
    std::string lines;
    if (!appendHeaderLines(headers, &lines)) return false;
    if (wantContact && !(headers && headers->pContacts && headers->pContacts->nCount > 0))
        lines += "Contact: " + defaultContact(tcp) + "\r\n";
    if (!lines.empty()) {
        // The parsed headers point into this text: it lives as long as the message.
        char* buffer = su_strdup(msg_home(msg), lines.c_str());
        if (!buffer || msg_header_parse_str(msg, reinterpret_cast<msg_pub_t*>(sip), buffer) < 0)
            return false;
        // Sofia can accept the text yet file a malformed header under sip_error, so a successful
        // parse alone does not prove that each header was understood.
        if (sip->sip_error) return false;
    }
    // A Contact at our listening address without a port gets the port we listen on.
    for (sip_contact_t* m = sip->sip_contact; m; m = m->m_next) {
        if (!m->m_url->url_port && m->m_url->url_host && localHost_ == m->m_url->url_host) {
            std::string port = std::to_string(tcp ? tcpPort_ : udpPort_);
            m->m_url->url_port = su_strdup(msg_home(msg), port.c_str());
            // Drops the header's cached encoding; otherwise the old text without the port could be
            // sent.
            msg_fragment_clear(m->m_common);
        }
    }
    return true;
}

// The media type comes from the body, else from the caller's Content-Type header, else it is
// application/octet-stream. No body or a zero length is success and adds nothing. For SDP within a
// session the origin line is rewritten in a copy; the caller's buffer is left alone.
bool Stack::addBody(msg_t* msg, sip_t* sip, Session* session, const _SSipHeaderSet* headers,
                    const _SSipContent* body) {
    const char* type = body && body->pszContentType ? body->pszContentType : nullptr;
    if (!type && headers && headers->pContentType) type = headers->pContentType->pszMediaType;
    if (!body || !body->pBody || body->ulLength == 0) {
        return true;
    }
    if (body->ulLength > kMaxBodyBytes) return false;
    if (!type) type = "application/octet-stream";
    // The type becomes a header value, so it is checked before use: "application/sdp" has the
    // needed slash, "sdp" is refused.
    if (!isSafeText(type) || !std::strchr(type, '/')) return false;
    std::string text(body->pBody, body->ulLength);
    if (session && strcasecmp(type, "application/sdp") == 0) {
        // Our origin: one session id per dialog, a version that rises with every change.
        size_t o = text.compare(0, 2, "o=") == 0 ? 0 : text.find("\no=");
        if (o != std::string::npos) {
            size_t start = o == 0 ? 0 : o + 1;
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // The line was cut at the newline, so a carriage return may still hang on its end. It
            // is remembered and put back below to keep the body's line endings.
            bool cr = !line.empty() && line.back() == '\r';
            if (cr) line.pop_back();
            // Everything but the origin line. Changes are judged on this text, so two bodies that
            // differ only in the caller's own "o=" values count as the same description.
            std::string rest = text.substr(0, start) + text.substr(end);
            char user[64], net[16], addrType[16], address[130];
            unsigned long long id = 0, version = 0;
            // Each width is one less than its buffer, leaving room for the terminating null. If
            // the line does not yield all six fields, the body goes out as the caller wrote it.
            if (std::sscanf(line.c_str(), "o=%63s %llu %llu %15s %15s %129s", user, &id, &version,
                            net, addrType, address) == 6) {
                // An sdpId of 0 means this session has not sent a description yet. The first one
                // fixes the id and starts the version at the id's low 24 bits. If that start is
                // 500, sending the same description again keeps 500 and a changed one gets 501.
                if (session->sdpId == 0) {
                    session->sdpId = static_cast<uint64_t>(nowMs()) ^ (session->id << 20);
                    session->sdpVersion = session->sdpId & 0xffffff;
                    session->lastSdp = rest;
                } else if (rest != session->lastSdp) {
                    ++session->sdpVersion;
                    session->lastSdp = rest;
                }
                std::string origin = std::string("o=") + user + " " +
                                     std::to_string(session->sdpId) + " " +
                                     std::to_string(session->sdpVersion) + " " + net + " " +
                                     addrType + " " + address + (cr ? "\r" : "");
                text = text.substr(0, start) + origin + text.substr(end);
            }
        }
    }
    su_home_t* home = msg_home(msg);
    msg_header_t* ct = msg_header_make(home, sip_content_type_class, type);
    // The payload copies the bytes into the message's memory home, so the local string may go out
    // of scope, and both headers are freed with the message.
    sip_payload_t* pl = sip_payload_create(home, text.data(), static_cast<isize_t>(text.size()));
    if (!ct || !pl) return false;
    if (msg_header_insert(msg, reinterpret_cast<msg_pub_t*>(sip), ct) < 0) return false;
    if (msg_header_insert(msg, reinterpret_cast<msg_pub_t*>(sip),
                          reinterpret_cast<msg_header_t*>(pl)) < 0)
        return false;
    return true;
}

// Returns a finished message that the caller owns, or null after destroying a partial one; ok is
// true exactly when a message is returned. A null URI leaves the target to the leg. ackCseq is
// used only for an ACK. The steps run in order and the first failure skips the rest.
msg_t* Stack::buildRequest(Call* call, Session* session, int method, const char* uri,
                           const _SSipHeaderSet* headers, const _SSipContent* body, bool* ok,
                           uint32_t ackCseq) {
    *ok = false;
    msg_t* msg = nta_msg_create(agent_, 0);
    if (!msg) return nullptr;
    sip_t* sip = sip_object(msg);
    su_home_t* home = msg_home(msg);
    const char* name = nullptr;
    sip_method_t m = sofiaMethod(method, &name);
    bool tcp = wantsTcp(uri);
    // These requests carry a Contact so that the peer knows where to send later requests in the
    // dialog.
    bool contact = method == SIP_MASK_INVITE || method == kMethodReInvite ||
                   method == SIP_MASK_REFER || method == SIP_MASK_NOTIFY;
    bool good =
        addHeaders(msg, sip, headers, contact, tcp) && addBody(msg, sip, session, headers, body);
    if (good &&
        (method == SIP_MASK_INVITE || method == kMethodReInvite || method == SIP_MASK_REFER) &&
        (property_.ulAllowedMethods & SIP_ALLOW_IN_REQUESTS))
        good = sip_add_make(msg, sip, sip_allow_class, allowText().c_str()) == 0;
    if (good && method == SIP_MASK_ACK) {
        // An ACK must repeat the number of the INVITE it acknowledges: an INVITE with CSeq 102 is
        // answered by "102 ACK". The header has to be in place before the request is completed,
        // because completion fills in a missing CSeq from the leg's counter, which later requests
        // may have advanced.
        auto* cseq = sip_cseq_create(home, ackCseq, sip_method_ack, "ACK");
        good = cseq && msg_header_insert(msg, reinterpret_cast<msg_pub_t*>(sip),
                                         reinterpret_cast<msg_header_t*>(cseq)) == 0;
    }
    if (good)
        good = nta_msg_request_complete(
                   msg, call->leg, m, name,
                   uri ? reinterpret_cast<url_string_t const*>(uri) : nullptr) == 0;
    // Runs after completion because a digest covers the method and the request URI, which are only
    // settled then.
    if (good && headers) good = authorizeRequest(msg, sip, headers->pCredentials);
    if (!good) {
        msg_destroy(msg);
        return nullptr;
    }
    *ok = true;
    return msg;
}

// Creates the call and its leg but sends nothing; sendRequest does that. Handle is written only on
// success. Registrations and messages get one session id for their whole life, while a
// SIP_SESSION_CALL gets a new id with each INVITE.
int Stack::createCall(unsigned long* handle, int kind, const _SSipHeaderSet* headers) {
    if (!agent_) return SIP_ERR_NOT_INITIALIZED;
    if (kind != SIP_SESSION_CALL && kind != SIP_SESSION_REGISTRATION && kind != SIP_SESSION_MESSAGE)
        return SIP_ERR_ARGUMENT;
    if (!headers || !headers->pFrom || !headers->pTo) return SIP_ERR_ARGUMENT;
    std::string from, to;
    if (!nameAddr(headers->pFrom->pszDisplayName, headers->pFrom->pszUri, &from) ||
        !nameAddr(headers->pTo->pszDisplayName, headers->pTo->pszUri, &to))
        return SIP_ERR_ARGUMENT;
    // A temporary memory home for the parsed headers. The leg makes its own copies, so the home is
    // released at the end on success and on failure alike.
    su_home_t home[1] = {};
    su_home_init(home);
    sip_from_t* f = sip_from_make(home, from.c_str());
    sip_to_t* t = sip_to_make(home, to.c_str());
    sip_call_id_t* id = sip_call_id_create(home, nullptr);
    int result = SIP_ERR_ARGUMENT;
    // The parsers also accept other URI schemes, such as tel, so the type is tested here.
    if (f && t && id && (f->a_url->url_type == url_sip || f->a_url->url_type == url_sips) &&
        (t->a_url->url_type == url_sip || t->a_url->url_type == url_sips)) {
        auto call = std::make_unique<Call>();
        call->handle = newHandle();
        call->kind = kind;
        // Must be filled before the leg exists, since the leg is given its address. It carries the
        // handle as well as the stack, which is what legRequest passes on.
        call->ref = LegRef{this, call->handle};
        call->leg =
            nta_leg_tcreate(agent_, legRequest, reinterpret_cast<nta_leg_magic_t*>(&call->ref),
                            SIPTAG_CALL_ID(id), SIPTAG_FROM(f), SIPTAG_TO(t), TAG_END());
        // Passing null makes Sofia generate our tag, which goes out in From and identifies our
        // side of the dialog.
        if (call->leg && nta_leg_tag(call->leg, nullptr)) {
            if (kind != SIP_SESSION_CALL) call->fixedSession = nextSession_++;
            *handle = call->handle;
            calls_[call->handle] = std::move(call);
            result = 0;
        } else {
            if (call->leg) nta_leg_destroy(call->leg);
            result = SIP_ERR_NO_MEMORY;
        }
    }
    su_home_deinit(home);
    return result;
}

// The session holds plain pointers to transactions, so they are cleared before the Tx is freed.
// The erase at the end destroys the Tx; callers must copy what they still need from it beforehand.
// A null tx is ignored.
void Stack::releaseTx(Call* call, Tx* tx) {
    if (!tx) return;
    if (call->session) {
        if (call->session->invite == tx) call->session->invite = nullptr;
        if (call->session->lastInvite == tx) call->session->lastInvite = nullptr;
    }
    if (tx->orq) nta_outgoing_destroy(tx->orq);
    tx->orq = nullptr;
    for (auto it = call->txs.begin(); it != call->txs.end(); ++it) {
        if (it->get() == tx) {
            call->txs.erase(it);
            return;
        }
    }
}

// Checks arguments and state for the method, builds the message, hands it to NTA and records a Tx,
// through which onResponse later finds the call. A return of 0 means only that the transaction
// started; the outcome comes as an event.
int Stack::sendRequest(unsigned long handle, unsigned long sessionId, int method,
                       const _SSipHost* host, const char* uri, const _SSipHeaderSet* headers,
                       const _SSipContent* body) {
    Call* call = find(handle);
    if (!call) return SIP_ERR_HANDLE;
    if (host && host->pszHost && *host->pszHost && !isHostText(host->pszHost))
        return SIP_ERR_ARGUMENT;
    if (uri && !isSafeUri(uri)) return SIP_ERR_ARGUMENT;
    Session* session = nullptr;
    // The session id that events for this request will carry. It is replaced below by the live
    // session's id when the request belongs to one.
    unsigned long reported = call->fixedSession;
    switch (method) {
        case SIP_MASK_REGISTER:
            if (call->kind != SIP_SESSION_REGISTRATION || !uri) return SIP_ERR_ARGUMENT;
            // Only one REGISTER may be pending per call. Its Tx stays in the list until a final
            // response, so provisional answers do not open the way for a second one.
            for (auto& tx : call->txs)
                if (tx->method == SIP_MASK_REGISTER) return SIP_ERR_STATE;
            break;
        case SIP_MASK_MESSAGE:
            if (call->kind == SIP_SESSION_MESSAGE) {
                if (!uri || !call->leg) return SIP_ERR_ARGUMENT;
                // A session id of 0 stands for the call's fixed session; another id must match it.
                if (sessionId && sessionId != call->fixedSession) return SIP_ERR_HANDLE;
            } else {
                session = sessionOf(call, sessionId);
                if (!session || session->phase != Phase::Confirmed) return SIP_ERR_STATE;
                reported = session->id;
            }
            break;
        case SIP_MASK_INVITE: {
            if (call->kind != SIP_SESSION_CALL || !uri) return SIP_ERR_ARGUMENT;
            // A call has at most one live session. An Ended one stays attached until the next
            // INVITE replaces it, under a new id.
            if (call->session && call->session->phase != Phase::Ended) return SIP_ERR_STATE;
            if (call->session) endSession(call, call->session.get(), 0, 0, false);
            auto fresh = std::make_unique<Session>();
            fresh->id = nextSession_++;
            fresh->weCalled = true;
            fresh->phase = Phase::Inviting;
            call->session = std::move(fresh);
            session = call->session.get();
            reported = session->id;
            break;
        }
        case kMethodReInvite:
        case SIP_MASK_BYE:
        case SIP_MASK_REFER:
        case SIP_MASK_NOTIFY:
            session = sessionOf(call, sessionId);
            if (!session) return SIP_ERR_HANDLE;
            // A re-INVITE waits until no INVITE is pending in either direction, as two crossing
            // offers would collide.
            if (method == kMethodReInvite &&
                (session->phase != Phase::Confirmed || session->invite || session->serverInvite))
                return SIP_ERR_STATE;
            if (method == SIP_MASK_BYE) {
                // A 2xx must be acknowledged before the dialog can be ended with BYE. sendAckNow
                // also moves the phase to Confirmed, which lets the next test pass.
                if (session->phase == Phase::AwaitingAck)
                    sendAckNow(call, session, nullptr, nullptr);
                if (session->phase != Phase::Confirmed && session->phase != Phase::Answered)
                    return SIP_ERR_STATE;
            } else if (method != kMethodReInvite && session->phase != Phase::Confirmed &&
                       session->phase != Phase::Closing) {
                // REFER and NOTIFY pass in Closing too, that is, after our BYE has gone out but
                // before the session has ended.
                return SIP_ERR_STATE;
            }
            reported = session->id;
            break;
        default:
            return SIP_ERR_ARGUMENT;
    }

    bool ok = false;
    msg_t* msg = buildRequest(call, session, method, uri, headers, body, &ok);
    if (!msg) {
        // Removes the session created above, so that a new attempt is not refused with
        // SIP_ERR_STATE. No disconnect event is posted; the return code tells the caller.
        if (method == SIP_MASK_INVITE) call->session.reset();
        return SIP_ERR_SEND;
    }
    auto tx = std::make_unique<Tx>();
    tx->stack = this;
    tx->call = call->handle;
    tx->session = reported;
    // Both kinds of INVITE are stored under one method so that onResponse handles them in one
    // case; the flag below keeps them apart.
    tx->method = method == kMethodReInvite ? SIP_MASK_INVITE : method;
    tx->reinvite = method == kMethodReInvite;
    const sip_t* sip = sip_object(msg);
    // Noted now because Subscription-State is in our request, not in the response. onResponse uses
    // it to report the answer to a last NOTIFY under SIP_SESSION_SUBSCRIPTION.
    tx->endsSubscription = method == SIP_MASK_NOTIFY && sip->sip_subscription_state &&
                           sip->sip_subscription_state->ss_substate &&
                           strcasecmp(sip->sip_subscription_state->ss_substate, "terminated") == 0;
    // Read before the message is handed to NTA, which takes it over.
    uint32_t cseq = sip->sip_cseq ? sip->sip_cseq->cs_seq : 0;
    std::string route = routeUrl(host, uri ? uri : nullptr);
    tx->orq = nta_outgoing_mcreate(
        agent_, txResponse, reinterpret_cast<nta_outgoing_magic_t*>(tx.get()),
        route.empty() ? nullptr : reinterpret_cast<url_string_t const*>(route.c_str()), msg,
        TAG_END());
    if (!tx->orq) {
        msg_destroy(msg);
        if (method == SIP_MASK_INVITE) call->session.reset();
        return SIP_ERR_SEND;
    }
    if (method == SIP_MASK_INVITE || method == kMethodReInvite) {
        // cancel() and handleInviteResponse recognise the pending INVITE by this pointer, and
        // sendAckNow needs the number stored beside it.
        session->invite = tx.get();
        session->inviteCseq = cseq;
    }
    call->txs.push_back(std::move(tx));
    if (method == SIP_MASK_BYE) {
        // The session is over for this side once its BYE is out (RFC 3261, 15.1.1): the caller
        // learns it now, not after an answer that a vanished peer never sends. The session
        // stays Closing until the BYE completes, so a BYE or NOTIFY crossing ours is answered.
        session->phase = Phase::Closing;
        reportSessionEnd(call, session, SIP_END_NORMAL, 0);
    }
    return 0;
}

// Used by ack() and also on our own account when a BYE must go out first thing. The transaction
// has no callback, since an ACK gets no response. Callers may rely on the phase being Confirmed
// afterwards and on the ACK deadline being cleared.
void Stack::sendAckNow(Call* call, Session* session, const _SSipHeaderSet* headers,
                       const _SSipContent* body) {
    bool ok = false;
    msg_t* msg =
        buildRequest(call, session, SIP_MASK_ACK, nullptr, headers, body, &ok, session->inviteCseq);
    if (msg) {
        nta_outgoing_t* orq =
            nta_outgoing_mcreate(agent_, nullptr, nullptr, nullptr, msg, TAG_END());
        if (!orq) {
            msg_destroy(msg);
        } else {
            // The session keeps one ACK transaction; the one from an earlier INVITE is dropped
            // only when its successor exists.
            if (session->ack) nta_outgoing_destroy(session->ack);
            session->ack = orq;
        }
    }
    session->phase = Phase::Confirmed;
    session->ackDeadlineMs = 0;
}

int Stack::ack(unsigned long handle, unsigned long sessionId, const _SSipHeaderSet* headers,
               const _SSipContent* body) {
    Call* call = find(handle);
    if (!call) return SIP_ERR_HANDLE;
    Session* session = sessionOf(call, sessionId);
    // After a final response >= 300 the transaction acknowledged it already.
    if (!session || session->phase != Phase::AwaitingAck) return 0;
    sendAckNow(call, session, headers, body);
    // The connect event comes here, after the ACK, and not when the 2xx arrives. The same holds
    // for an accepted re-INVITE.
    postConnect(call, session->id, 0, 200);
    return 0;
}

// Applies only to our first INVITE while it has no final response. The session is left as it is:
// the final answer, usually a 487, ends it through handleInviteResponse. A 2xx that crosses the
// CANCEL still wins, and the session goes to AwaitingAck.
int Stack::cancel(unsigned long handle, unsigned long sessionId) {
    Call* call = find(handle);
    if (!call) return SIP_ERR_HANDLE;
    Session* session = sessionOf(call, sessionId);
    if (!session || session->phase != Phase::Inviting || !session->invite ||
        session->invite->reinvite)
        return SIP_ERR_STATE;
    if (!nta_outgoing_tcancel(session->invite->orq, nullptr, nullptr, TAG_END()))
        return SIP_ERR_SEND;
    return 0;
}

// With track set, the BYE takes the normal path with state checks, a Tx and events. Without it the
// BYE has no callback and no Tx, for callers that end the session right away and do not wait for
// the answer.
void Stack::sendBye(Call* call, Session* session, bool track) {
    if (track) {
        sendRequest(call->handle, session->id, SIP_MASK_BYE, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    bool ok = false;
    msg_t* msg = buildRequest(call, session, SIP_MASK_BYE, nullptr, nullptr, nullptr, &ok);
    if (!msg) return;
    nta_outgoing_t* orq = nta_outgoing_mcreate(agent_, nullptr, nullptr, nullptr, msg, TAG_END());
    if (!orq) msg_destroy(msg);
    session->phase = Phase::Closing;
}

// Safe to call twice, because an Ended session returns at once. It releases the transactions but
// not the Session object, which stays with the call until replaced, so pointers to it held by the
// caller remain usable.
void Stack::endSession(Call* call, Session* session, int result, unsigned int status, bool report) {
    if (session->phase == Phase::Ended) return;
    session->phase = Phase::Ended;
    if (session->serverInvite) {
        // A status below 200 means the peer's INVITE has no final answer yet, so it gets one
        // before we let go of it.
        if (nta_incoming_status(session->serverInvite) < 200)
            nta_incoming_treply(session->serverInvite, SIP_487_REQUEST_TERMINATED, TAG_END());
        nta_incoming_destroy(session->serverInvite);
        session->serverInvite = nullptr;
    }
    if (session->invite) releaseTx(call, session->invite);
    if (session->lastInvite) releaseTx(call, session->lastInvite);
    if (session->ack) nta_outgoing_destroy(session->ack);
    session->ack = nullptr;
    if (report) reportSessionEnd(call, session, result, status);
}

// Lets one disconnect event through per session. sendRequest reports the end when the BYE leaves,
// and the later endSession on its answer then stays silent.
void Stack::reportSessionEnd(Call* call, Session* session, int result, unsigned int status) {
    if (session->endReported) return;
    session->endReported = true;
    postDisconnect(call, session->id, result, status);
}

// Called only for the session's pending INVITE. Provisional answers go out as event 2, success as
// 3 and refusal as 4; failures produced on this side become announcements instead.
void Stack::handleInviteResponse(Call* call, Session* session, Tx* tx, const sip_t* sip,
                                 int status) {
    bool internal = !sip || nta_sip_is_internal(sip);
    bool reinvite = tx->reinvite;
    if (status < 200) {
        postResponse(2, call, session->id, call->kind, sip, SIP_MASK_INVITE,
                     static_cast<unsigned>(status));
        return;
    }
    // The message is present here, since onResponse turns a missing one into status 408.
    if (status < 300) {
        // The first 2xx creates the dialog: the peer's tag, the route set from Record-Route and
        // the target from Contact. A later 2xx, to a re-INVITE, may only move the target, because
        // the route set stays fixed for the life of a dialog.
        if (!session->dialog && sip->sip_to && sip->sip_to->a_tag) {
            nta_leg_rtag(call->leg, sip->sip_to->a_tag);
            nta_leg_client_reroute(call->leg, sip->sip_record_route, sip->sip_contact, 1);
            session->dialog = true;
            session->remoteTag = sip->sip_to->a_tag;
            session->localTag = nta_leg_get_tag(call->leg) ? nta_leg_get_tag(call->leg) : "";
            // We sent the INVITE, so our tag is its From tag and the peer's is its To tag.
            // dialogId returns this pair, while findReplaces works with the local and remote view.
            session->inviteFromTag = session->localTag;
            session->inviteToTag = session->remoteTag;
            if (sip->sip_call_id) session->callId = sip->sip_call_id->i_id;
        } else if (sip->sip_contact) {
            nta_leg_client_reroute(call->leg, nullptr, sip->sip_contact, 0);
        }
        session->phase = Phase::AwaitingAck;
        // The application has 64 times T1 to call ack(); with T1 at 500 ms that is 32 seconds.
        // sendAckNow clears the deadline.
        session->ackDeadlineMs = nowMs() + 64 * static_cast<int64_t>(property_.ulT1);
        if (sip->sip_cseq) session->inviteCseq = sip->sip_cseq->cs_seq;
        session->invite = nullptr;
        if (session->lastInvite) releaseTx(call, session->lastInvite);
        // The answered transaction is parked here and no longer counts as pending. A repeated 2xx
        // therefore fails the comparison in onResponse and does not raise a second event. It is
        // released with the next successful INVITE or at the end of the session.
        session->lastInvite = tx;
        postResponse(3, call, session->id, call->kind, sip, SIP_MASK_INVITE,
                     static_cast<unsigned>(status));
        return;
    }
    session->invite = nullptr;
    // A failed first INVITE ends the session. A 486 from the peer gives event 4 and a disconnect
    // with SIP_END_REJECTED; a local timeout gives an announcement and SIP_END_FAILED.
    if (!reinvite) {
        if (internal)
            postAnnounce(call, session->id, announceReason(sip, status), SIP_MASK_INVITE, status);
        else
            postResponse(4, call, session->id, call->kind, sip, SIP_MASK_INVITE,
                         static_cast<unsigned>(status));
        releaseTx(call, tx);
        endSession(call, session, internal ? SIP_END_FAILED : SIP_END_REJECTED,
                   static_cast<unsigned>(status), true);
        return;
    }
    releaseTx(call, tx);
    if (internal || status == 481 || status == 408) {
        // The dialog is gone or the peer unreachable: end it.
        if (!internal)
            postResponse(4, call, session->id, call->kind, sip, SIP_MASK_INVITE,
                         static_cast<unsigned>(status));
        postAnnounce(call, session->id, SIP_ANNOUNCE_DIALOG_ENDED, SIP_MASK_INVITE,
                     static_cast<unsigned>(status));
        // The BYE goes first because it sets the phase to Closing; in the other order it would
        // overwrite Ended.
        sendBye(call, session, false);
        endSession(call, session, SIP_END_FAILED, static_cast<unsigned>(status), true);
        return;
    }
    // Any other refusal, for instance a 488, concerns only the proposed change. The call goes on
    // as before, and the connect event carries the refusing status.
    postResponse(4, call, session->id, call->kind, sip, SIP_MASK_INVITE,
                 static_cast<unsigned>(status));
    session->phase = Phase::Confirmed;
    postConnect(call, session->id, status, static_cast<unsigned>(status));
}

// The call is looked up by handle, not by pointer. A missing message is treated as a 408.
int Stack::onResponse(Tx* tx, nta_outgoing_t* orq, const sip_t* sip) {
    Call* call = find(tx->call);
    int status = sip && sip->sip_status ? sip->sip_status->st_status : 408;
    if (!call) {
        nta_outgoing_destroy(orq);
        return 0;
    }
    bool internal = !sip || nta_sip_is_internal(sip);
    if (!internal && guard_) {
        // A connection our request went out on stays open for the peer's requests to us.
        tport_t* connection = nta_outgoing_transport(orq);
        guard_->keep(connection);
        // nta_outgoing_transport returned a counted reference, which is given back here.
        if (connection) tport_unref(connection);
    }
    unsigned int ustatus = static_cast<unsigned int>(status);
    Session* session = call->session.get();
    switch (tx->method) {
        case SIP_MASK_INVITE:
            // A refusal to an INVITE that is no longer the pending one only frees its Tx, without
            // an event.
            if (session && (session->invite == tx))
                handleInviteResponse(call, session, tx, sip, status);
            else if (status >= 300)
                releaseTx(call, tx);
            return 0;
        case SIP_MASK_REGISTER:
        case SIP_MASK_MESSAGE: {
            int slot = tx->method == SIP_MASK_REGISTER ? 13 : 21;
            unsigned long sessionId = tx->session;
            if (internal && status >= 300)
                postAnnounce(call, sessionId, announceReason(sip, ustatus), tx->method, ustatus);
            else
                postResponse(slot, call, sessionId, call->kind, sip, tx->method, ustatus);
            if (status >= 200) releaseTx(call, tx);
            return 0;
        }
        case SIP_MASK_BYE:
            if (status < 200) return 0;
            {
                // Copied because releaseTx frees tx before the id is compared.
                unsigned long sessionId = tx->session;
                if (!internal)
                    postResponse(6, call, sessionId, call->kind, sip, SIP_MASK_BYE, ustatus);
                releaseTx(call, tx);
                // The id check keeps a late answer from ending a newer session on the same call. A
                // BYE that timed out ends the session as well, so a silent peer cannot hold it in
                // Closing.
                if (session && session->id == sessionId)
                    endSession(call, session, SIP_END_NORMAL, 0, true);
                return 0;
            }
        case SIP_MASK_REFER:
        case SIP_MASK_NOTIFY: {
            if (status < 200) return 0;
            unsigned long sessionId = tx->session;
            int method = tx->method;
            int kind = tx->endsSubscription ? SIP_SESSION_SUBSCRIPTION : call->kind;
            if (internal)
                postAnnounce(call, sessionId, announceReason(sip, ustatus), method, ustatus);
            else
                postResponse(method == SIP_MASK_REFER ? 28 : 26, call, sessionId, kind, sip, method,
                             ustatus);
            releaseTx(call, tx);
            return 0;
        }
        default:
            releaseTx(call, tx);
            return 0;
    }
}

// Says goodbye in the way each phase calls for, then frees everything the call holds. No events
// are posted for the session. The leg goes last because the farewell requests are built from it.
// The Call itself stays in calls_ until the caller erases it.
void Stack::teardown(Call* call) {
    if (Session* s = call->session.get()) {
        switch (s->phase) {
            case Phase::Inviting:
                if (s->invite && !s->invite->reinvite && s->invite->orq) {
                    // The CANCEL goes once a provisional response came; a late 2xx is ACKed and
                    // ended with BYE by the transaction layer.
                    nta_outgoing_tcancel(s->invite->orq, nullptr, nullptr, TAG_END());
                } else if (s->dialog) {
                    sendBye(call, s, false);
                }
                break;
            case Phase::AwaitingAck:
                // The peer has already accepted, so a CANCEL is too late: the 2xx is acknowledged
                // and the dialog then ended with BYE.
                sendAckNow(call, s, nullptr, nullptr);
                sendBye(call, s, false);
                break;
            case Phase::Offered:
                // An unanswered first INVITE is declined with 480. A re-INVITE belongs to a
                // standing dialog, which needs a BYE; endSession below then answers the re-INVITE
                // with 487.
                if (s->serverInvite && !s->serverReinvite) {
                    nta_incoming_treply(s->serverInvite, SIP_480_TEMPORARILY_UNAVAILABLE,
                                        TAG_END());
                } else {
                    sendBye(call, s, false);
                }
                break;
            case Phase::Answered:
            case Phase::Confirmed:
                // A re-INVITE still open from the peer gets a final answer before the BYE.
                if (s->serverInvite && nta_incoming_status(s->serverInvite) < 200)
                    nta_incoming_treply(s->serverInvite, SIP_500_INTERNAL_SERVER_ERROR, TAG_END());
                sendBye(call, s, false);
                break;
            case Phase::Closing:
            case Phase::Ended:
                break;
        }
        endSession(call, s, 0, 0, false);
    }
    for (ServerTx& stx : call->serverTxs) {
        nta_incoming_treply(stx.irq, SIP_480_TEMPORARILY_UNAVAILABLE, TAG_END());
        nta_incoming_destroy(stx.irq);
    }
    call->serverTxs.clear();
    // Each transaction is destroyed before its Tx, so that no response can reach freed memory
    // through txResponse.
    for (auto& tx : call->txs) {
        if (tx->orq) nta_outgoing_destroy(tx->orq);
        tx->orq = nullptr;
    }
    call->txs.clear();
    if (call->leg) nta_leg_destroy(call->leg);
    call->leg = nullptr;
}

// The teardown has to come before the erase, which destroys the Call. Afterwards the handle yields
// SIP_ERR_HANDLE.
int Stack::deleteCall(unsigned long handle) {
    Call* call = find(handle);
    if (!call) return SIP_ERR_HANDLE;
    teardown(call);
    calls_.erase(handle);
    return 0;
}

// Gives the dialog's identifiers with the tags as they stood in the INVITE. For an INVITE of ours
// the Call-ID is stored with the first 2xx, so before that the result is SIP_ERR_STATE.
int Stack::dialogId(unsigned long handle, unsigned long sessionId, _SSipDialogId* id) {
    Call* call = find(handle);
    if (!call) return SIP_ERR_HANDLE;
    Session* s = sessionOf(call, sessionId);
    if (!s || s->callId.empty()) return SIP_ERR_STATE;
    std::memset(id, 0, sizeof *id);
    size_t at = s->callId.find('@');
    if (s->callId.size() >=
        sizeof id->szCallId + (at == std::string::npos ? 0 : sizeof id->szCallIdHost))
        return SIP_ERR_TOO_LONG;
    copyCut(id->szCallId, sizeof id->szCallId, s->callId.substr(0, at).c_str());
    if (at != std::string::npos)
        copyCut(id->szCallIdHost, sizeof id->szCallIdHost, s->callId.substr(at + 1).c_str());
    copyCut(id->szToTag, sizeof id->szToTag, s->inviteToTag.c_str());
    copyCut(id->szFromTag, sizeof id->szFromTag, s->inviteFromTag.c_str());
    return 0;
}

// Finds the session that a Replaces header refers to. The id and host are joined again with "@"
// and compared exactly with the stored Call-ID. The outputs are written only on a match.
int Stack::findReplaces(const _SSipReplaces* replaces, unsigned long* handle,
                        unsigned long* sessionId) {
    if (!replaces->pCallId || !replaces->pCallId->pszId || !replaces->pszToTag ||
        !replaces->pszFromTag)
        return SIP_ERR_ARGUMENT;
    std::string callId = replaces->pCallId->pszId;
    if (replaces->pCallId->pszHost) callId += std::string("@") + replaces->pCallId->pszHost;
    for (auto& [h, call] : calls_) {
        Session* s = call->session.get();
        if (!s || s->callId != callId) continue;
        // Only answered dialogs can be replaced; sessions still being set up, closing or ended are
        // passed over.
        if (s->phase != Phase::Confirmed && s->phase != Phase::Answered &&
            s->phase != Phase::AwaitingAck)
            continue;
        // The to-tag names the receiver's side of the dialog, the from-tag the other side.
        if (strcasecmp(s->localTag.c_str(), replaces->pszToTag) != 0 ||
            strcasecmp(s->remoteTag.c_str(), replaces->pszFromTag) != 0)
            continue;
        *handle = call->handle;
        *sessionId = s->id;
        return 0;
    }
    return SIP_ERR_NOT_FOUND;
}

}  // namespace siplib
