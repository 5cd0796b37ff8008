/*
 * Starts the stack with a table of callbacks and turns them into Seen records that own copies of
 * the texts. record() appends each one under lock_ and wakes the waiters, so the test thread can
 * wait for the n-th event of a name or look at the order. The callbacks find the driver through
 * g_driver, so only one driver at a time can work. HeaderSetBuilder fills the stack's header
 * records with pointers into its own strings; it must stay alive, and uncopied, while the stack
 * reads them.
 */
#include "stack_driver.h"

#include <cstring>

namespace siplib_test {

namespace {

// Set before SipInitialize and cleared after SipCleanup, so callbacks during start and shutdown
// still find a live driver.
StackDriver* g_driver = nullptr;

std::string text(const char* s) {
    return s ? s : "";
}

// Absent headers leave the defaults of Seen, so a missing Contact and an empty list both give
// contacts 0. The texts are copied because the test reads them after the callback has returned.
void fillHeaders(Seen& s, const _SSipHeaderSet& h, const _SSipContent& body) {
    if (body.pBody && body.ulLength) s.body.assign(body.pBody, body.ulLength);
    s.contentType = text(body.pszContentType);
    if (h.pFrom) {
        s.fromUri = text(h.pFrom->pszUri);
        s.fromTag = text(h.pFrom->pszTag);
    }
    if (h.pTo) s.toTag = text(h.pTo->pszTag);
    if (h.pCallId) {
        s.callId = text(h.pCallId->pszId);
        // Joined as on the wire: id a84b and host pc33 give a84b@pc33.
        if (h.pCallId->pszHost) s.callId += "@" + text(h.pCallId->pszHost);
    }
    if (h.pReferTo) {
        s.referTo = text(h.pReferTo->pszUri);
        // URI headers are name and value pairs; should Replaces occur twice, the last one stays.
        if (h.pReferTo->pUriHeaders)
            for (int i = 0; i < h.pReferTo->pUriHeaders->nCount; ++i)
                if (text(h.pReferTo->pUriHeaders->apPair[i]->pszName) == "Replaces")
                    s.referToReplaces = text(h.pReferTo->pUriHeaders->apPair[i]->pszValue);
    }
    if (h.pContacts) {
        s.contacts = h.pContacts->nCount;
        if (h.pContacts->nCount) s.firstContact = text(h.pContacts->apContact[0]->pszUri);
    }
    if (h.pExpires) s.expires = h.pExpires->ulSeconds;
    if (h.pChallenges && h.pChallenges->nCount) {
        const _SSipChallenge* c = h.pChallenges->apChallenge[0];
        s.hasChallenge = true;
        // A shallow copy: its text pointers still lead to the callback's data. The strings copied
        // below are the ones to read later, as withCredentials does.
        s.challenge = *c;
        s.realm = text(c->pszRealm);
        s.nonce = text(c->pszNonce);
        s.opaque = text(c->pszOpaque);
        s.qopAuth = c->eQop == SIP_QOP_AUTH;
        s.challengeKind = c->eKind;
    }
}

void onRequest(const char* what, const _SSipRequestData* r) {
    Seen s;
    s.what = what;
    s.hSip = r->hSip;
    s.hSession = r->hSession;
    fillHeaders(s, r->sHeaderSet, r->sBody);
    StackDriver::record(std::move(s));
}

void onResponse(const char* what, const _SSipResponseData* r) {
    Seen s;
    s.what = what;
    s.hSip = r->hSip;
    s.hSession = r->hSession;
    s.status = r->uStatusCode;
    s.kind = r->eSessionKind;
    fillHeaders(s, r->sHeaderSet, r->sBody);
    StackDriver::record(std::move(s));
}

}  // namespace

void StackDriver::record(Seen seen) {
    if (!g_driver) return;
    std::lock_guard lock(g_driver->lock_);
    // Const and shared, so a waiter can read the event after releasing the lock while others are
    // appended.
    g_driver->seen_.push_back(std::make_shared<const Seen>(std::move(seen)));
    g_driver->changed_.notify_all();
}

StackDriver::StackDriver(const std::string& ip, unsigned short port, unsigned long t1) {
    g_driver = this;
    _SSipProperty property;
    // Reading the properties first keeps the ones not changed here. T2 follows T1: 500 gives 4000,
    // 50 gives 400.
    SipGetProperty(&property);
    property.ulT1 = t1;
    property.ulT2 = t1 * 8;
    property.ulAllowedMethods = 0x1633F;
    SipSetProperty(&property);
    _SSipCallbackTable table{};
    table.pfnIncoming = [](const _SSipRequestData* r) { onRequest("incoming", r); };
    table.pfnProv = [](const _SSipResponseData* r) { onResponse("prov", r); };
    table.pfnAccept = [](const _SSipResponseData* r) { onResponse("accept", r); };
    table.pfnReject = [](const _SSipResponseData* r) { onResponse("reject", r); };
    table.pfnAck = [](const _SSipRequestData* r) { onRequest("ack", r); };
    table.pfnRespondBye = [](const _SSipResponseData* r) { onResponse("respond-bye", r); };
    table.pfnHangup = [](const _SSipRequestData* r) { onRequest("hangup", r); };
    table.pfnCancel = [](const _SSipRequestData* r) { onRequest("cancel", r); };
    table.pfnAnnounce = [](const _SSipAnnounceData* r) {
        Seen s;
        s.what = "announce";
        s.hSip = r->hSip;
        s.hSession = r->hSession;
        s.kind = r->eSessionKind;
        s.result = static_cast<long>(r->ulReason);
        s.status = r->uStatusCode;
        record(std::move(s));
    };
    table.pfnConnect = [](const _SSipConnectData* r) {
        Seen s;
        s.what = "connect";
        s.hSip = r->hSip;
        s.hSession = r->hSession;
        s.result = r->eResult;
        record(std::move(s));
    };
    table.pfnDisconnect = [](const _SSipDisconnectData* r) {
        Seen s;
        s.what = "disconnect";
        s.hSip = r->hSip;
        s.hSession = r->hSession;
        s.kind = r->eSessionKind;
        s.result = r->eResult;
        s.status = r->uStatusCode;
        record(std::move(s));
    };
    table.pfnReInvite = [](const _SSipRequestData* r) { onRequest("reinvite", r); };
    table.pfnRespondRegister = [](const _SSipResponseData* r) {
        onResponse("respond-register", r);
    };
    table.pfnOptions = [](const _SSipRequestData* r) { onRequest("options", r); };
    table.pfnMessage = [](const _SSipRequestData* r) { onRequest("message", r); };
    table.pfnRespondMessage = [](const _SSipResponseData* r) { onResponse("respond-message", r); };
    table.pfnNotify = [](const _SSipRequestData* r) { onRequest("notify", r); };
    table.pfnRespondNotify = [](const _SSipResponseData* r) { onResponse("respond-notify", r); };
    table.pfnRefer = [](const _SSipRequestData* r) { onRequest("refer", r); };
    table.pfnRespondRefer = [](const _SSipResponseData* r) { onResponse("respond-refer", r); };
    _SSipHost host{ip.c_str(), port, port, 0};
    // On failure ok_ stays false, which is the only sign of it, so a test checks ok() first.
    if (SipInitialize(&host, nullptr, &table, this) != 0) return;
    // Passed by address and compared afterwards: ok() is true only when both ports are still the
    // one asked for, which the peers and Contact URIs use.
    unsigned short udp = port, tcp = port;
    ok_ = SipStartListen2(ip.c_str(), 1, &udp, &tcp, 0) == 0 && udp == port && tcp == port;
}

StackDriver::~StackDriver() {
    SipCleanup();
    g_driver = nullptr;
}

std::shared_ptr<const Seen> StackDriver::waitFor(const std::string& what, int n,
                                                 std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    std::shared_ptr<const Seen> found;
    // The predicate runs before the first sleep, so an event recorded earlier is found at once. It
    // recounts from the start at each wake-up, so n refers to the whole run and not to this call.
    // An n below 1 never matches and runs into the limit.
    changed_.wait_for(lock, limit, [&] {
        int k = 0;
        for (const auto& s : seen_)
            if (s->what == what && ++k == n) {
                found = s;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<std::string> StackDriver::order() {
    std::lock_guard lock(lock_);
    std::vector<std::string> out;
    for (const auto& s : seen_) out.push_back(s->what);
    return out;
}

std::vector<Seen> StackDriver::all() {
    std::lock_guard lock(lock_);
    std::vector<Seen> out;
    for (const auto& s : seen_) out.push_back(*s);
    return out;
}

// Does not wait: 0 means none so far, so call it after an event that would come later than the one
// ruled out.
size_t StackDriver::count(const std::string& what) {
    std::lock_guard lock(lock_);
    size_t n = 0;
    for (const auto& s : seen_)
        if (s->what == what) ++n;
    return n;
}

// Pointers are taken after the assignment, because assigning can move a string's buffer. Slots 0
// and 1 belong to this method, 2 to withContact and 3 to 8 to withCredentials, so the calls can be
// combined in any order.
HeaderSetBuilder& HeaderSetBuilder::withFromTo(const std::string& fromUri,
                                               const std::string& toUri) {
    storage[0] = fromUri;
    storage[1] = toUri;
    from.pszUri = storage[0].data();
    to.pszUri = storage[1].data();
    set.pFrom = &from;
    set.pTo = &to;
    return *this;
}

HeaderSetBuilder& HeaderSetBuilder::withContact(const std::string& uri) {
    storage[2] = uri;
    contact.pszUri = storage[2].data();
    contacts.nTotal = contacts.nCount = 1;
    contacts.apContact[0] = &contact;
    set.pContacts = &contacts;
    return *this;
}

HeaderSetBuilder& HeaderSetBuilder::withExpires(unsigned long seconds) {
    // Delta means seconds from now; 0 takes a registration back.
    expires.eType = SIP_TIME_DELTA;
    expires.ulSeconds = seconds;
    set.pExpires = &expires;
    return *this;
}

HeaderSetBuilder& HeaderSetBuilder::withCredentials(const Seen& challenge, const std::string& user,
                                                    const std::string& password) {
    storage[3] = challenge.realm;
    storage[4] = challenge.nonce;
    storage[5] = challenge.opaque;
    storage[6] = user;
    storage[7] = password;
    storage[8] = "auth";
    credentials.eScheme = SIP_AUTH_SCHEME_DIGEST;
    credentials.eAlgorithm = SIP_AUTH_ALGORITHM_MD5;
    credentials.pszRealm = storage[3].data();
    credentials.pszNonce = storage[4].data();
    // A null pointer marks an absent opaque.
    credentials.pszOpaque = challenge.opaque.empty() ? nullptr : storage[5].data();
    credentials.eKind = challenge.challengeKind;
    // The answer names a qop only if the challenge offered auth; else pQop stays null.
    if (challenge.qopAuth) {
        qop.nTotal = qop.nCount = 1;
        qop.apszQop[0] = storage[8].data();
        credentials.pQop = &qop;
    }
    credentials.pszUserId = storage[6].data();
    credentials.pszPassword = storage[7].data();
    credentialsList.nTotal = credentialsList.nCount = 1;
    credentialsList.apCredentials[0] = &credentials;
    set.pCredentials = &credentialsList;
    return *this;
}

std::string sdpOffer(const std::string& ip, unsigned short port, const char* direction,
                     bool nullAddress) {
    std::string c = nullAddress ? "0.0.0.0" : ip;
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + ip + "\r\ns=-\r\nc=IN IP4 " + c +
                      "\r\nt=0 0\r\nm=audio " + std::to_string(port) +
                      " RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n";
    // Added after the m= line, so it counts for the audio stream and not the session.
    if (direction) sdp += std::string("a=") + direction + "\r\n";
    return sdp;
}

}  // namespace siplib_test
