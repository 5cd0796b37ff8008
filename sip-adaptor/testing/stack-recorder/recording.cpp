/*
 * Turns the arguments of a stack call into one flat Record and passes it to Note, whose answer
 * becomes the call's result. Request and Respond start from Make, let the Add functions copy the
 * parts that were given, and note the record last, so a waiting test sees it complete. Strings are
 * copied, so a record outlives the caller's structures.
 */
#include "recording.h"

namespace stack_recorder {

std::string Text(const char* s) {
    // A std::string must not be built from null, so null and "" look the same in a record.
    return s != nullptr ? s : "";
}

void AddHost(Record& r, const _SSipHost* host) {
    if (host == nullptr) return;
    // A given host without a name still shows: a null pszHost with port 5060 gives ":5060", while
    // no host at all leaves the field empty.
    r.host = Text(host->pszHost) + ":" + std::to_string(host->uUdpPort);
}

void AddBody(Record& r, const _SSipContent* body) {
    if (body == nullptr) return;
    r.contentType = Text(body->pszContentType);
    // The length comes from ulLength, not from a terminator, so zero bytes inside a body are kept.
    if (body->pBody != nullptr) r.body.assign(body->pBody, body->ulLength);
}

void AddHeaders(Record& r, const _SSipHeaderSet* headers) {
    if (headers == nullptr) return;
    if (headers->pExpires != nullptr) r.expires = static_cast<long>(headers->pExpires->ulSeconds);
    if (headers->pContacts != nullptr && headers->pContacts->nCount > 0 &&
        headers->pContacts->apContact[0] != nullptr) {
        r.contact = Text(headers->pContacts->apContact[0]->pszUri);
    }
    r.credentials = headers->pCredentials != nullptr && headers->pCredentials->nCount > 0;
    if (const _SSipReplaces* rp = headers->pReplaces) {
        if (rp->pCallId != nullptr) {
            r.replaces = Text(rp->pCallId->pszId);
            if (rp->pCallId->pszHost != nullptr) r.replaces += "@" + Text(rp->pCallId->pszHost);
        }
        r.replaces += ";to-tag=" + Text(rp->pszToTag) + ";from-tag=" + Text(rp->pszFromTag);
    }
    if (const _SSipReferTo* rt = headers->pReferTo) {
        r.referTo = Text(rt->pszUri);
        if (rt->pUriHeaders != nullptr) {
            // The first URI header is joined with '?' and later ones with '&': pairs A=1 and B=2
            // give "uri?A=1&B=2".
            char sep = '?';
            for (int i = 0; i < rt->pUriHeaders->nCount; ++i) {
                const _SSipPair* p = rt->pUriHeaders->apPair[i];
                r.referTo += sep + Text(p->pszName) + "=" + Text(p->pszValue);
                sep = '&';
            }
        }
    }
    if (headers->pReferredBy != nullptr) r.referredBy = Text(headers->pReferredBy->pszUri);
    if (headers->pEvent != nullptr) r.event = Text(headers->pEvent->pszPackage);
    if (headers->pSubscriptionState != nullptr) {
        r.subscription = Text(headers->pSubscriptionState->pszState);
    }
    if (headers->pPlainHeaders != nullptr) {
        for (int i = 0; i < headers->pPlainHeaders->nCount; ++i) {
            const _SSipPair* p = headers->pPlainHeaders->apPair[i];
            r.text += " +" + Text(p->pszName) + ":" + Text(p->pszValue);
        }
    }
}

int Request(const char* function, unsigned long hSip, unsigned long hSession, const _SSipHost* host,
            const char* uri, const _SSipHeaderSet* headers, const _SSipContent* body) {
    Record r = Make(function, hSip, hSession);
    // Must come before AddHeaders, which appends the plain headers to text; assigned later, it
    // would wipe them out.
    r.text = Text(uri);
    AddHost(r, host);
    AddHeaders(r, headers);
    AddBody(r, body);
    return Note(std::move(r));
}

int Respond(const char* function, unsigned long hSip, unsigned long hSession, unsigned int status,
            const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body) {
    Record r = Make(function, hSip, hSession);
    r.status = status;
    r.text = Text(reason);
    AddHeaders(r, headers);
    AddBody(r, body);
    return Note(std::move(r));
}

}  // namespace stack_recorder
