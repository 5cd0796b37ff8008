/*
 * Answers digest challenges by writing each usable credentials entry back out as the challenge
 * text it came from, parsing that into a header and letting the library's auth client compute the
 * response. Entries are handled in list order, each with a client of its own, and the answers
 * collect on the same message. The request line must be final beforehand, because the digest
 * covers the method and URI.
 */
#include "digest.h"

#include <strings.h>

#include <string>

namespace siplib {

namespace {

// Null passes because the opaque value is optional. A quote or backslash would end or alter the
// quoted string it is placed in, and a line break would split the header.
bool isQuotable(const char* s) {
    if (!s) return true;
    for (; *s; ++s)
        if (*s == '"' || *s == '\\' || *s == '\r' || *s == '\n') return false;
    return true;
}

bool offersAuth(const _SSipQopList* qop) {
    if (!qop) return false;
    int n = qop->nCount < SIP_MAX_QOP ? qop->nCount : SIP_MAX_QOP;
    for (int i = 0; i < n; ++i)
        if (qop->apszQop[i] && strcasecmp(qop->apszQop[i], "auth") == 0) return true;
    return false;
}

}  // namespace

bool authorizeRequest(msg_t* msg, sip_t* sip, const _SSipCredentialsList* credentials) {
    if (!credentials) return true;
    int n = credentials->nCount < SIP_MAX_CREDENTIALS ? credentials->nCount : SIP_MAX_CREDENTIALS;
    su_home_t* home = msg_home(msg);
    for (int i = 0; i < n; ++i) {
        const _SSipCredentials* c = credentials->apCredentials[i];
        // Incomplete entries and other schemes are skipped rather than refused, so true can also
        // mean that nothing was added.
        if (!c || !c->pszRealm || !c->pszNonce || !c->pszUserId || !c->pszPassword) continue;
        if (c->eScheme != SIP_AUTH_SCHEME_DIGEST || c->eAlgorithm != SIP_AUTH_ALGORITHM_MD5)
            continue;
        if (!isQuotable(c->pszRealm) || !isQuotable(c->pszNonce) || !isQuotable(c->pszOpaque))
            return false;
        std::string text = std::string("Digest realm=\"") + c->pszRealm + "\", nonce=\"" +
                           c->pszNonce + "\", algorithm=MD5";
        if (c->pszOpaque) text += std::string(", opaque=\"") + c->pszOpaque + "\"";
        if (offersAuth(c->pQop)) text += ", qop=\"auth\"";
        bool proxy = c->eKind == SIP_AUTH_PROXY;
        msg_header_t* challenge = msg_header_make(
            home, proxy ? sip_proxy_authenticate_class : sip_www_authenticate_class, text.c_str());
        if (!challenge) return false;
        auth_client_t* auc = nullptr;
        // The client keeps the realm as the challenge wrote it, quotes included.
        std::string quotedRealm = std::string("\"") + c->pszRealm + "\"";
        // The order matters: the client needs the challenge before credentials can match its
        // realm, and both before it can authorize. Answers from earlier entries stay on the
        // message when a later one fails.
        bool ok =
            auc_challenge(&auc, home, reinterpret_cast<msg_auth_t*>(challenge),
                          proxy ? sip_proxy_authorization_class : sip_authorization_class) > 0 &&
            auc_all_credentials(&auc, "Digest", quotedRealm.c_str(), c->pszUserId, c->pszPassword) >
                0 &&
            auc_authorize(&auc, msg, sip) > 0;
        if (!ok) return false;
    }
    return true;
}

}  // namespace siplib
