/*
 * Turns the caller's header structures into SIP header text, checking every caller string before
 * it is written so that none can break out of its place in a line. The small predicates each guard
 * one kind of position: a whole line, a URI in angle brackets, a token or a parameter value.
 * appendHeaderLines walks the set in a fixed order, using nameAddr for addresses and appendParams
 * for trailing parameters, and stops at the first value that fails. Absent parts are left out
 * without error.
 */
#include "headers_out.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace siplib {

// Null counts as safe, since optional texts are passed here unchecked. A CR or LF would end the
// line and let the rest be read as a further header.
bool isSafeText(const char* s) {
    if (!s) return true;
    for (; *s; ++s)
        if (*s == '\r' || *s == '\n') return false;
    return true;
}

// Unlike isSafeText this refuses null and empty, as an address needs a URI. Spaces, quotes and
// angle brackets would break the <...> form; control characters and bytes from 0x7f up must arrive
// percent-escaped.
bool isSafeUri(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c <= ' ' || c == '<' || c == '>' || c == '"' || c >= 0x7f) return false;
    }
    return true;
}

bool isToken(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        // strchr would also match the terminating zero, but the loop ends before c can be zero.
        if (!std::isalnum(c) && !std::strchr("-.!%*_+`'~", c)) return false;
    }
    return true;
}

namespace {

// A semicolon would start another parameter and a comma another header value, so both are refused.
// Spaces and quotes pass, which lets a caller supply a value that is already quoted.
bool isParamText(const char* s) {
    if (!s) return true;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c < ' ' || c == ';' || c == ',' || c >= 0x7f) return false;
    }
    return true;
}

// A pair without a value becomes a bare flag: a=1 followed by b with a null value gives ";a=1;b".
// On false, out may already hold the earlier pairs, so callers pass a local line and drop it.
bool appendParams(const _SSipPair* const* params, int count, int max, std::string* out) {
    if (count > max) count = max;
    for (int i = 0; i < count; ++i) {
        const _SSipPair* p = params[i];
        if (!p || !p->pszName) continue;
        if (!isToken(p->pszName) || !isParamText(p->pszValue)) return false;
        *out += ';';
        *out += p->pszName;
        if (p->pszValue) {
            *out += '=';
            *out += p->pszValue;
        }
    }
    return true;
}

// Header names whose lines the stack writes itself.
bool isStackHeader(const char* name) {
    // The one-letter entries are SIP's compact forms; a receiver reads them as the same header, so
    // they have to be blocked along with the long names. Case is ignored for the same reason.
    static const char* const owned[] = {"Via",
                                        "v",
                                        "Call-ID",
                                        "i",
                                        "CSeq",
                                        "From",
                                        "f",
                                        "To",
                                        "t",
                                        "Content-Length",
                                        "l",
                                        "Max-Forwards",
                                        "Route",
                                        "Record-Route",
                                        "Authorization",
                                        "Proxy-Authorization",
                                        "Content-Type",
                                        "c",
                                        "Contact",
                                        "m",
                                        "Allow",
                                        "Supported",
                                        "k",
                                        "Require"};
    for (const char* o : owned)
        if (strcasecmp(o, name) == 0) return true;
    return false;
}

}  // namespace

// Both inputs are checked before the first append, so out is untouched on false.
bool nameAddr(const char* display, const char* uri, std::string* out) {
    if (!isSafeUri(uri) || !isSafeText(display)) return false;
    if (display && *display) {
        *out += '"';
        for (const char* s = display; *s; ++s) {
            // Escaping keeps the display name inside its quotes: A "B" is written as "A \"B\"". A
            // null or empty name leaves just the <uri> part.
            if (*s == '"' || *s == '\\') *out += '\\';
            *out += *s;
        }
        *out += "\" ";
    }
    *out += '<';
    *out += uri;
    *out += '>';
    return true;
}

