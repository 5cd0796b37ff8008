/*
 * Turns a message that sofia-sip has parsed into the records a callback receives, with the texts
 * copied into the caller's arena. fillHeaderSet sets a member of the header set only when the
 * message carries that header, so an untouched pointer means absent. In the lists, nTotal counts
 * what the message held and nCount what fitted into the fixed array; a reader sees from the
 * difference that something was dropped. Neither count is set to zero here, so the code relies on
 * arena.make returning zeroed records. fillBody delivers the content type and the payload, cut at
 * kMaxBodyBytes.
 */
#include "records_in.h"

#include <cstdlib>
#include <string>

namespace siplib {

namespace {

std::string urlString(const url_t* url) {
    if (!url || url->url_type == url_invalid) return {};
    // Without a buffer url_e only measures, so the text is encoded twice: once for its length,
    // once for real.
    isize_t need = url_e(nullptr, 0, url);
    if (need <= 0) return {};
    // The extra byte holds the terminating null that url_e writes; the resize below takes it off
    // again.
    std::string out(static_cast<size_t>(need) + 1, '\0');
    url_e(out.data(), static_cast<isize_t>(out.size()), url);
    out.resize(static_cast<size_t>(need));
    return out;
}

// A quoted string without its quotes and escapes; other texts as they are.
std::string unquote(const char* s) {
    if (!s) return {};
    std::string_view v(s);
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        // The backslash goes and the character after it stays, so "a\"b" becomes a"b. The bound
        // keeps a backslash that stands right before the closing quote as plain text, because
        // skipping it would copy the quote itself.
        if (v[i] == '\\' && i + 2 < v.size()) ++i;
        out.push_back(v[i]);
    }
    return out;
}

// Keeps a missing text null, where unquote alone would turn it into an empty string.
char* unquoted(Arena& arena, const char* s) {
    return s ? arena.text(unquote(s)) : nullptr;
}

_SSipPair* pairOf(Arena& arena, const char* param) {
    auto* pair = arena.make<_SSipPair>();
    std::string_view p(param);
    size_t eq = p.find('=');
    pair->pszName = arena.text(p.substr(0, eq));
    // Only the first '=' separates, so a value may contain more of them. A parameter without '='
    // leaves pszValue unset, which tells a bare flag such as "lr" from "lr=".
    if (eq != std::string_view::npos)
        pair->pszValue = arena.text(unquote(std::string(p.substr(eq + 1)).c_str()));
    return pair;
}

// Header parameters into a fixed array; skip names that have their own member.
template <size_t N>
void fillParams(Arena& arena, msg_param_t const* params, int* total, int* count,
                _SSipPair* (&out)[N], std::initializer_list<const char*> skip = {}) {
    if (!params) return;
    for (size_t i = 0; params[i]; ++i) {
        bool skipped = false;
        for (const char* name : skip) {
            size_t n = std::strlen(name);
            // The name must end at '=' or at the end of the text. Comparing the first n characters
            // alone would let "q" also skip a parameter such as "quality=1".
            if (strncasecmp(params[i], name, n) == 0 && (params[i][n] == '=' || params[i][n] == 0))
                skipped = true;
        }
        if (skipped) continue;
        // Counted before the room is checked, so total goes on past N; skipped names are in
        // neither count.
        ++*total;
        if (*count < static_cast<int>(N)) out[(*count)++] = pairOf(arena, params[i]);
    }
}

// Returns a pointer into the parameter text itself, not a copy, and the first match wins. Null
// means the name is absent; a name without '=' gives a pointer to its terminating null, an empty
// string. A quoted value still has its quotes, which callers remove with unquote or unquoted.
const char* findParam(msg_param_t const* params, const char* name) {
    if (!params) return nullptr;
    size_t n = std::strlen(name);
    for (size_t i = 0; params[i]; ++i) {
        if (strncasecmp(params[i], name, n) == 0 && params[i][n] == '=') return params[i] + n + 1;
        if (strncasecmp(params[i], name, n) == 0 && params[i][n] == 0) return params[i] + n;
    }
    return nullptr;
}

_SSipAddress* address(Arena& arena, const char* display, const url_t* url, const char* tag) {
    auto* a = arena.make<_SSipAddress>();
    a->pszDisplayName = unquoted(arena, display);
    a->pszUri = arena.text(urlString(url));
    a->pszTag = arena.text(tag);
    return a;
}

_SSipPairList* uriParams(Arena& arena, const char* params) {
    if (!params || !*params) return nullptr;
    auto* list = arena.make<_SSipPairList>();
    std::string_view rest(params);
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string one(rest.substr(0, semi));
        // Empty pieces between separators are not counted: "a=1;;lr" gives two pairs.
        if (!one.empty()) {
            ++list->nTotal;
            if (list->nCount < SIP_MAX_PAIRS)
                list->apPair[list->nCount++] = pairOf(arena, one.c_str());
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return list;
}

_SSipPairList* uriHeaders(Arena& arena, const char* headers) {
    if (!headers || !*headers) return nullptr;
    auto* list = arena.make<_SSipPairList>();
    std::string_view rest(headers);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string one(rest.substr(0, amp));
        if (!one.empty()) {
            ++list->nTotal;
            if (list->nCount < SIP_MAX_PAIRS) {
                auto* pair = arena.make<_SSipPair>();
                // The text is split at '&' and '=' before it is unescaped, so escaped separators
                // stay inside the value: "Subject=a%26b" is one pair with the value "a&b".
                size_t eq = one.find('=');
                std::string name = one.substr(0, eq);
                std::string value = eq == std::string::npos ? std::string() : one.substr(eq + 1);
                // Unescaping in place works because the result is never longer than its source.
                // The string object keeps its old size, so the lines below pass c_str(), which
                // ends at the new terminating null.
                url_unescape(name.data(), name.c_str());
                url_unescape(value.data(), value.c_str());
                pair->pszName = arena.text(name.c_str());
                pair->pszValue = arena.text(value.c_str());
                list->apPair[list->nCount++] = pair;
            }
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return list;
}

void fillContacts(Arena& arena, const sip_contact_t* m, _SSipHeaderSet* set) {
    if (!m) return;
    auto* list = arena.make<_SSipContactList>();
    for (; m; m = m->m_next) {
        if (m->m_url->url_type == url_any) continue;  // "Contact: *"
        ++list->nTotal;
        // Goes on through the rest of the chain only to complete nTotal.
        if (list->nCount >= SIP_MAX_CONTACTS) continue;
        auto* e = arena.make<_SSipContactEntry>();
        e->pszDisplayName = unquoted(arena, m->m_display);
        e->pszUri = arena.text(urlString(m->m_url));
        // The URI parameters appear twice, inside pszUri and split up here. They are apart from
        // the header parameters in apParam, which follow the closing '>' of the address.
        e->pUriParams = uriParams(arena, m->m_url->url_params);
        if (m->m_expires) {
            e->pExpires = arena.make<_SSipTime>();
            e->pExpires->eType = SIP_TIME_DELTA;
            e->pExpires->ulSeconds = std::strtoul(m->m_expires, nullptr, 10);
        }
        e->pszQ = arena.text(m->m_q);
        e->pszInstance = unquoted(arena, findParam(m->m_params, "+sip.instance"));
        if (const char* regid = findParam(m->m_params, "reg-id")) {
            e->pRegIds = arena.make<_SSipNumberList>();
            // findParam returns a single value, so this list has one entry at most; pRegIds stays
            // unset without a reg-id.
            e->pRegIds->nTotal = e->pRegIds->nCount = 1;
            e->pRegIds->aulNumber[0] = std::strtoul(regid, nullptr, 10);
        }
        fillParams(arena, m->m_params, &e->nTotalParams, &e->nParams, e->apParam,
                   {"expires", "q", "+sip.instance", "reg-id"});
        list->apContact[list->nCount++] = e;
    }
    // The wildcard is not counted above, so a message with nothing but "Contact: *" leaves
    // pContacts unset.
    if (list->nTotal) set->pContacts = list;
}

// Appends to list without resetting it, so that both kinds of challenge can share one list; kind
// records which header an entry came from.
void addChallenges(Arena& arena, const msg_auth_t* au, int kind, _SSipChallengeList* list) {
    for (; au; au = au->au_next) {
        ++list->nTotal;
        if (list->nCount >= SIP_MAX_CHALLENGES) continue;
        auto* c = arena.make<_SSipChallenge>();
        c->eScheme = au->au_scheme && strcasecmp(au->au_scheme, "Digest") == 0
                         ? SIP_AUTH_SCHEME_DIGEST
                         : SIP_AUTH_SCHEME_OTHER;
        const char* algorithm = findParam(au->au_params, "algorithm");
        // A missing algorithm counts as MD5, the default of Digest authentication; the value may
        // come with or without quotes.
        c->eAlgorithm = !algorithm || strcasecmp(unquote(algorithm).c_str(), "MD5") == 0
                            ? SIP_AUTH_ALGORITHM_MD5
                            : SIP_AUTH_ALGORITHM_OTHER;
        c->pszRealm = unquoted(arena, findParam(au->au_params, "realm"));
        c->pszNonce = unquoted(arena, findParam(au->au_params, "nonce"));
        c->pszOpaque = unquoted(arena, findParam(au->au_params, "opaque"));
        c->eKind = kind;
        if (const char* qop = findParam(au->au_params, "qop")) {
            c->pQop = arena.make<_SSipQopList>();
            std::string values = unquote(qop);
            // Stands unless "auth" is among the offered values: "auth-int, auth" ends as
            // SIP_QOP_AUTH, "auth-int" alone stays SIP_QOP_OTHER. Without a qop parameter neither
            // pQop nor eQop is set here.
            c->eQop = SIP_QOP_OTHER;
            size_t start = 0;
            // After a trailing comma start equals the size. substr still accepts that position and
            // gives an empty piece, which is dropped below.
            while (start <= values.size()) {
                size_t comma = values.find(',', start);
                std::string one = values.substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start);
                while (!one.empty() && one.front() == ' ') one.erase(0, 1);
                while (!one.empty() && one.back() == ' ') one.pop_back();
                if (!one.empty()) {
                    ++c->pQop->nTotal;
                    if (c->pQop->nCount < SIP_MAX_QOP)
                        c->pQop->apszQop[c->pQop->nCount++] = arena.text(one);
                    // Stands outside the room check, so "auth" is noticed even when apszQop is
                    // already full.
                    if (strcasecmp(one.c_str(), "auth") == 0) c->eQop = SIP_QOP_AUTH;
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        list->apChallenge[list->nCount++] = c;
    }
}

void addPlain(Arena& arena, const msg_header_t* h, _SSipPairList* list) {
    for (; h; h = h->sh_next) {
        if (!h->sh_class || !h->sh_class->hc_name) continue;
        ++list->nTotal;
        if (list->nCount >= SIP_MAX_PAIRS) continue;
        char buffer[1024];
        isize_t n = msg_header_field_e(buffer, sizeof buffer, h, 0);
        // A field that does not fit with its terminating null gets no pair but is already in
        // nTotal. Dropping it whole avoids handing out a value cut in the middle.
        if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) continue;
        buffer[n] = 0;
        auto* pair = arena.make<_SSipPair>();
        pair->pszName = arena.text(h->sh_class->hc_name);
        pair->pszValue = arena.text(buffer);
        list->apPair[list->nCount++] = pair;
    }
}

}  // namespace

// Translates the library's method number into the record's mask constant. A method that is not
// listed, including an extension the library does not know, gives SIP_MASK_UNKNOWN.
int methodBit(sip_method_t method) {
    switch (method) {
        case sip_method_invite:
            return SIP_MASK_INVITE;
        case sip_method_ack:
            return SIP_MASK_ACK;
        case sip_method_cancel:
            return SIP_MASK_CANCEL;
        case sip_method_bye:
            return SIP_MASK_BYE;
        case sip_method_options:
            return SIP_MASK_OPTIONS;
        case sip_method_notify:
            return SIP_MASK_NOTIFY;
        case sip_method_info:
            return SIP_MASK_INFO;
        case sip_method_update:
            return SIP_MASK_UPDATE;
        case sip_method_refer:
            return SIP_MASK_REFER;
        case sip_method_subscribe:
            return SIP_MASK_SUBSCRIBE;
        case sip_method_prack:
            return SIP_MASK_PRACK;
        case sip_method_publish:
            return SIP_MASK_PUBLISH;
        case sip_method_register:
            return SIP_MASK_REGISTER;
        case sip_method_message:
            return SIP_MASK_MESSAGE;
        default:
            return SIP_MASK_UNKNOWN;
    }
}

void fillHeaderSet(Arena& arena, const sip_t* sip, _SSipHeaderSet* set) {
    if (!sip) return;
    if (sip->sip_call_id && sip->sip_call_id->i_id) {
        auto* id = arena.make<_SSipCallId>();
        std::string_view v(sip->sip_call_id->i_id);
        // "a1b2@host" becomes the id "a1b2" and the host "host". Without '@' the whole text is the
        // id and pszHost stays unset.
        size_t at = v.find('@');
        id->pszId = arena.text(v.substr(0, at));
        if (at != std::string_view::npos) id->pszHost = arena.text(v.substr(at + 1));
        set->pCallId = id;
    }
    if (sip->sip_www_authenticate || sip->sip_proxy_authenticate) {
        auto* list = arena.make<_SSipChallengeList>();
        // The WWW challenges go in first, so they take the places when both headers together
        // exceed SIP_MAX_CHALLENGES.
        addChallenges(arena, sip->sip_www_authenticate, SIP_AUTH_WWW, list);
        addChallenges(arena, sip->sip_proxy_authenticate, SIP_AUTH_PROXY, list);
        set->pChallenges = list;
    }
    fillContacts(arena, sip->sip_contact, set);
    if (sip->sip_content_type && sip->sip_content_type->c_type) {
        auto* ct = arena.make<_SSipContentType>();
        ct->pszMediaType = arena.text(sip->sip_content_type->c_type);
        fillParams(arena, sip->sip_content_type->c_params, &ct->nTotalParams, &ct->nParams,
                   ct->apParam);
        set->pContentType = ct;
    }
    if (sip->sip_event && sip->sip_event->o_type) {
        auto* ev = arena.make<_SSipEvent>();
        ev->pszPackage = arena.text(sip->sip_event->o_type);
        fillParams(arena, sip->sip_event->o_params, &ev->nTotalParams, &ev->nParams, ev->apParam);
        set->pEvent = ev;
    }
    if (sip->sip_expires) {
        auto* t = arena.make<_SSipTime>();
        if (sip->sip_expires->ex_date) {
            t->eType = SIP_TIME_DATE;
            // sofia counts from 1900; the record from 1970.
            constexpr unsigned long kEpochOffset = 2208988800UL;
            // A date up to the start of 1970 becomes 0, because the unsigned subtraction would
            // wrap to a huge value. For example, 2208988860 gives 60.
            t->ulSeconds = sip->sip_expires->ex_date > kEpochOffset
                               ? sip->sip_expires->ex_date - kEpochOffset
                               : 0;
        } else {
            t->eType = SIP_TIME_DELTA;
            t->ulSeconds = sip->sip_expires->ex_delta;
        }
        set->pExpires = t;
    }
    if (sip->sip_from)
        set->pFrom =
            address(arena, sip->sip_from->a_display, sip->sip_from->a_url, sip->sip_from->a_tag);
    if (sip->sip_to)
        set->pTo = address(arena, sip->sip_to->a_display, sip->sip_to->a_url, sip->sip_to->a_tag);
    if (const sip_refer_to_t* r = sip->sip_refer_to) {
        auto* rt = arena.make<_SSipReferTo>();
        rt->pszDisplayName = unquoted(arena, r->r_display);
        // The structure is copied so that clearing url_headers does not change the received
        // message. From "sip:b@h?Replaces=x" the record gets "sip:b@h" as pszUri and the pair
        // Replaces, x in pUriHeaders.
        url_t bare = *r->r_url;
        bare.url_headers = nullptr;
        rt->pszUri = arena.text(urlString(&bare));
        rt->pUriHeaders = uriHeaders(arena, r->r_url->url_headers);
        if (r->r_url->url_params) {
            char method[32];
            if (url_param(r->r_url->url_params, "method", method, sizeof method) > 0) {
                // A pointer to the number rather than the number itself, so that a URI without a
                // method parameter differs from one with an unknown method.
                rt->peMethod = arena.make<int>();
                *rt->peMethod = methodBit(sip_method_code(method));
            }
        }
        fillParams(arena, r->r_params, &rt->nTotalParams, &rt->nParams, rt->apParam);
        set->pReferTo = rt;
    }
    if (const sip_replaces_t* rp = sip->sip_replaces) {
        auto* r = arena.make<_SSipReplaces>();
        if (rp->rp_call_id) {
            r->pCallId = arena.make<_SSipCallId>();
            std::string_view v(rp->rp_call_id);
            size_t at = v.find('@');
            r->pCallId->pszId = arena.text(v.substr(0, at));
            if (at != std::string_view::npos) r->pCallId->pszHost = arena.text(v.substr(at + 1));
        }
        r->pszToTag = arena.text(rp->rp_to_tag);
        r->pszFromTag = arena.text(rp->rp_from_tag);
        fillParams(arena, rp->rp_params, &r->nTotalParams, &r->nParams, r->apParam,
                   {"to-tag", "from-tag"});
        set->pReplaces = r;
    }
    if (sip->sip_etag && sip->sip_etag->g_string) {
        set->pSipETag = arena.make<_SSipETag>();
        set->pSipETag->pszTag = arena.text(sip->sip_etag->g_string);
    }
    if (const sip_subscription_state_t* ss = sip->sip_subscription_state) {
        auto* s = arena.make<_SSipSubscriptionState>();
        s->pszState = arena.text(ss->ss_substate);
        fillParams(arena, ss->ss_params, &s->nTotalParams, &s->nParams, s->apParam);
        set->pSubscriptionState = s;
    }
    // A null tag is passed because only From and To have one to deliver.
    if (const sip_referred_by_t* b = sip->sip_referred_by)
        set->pReferredBy = address(arena, b->b_display, b->b_url, nullptr);

    auto* plain = arena.make<_SSipPairList>();
    // The order here is the order of the pairs in the record. It also decides which are lost
    // beyond SIP_MAX_PAIRS: sip_unknown stands last, so headers the library has no type for go
    // first. The casts work because the library's header structures share a common beginning. An
    // absent header is null and ends the loop in addPlain at once.
    const msg_header_t* others[] = {
        reinterpret_cast<const msg_header_t*>(sip->sip_user_agent),
        reinterpret_cast<const msg_header_t*>(sip->sip_server),
        reinterpret_cast<const msg_header_t*>(sip->sip_allow),
        reinterpret_cast<const msg_header_t*>(sip->sip_supported),
        reinterpret_cast<const msg_header_t*>(sip->sip_require),
        reinterpret_cast<const msg_header_t*>(sip->sip_allow_events),
        reinterpret_cast<const msg_header_t*>(sip->sip_subject),
        reinterpret_cast<const msg_header_t*>(sip->sip_date),
        reinterpret_cast<const msg_header_t*>(sip->sip_record_route),
        reinterpret_cast<const msg_header_t*>(sip->sip_warning),
        reinterpret_cast<const msg_header_t*>(sip->sip_reason),
        reinterpret_cast<const msg_header_t*>(sip->sip_retry_after),
        reinterpret_cast<const msg_header_t*>(sip->sip_min_expires),
        reinterpret_cast<const msg_header_t*>(sip->sip_unknown),
    };
    for (const msg_header_t* h : others) addPlain(arena, h, plain);
    // The list is made before it is known whether there is anything to put in; an empty one is not
    // attached.
    if (plain->nTotal) set->pPlainHeaders = plain;
}

void fillBody(Arena& arena, const sip_t* sip, _SSipContent* body) {
    if (!sip) return;
    if (sip->sip_content_type && sip->sip_content_type->c_type)
        body->pszContentType = arena.text(sip->sip_content_type->c_type);
    // The content type is set even when there is no payload; pBody and ulLength are then left as
    // the caller gave them.
    if (!sip->sip_payload || !sip->sip_payload->pl_len) return;
    size_t n = sip->sip_payload->pl_len;
    // ulLength tells the bytes delivered, not those received: a payload of 70000 bytes arrives as
    // 65536.
    if (n > kMaxBodyBytes) n = kMaxBodyBytes;
    body->pBody = arena.text(std::string_view(sip->sip_payload->pl_data, n));
    body->ulLength = n;
}

}  // namespace siplib
