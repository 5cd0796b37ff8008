// Header records of the SIP stack: what a request or response carries, parsed.
//
// The stack fills these for every request and response it reports, and reads them from the
// header set that a caller passes with a request or a response. Texts are zero-terminated; an
// absent text is a null pointer. Lists keep the number of entries seen on the wire (nTotal)
// and the number of entries held (nCount, never above the array size).
#pragma once

enum {
    SIP_MAX_PAIRS = 32,       // URI headers and plain headers
    SIP_MAX_PARAMS = 4,       // header parameters
    SIP_MAX_CONTACTS = 4,     // Contact entries
    SIP_MAX_CHALLENGES = 4,   // WWW-Authenticate and Proxy-Authenticate challenges
    SIP_MAX_QOP = 4,          // qop values of one challenge
    SIP_MAX_NUMBERS = 4,      // numbers of a number list
    SIP_MAX_CREDENTIALS = 4,  // entries of a credentials list
};

// A name and a value, either of which may be absent.
struct _SSipPair {
    char* pszName;
    char* pszValue;
};

struct _SSipPairList {
    int nTotal;
    int nCount;
    _SSipPair* apPair[SIP_MAX_PAIRS];
};

struct _SSipNumberList {
    int nTotal;
    int nCount;
    unsigned long aulNumber[SIP_MAX_NUMBERS];
};

// A time value: Expires and the expires parameter of a Contact.
enum { SIP_TIME_NONE = 0, SIP_TIME_DELTA = 1, SIP_TIME_DATE = 2 };
struct _SSipTime {
    int eType;  // SIP_TIME_DELTA: seconds from now; SIP_TIME_DATE: seconds since 1970
    unsigned long ulSeconds;
};

enum { SIP_REFRESHER_NONE = 0, SIP_REFRESHER_UAC = 1, SIP_REFRESHER_UAS = 2 };
struct _SSipSessionExpires {
    unsigned long ulDelta;
    int eRefresher;
};

struct _SSipMinSE {
    unsigned long ulDelta;
};

// Call-ID "id@host" split at its first "@" (host absent without one).
struct _SSipCallId {
    char* pszId;
    char* pszHost;
};

// From, To, Referred-By. The tag is absent when the header has none.
struct _SSipAddress {
    char* pszDisplayName;
    char* pszUri;
    char* pszTag;
};

struct _SSipContactEntry {
    char* pszDisplayName;
    char* pszUri;
    _SSipPairList* pUriParams;  // parameters of the URI (";transport=tcp"), optional
    _SSipTime* pExpires;        // the expires parameter, optional
    char* pszQ;                 // the q parameter
    char* pszInstance;          // the +sip.instance parameter
    _SSipNumberList* pRegIds;   // reg-id parameters, optional
    int nTotalParams;
    int nParams;
    _SSipPair* apParam[SIP_MAX_PARAMS];  // other header parameters
};

struct _SSipContactList {
    int nTotal;
    int nCount;
    _SSipContactEntry* apContact[SIP_MAX_CONTACTS];
};

enum { SIP_AUTH_SCHEME_OTHER = 0, SIP_AUTH_SCHEME_DIGEST = 1 };
enum { SIP_AUTH_ALGORITHM_OTHER = 0, SIP_AUTH_ALGORITHM_MD5 = 1 };
// Which header carried a challenge, and so which header answers it.
enum { SIP_AUTH_WWW = 1, SIP_AUTH_PROXY = 2 };
enum { SIP_QOP_NONE = 0, SIP_QOP_AUTH = 1, SIP_QOP_OTHER = 2 };

struct _SSipQopList {
    int nTotal;
    int nCount;
    char* apszQop[SIP_MAX_QOP];
};

struct _SSipChallenge {
    int eScheme;     // SIP_AUTH_SCHEME_*
    int eAlgorithm;  // SIP_AUTH_ALGORITHM_*
    char* pszRealm;
    char* pszNonce;
    char* pszOpaque;
    int eKind;           // SIP_AUTH_WWW or SIP_AUTH_PROXY
    _SSipQopList* pQop;  // absent when the challenge offers no qop
    int eQop;            // the qop the stack answers with: SIP_QOP_*
};

struct _SSipChallengeList {
    int nTotal;
    int nCount;
    _SSipChallenge* apChallenge[SIP_MAX_CHALLENGES];
};

// What the caller gives to answer a challenge; the stack computes the digest response
// (MD5, qop "auth" or none) into Authorization (eKind SIP_AUTH_WWW) or Proxy-Authorization.
struct _SSipCredentials {
    int eScheme;
    int eAlgorithm;
    char* pszRealm;
    char* pszNonce;
    char* pszOpaque;
    int eKind;
    _SSipQopList* pQop;
    char* pszUserId;
    char* pszPassword;
};

struct _SSipCredentialsList {
    int nTotal;
    int nCount;
    _SSipCredentials* apCredentials[SIP_MAX_CREDENTIALS];
};

struct _SSipContentType {
    char* pszMediaType;  // "application/sdp"
    int nTotalParams;
    int nParams;
    _SSipPair* apParam[SIP_MAX_PARAMS];
};

struct _SSipEvent {
    char* pszPackage;  // "refer"
    int nTotalParams;
    int nParams;
    _SSipPair* apParam[SIP_MAX_PARAMS];
};

// Refer-To. Its URI's headers ("?Replaces=...") are carried decoded in pUriHeaders and are
// escaped again by the stack when it sends one.
struct _SSipReferTo {
    char* pszDisplayName;
    char* pszUri;   // without its headers
    int* peMethod;  // the URI's method parameter as a SIP_MASK_* value, optional
    _SSipPairList* pUriHeaders;
    int nTotalParams;
    int nParams;
    _SSipPair* apParam[SIP_MAX_PARAMS];
};

struct _SSipReplaces {
    _SSipCallId* pCallId;
    char* pszToTag;
    char* pszFromTag;
    int nTotalParams;
    int nParams;
    _SSipPair* apParam[SIP_MAX_PARAMS];  // early-only and others
};

struct _SSipETag {
    char* pszTag;
};

struct _SSipSubscriptionState {
    char* pszState;  // "active", "pending", "terminated"
    int nTotalParams;
    int nParams;
    _SSipPair* apParam[SIP_MAX_PARAMS];
};

// The headers of one request or response. Every member is optional (null when absent).
// The stack reports the first thirteen and Referred-By; it takes all of them from a caller.
struct _SSipHeaderSet {
    _SSipCallId* pCallId;
    _SSipChallengeList* pChallenges;
    _SSipContactList* pContacts;
    _SSipContentType* pContentType;
    _SSipEvent* pEvent;
    _SSipTime* pExpires;
    _SSipAddress* pFrom;
    _SSipReferTo* pReferTo;
    _SSipReplaces* pReplaces;
    _SSipETag* pSipETag;
    _SSipSubscriptionState* pSubscriptionState;
    _SSipAddress* pTo;
    _SSipPairList* pPlainHeaders;  // every other header, as name and value
    _SSipCredentialsList* pCredentials;
    _SSipSessionExpires* pSessionExpires;
    _SSipMinSE* pMinSE;
    _SSipAddress* pReferredBy;
};

// A message body. pBody holds ulLength bytes; the stack's own bodies are also zero-terminated.
struct _SSipContent {
    char* pszContentType;
    unsigned long ulLength;
    char* pBody;
};