// Characters that separate URI headers or parameters are escaped, so a value cannot end early:
// "a=b;c@d" becomes "a%3Db%3Bc%40d". Null gives an empty string.
std::string escapeUriHeader(const char* s) {
    std::string out;
    for (; s && *s; ++s) {
        // Without the unsigned cast a byte above 0x7f could be negative, which isalnum does not
        // allow and which would print as more than two hex digits.
        unsigned char c = static_cast<unsigned char>(*s);
        if (std::isalnum(c) || std::strchr("-_.!~*'()[]/?:+$", c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// On false, out may still hold the lines of sections that passed, so the caller has to discard it.
// Most sections build a local line and append it once it is complete, which keeps half a line from
// ever reaching out.
bool appendHeaderLines(const _SSipHeaderSet* set, std::string* out) {
    if (!set) return true;
    if (const _SSipContactList* list = set->pContacts) {
        int n = list->nCount < SIP_MAX_CONTACTS ? list->nCount : SIP_MAX_CONTACTS;
        for (int i = 0; i < n; ++i) {
            const _SSipContactEntry* e = list->apContact[i];
            // An entry without a URI is skipped, but one with an unusable URI fails the whole
            // call.
            if (!e || !e->pszUri) continue;
            std::string line = "Contact: ";
            if (!nameAddr(e->pszDisplayName, e->pszUri, &line)) return false;
            // Only a relative time in seconds can be written as this parameter; another time type
            // is left out.
            if (e->pExpires && e->pExpires->eType == SIP_TIME_DELTA)
                line += ";expires=" + std::to_string(e->pExpires->ulSeconds);
            if (e->pszQ) {
                if (!isToken(e->pszQ)) return false;
                line += ";q=";
                line += e->pszQ;
            }
            if (!appendParams(e->apParam, e->nParams, SIP_MAX_PARAMS, &line)) return false;
            *out += line + "\r\n";
        }
    }
    if (set->pExpires && set->pExpires->eType == SIP_TIME_DELTA)
        *out += "Expires: " + std::to_string(set->pExpires->ulSeconds) + "\r\n";
    if (const _SSipEvent* ev = set->pEvent) {
        if (!isToken(ev->pszPackage)) return false;
        std::string line = std::string("Event: ") + ev->pszPackage;
        if (!appendParams(ev->apParam, ev->nParams, SIP_MAX_PARAMS, &line)) return false;
        *out += line + "\r\n";
    }
    if (const _SSipSubscriptionState* ss = set->pSubscriptionState) {
        if (!isToken(ss->pszState)) return false;
        std::string line = std::string("Subscription-State: ") + ss->pszState;
        if (!appendParams(ss->apParam, ss->nParams, SIP_MAX_PARAMS, &line)) return false;
        *out += line + "\r\n";
    }
    if (const _SSipReferTo* rt = set->pReferTo) {
        std::string uri = rt->pszUri ? rt->pszUri : "";
        // The '?' is reserved for the URI headers added below, so the base URI may not bring one.
        // A missing URI becomes empty here and is refused by isSafeUri.
        if (!isSafeUri(uri.c_str()) || uri.find('?') != std::string::npos) return false;
        if (const _SSipPairList* h = rt->pUriHeaders) {
            int n = h->nCount < SIP_MAX_PAIRS ? h->nCount : SIP_MAX_PAIRS;
            char sep = '?';
            for (int i = 0; i < n; ++i) {
                // A skipped pair leaves sep alone, so the first pair actually written gets '?' and
                // later ones '&': X=1 and Y=2 on sip:a@b give "sip:a@b?X=1&Y=2".
                if (!h->apPair[i] || !isToken(h->apPair[i]->pszName)) continue;
                uri += sep;
                uri += h->apPair[i]->pszName;
                uri += '=';
                uri += escapeUriHeader(h->apPair[i]->pszValue);
                sep = '&';
            }
        }
        std::string line = "Refer-To: ";
        if (!nameAddr(rt->pszDisplayName, uri.c_str(), &line)) return false;
        if (!appendParams(rt->apParam, rt->nParams, SIP_MAX_PARAMS, &line)) return false;
        *out += line + "\r\n";
    }
    if (const _SSipAddress* rb = set->pReferredBy) {
        std::string line = "Referred-By: ";
        if (!nameAddr(rb->pszDisplayName, rb->pszUri, &line)) return false;
        *out += line + "\r\n";
    }
    if (const _SSipReplaces* rp = set->pReplaces) {
        // The call id is required, while its host part and both tags may be null. With id abc,
        // host h and tags 1 and 2 the value is "abc@h;to-tag=1;from-tag=2".
        if (!rp->pCallId || !rp->pCallId->pszId || !isParamText(rp->pCallId->pszId) ||
            !isParamText(rp->pCallId->pszHost) || !isParamText(rp->pszToTag) ||
            !isParamText(rp->pszFromTag))
            return false;
        std::string line = std::string("Replaces: ") + rp->pCallId->pszId;
        if (rp->pCallId->pszHost) line += std::string("@") + rp->pCallId->pszHost;
        if (rp->pszToTag) line += std::string(";to-tag=") + rp->pszToTag;
        if (rp->pszFromTag) line += std::string(";from-tag=") + rp->pszFromTag;
        if (!appendParams(rp->apParam, rp->nParams, SIP_MAX_PARAMS, &line)) return false;
        *out += line + "\r\n";
    }
    if (set->pSipETag && set->pSipETag->pszTag) {
        if (!isToken(set->pSipETag->pszTag)) return false;
        *out += std::string("SIP-ETag: ") + set->pSipETag->pszTag + "\r\n";
    }
    // A zero interval counts as not set and writes no line. A refresher that is neither side
    // leaves the parameter out.
    if (set->pSessionExpires && set->pSessionExpires->ulDelta) {
        std::string line = "Session-Expires: " + std::to_string(set->pSessionExpires->ulDelta);
        if (set->pSessionExpires->eRefresher == SIP_REFRESHER_UAC) line += ";refresher=uac";
        if (set->pSessionExpires->eRefresher == SIP_REFRESHER_UAS) line += ";refresher=uas";
        *out += line + "\r\n";
    }
    if (set->pMinSE && set->pMinSE->ulDelta)
        *out += "Min-SE: " + std::to_string(set->pMinSE->ulDelta) + "\r\n";
    if (const _SSipPairList* plain = set->pPlainHeaders) {
        int n = plain->nCount < SIP_MAX_PAIRS ? plain->nCount : SIP_MAX_PAIRS;
        for (int i = 0; i < n; ++i) {
            const _SSipPair* p = plain->apPair[i];
            if (!p || !p->pszName) continue;
            // A name the stack owns fails the call instead of being dropped, so the caller learns
            // that it was not sent. A null value is allowed and writes the name with nothing after
            // the colon.
            if (!isToken(p->pszName) || !isSafeText(p->pszValue) || isStackHeader(p->pszName))
                return false;
            *out += std::string(p->pszName) + ": " + (p->pszValue ? p->pszValue : "") + "\r\n";
        }
    }
    return true;
}

}  // namespace siplib
