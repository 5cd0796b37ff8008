// Queued event records: deep copies of the stack's records, their bounds and their release.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "callback_codes.h"
#include "event_records.h"

namespace {

using Records = CKuvSipEventRecords;

// Owns everything a hand-built source record points to.
class SourcePool {
public:
    // Hands out a pointer into a string stored in the pool. Adding at the end of a deque leaves
    // its existing elements where they are, so earlier pointers stay good while more texts are
    // added. A vector could move its strings when it grows, and short texts kept inside the string
    // object would then change address.
    char* Text(const std::string& text) {
        texts_.push_back(text);
        return texts_.back().data();
    }
    // Makes a zeroed object that lives as long as the pool. Callers depend on the zeroing: a
    // pointer member they do not set is null, and a count they do not set is 0.
    template <typename T>
    T* New() {
        auto owned = std::make_shared<T>();
        T* raw = owned.get();
        *raw = T{};
        // Converting to shared_ptr<void> keeps the deleter for T, so one vector can own records of
        // unrelated types and still destroy each one correctly.
        objects_.push_back(owned);
        return raw;
    }
    // The prefix and index go into both texts, so a pair copied from the wrong list or slot shows
    // up as a text mismatch. Prefix "uri0" with index 3 gives "uri0name3" and "uri0value3".
    _SSipPair* Pair(const std::string& prefix, int i) {
        _SSipPair* pair = New<_SSipPair>();
        pair->pszName = Text(prefix + "name" + std::to_string(i));
        pair->pszValue = Text(prefix + "value" + std::to_string(i));
        return pair;
    }
    // Fills the whole array but sets the total 3 higher than the count, as if more pairs had been
    // seen than could be stored. A copy that derived one number from the other would fail the
    // comparison.
    _SSipPairList* PairList(const std::string& prefix) {
        _SSipPairList* list = New<_SSipPairList>();
        list->nTotal = SIP_MAX_PAIRS + 3;
        list->nCount = SIP_MAX_PAIRS;
        for (int i = 0; i < SIP_MAX_PAIRS; ++i) list->apPair[i] = Pair(prefix, i);
        return list;
    }
    // N is deduced from the array passed by reference, so the whole array is filled whatever its
    // size. The total is one more than the count, which keeps the two distinguishable in the copy.
    template <std::size_t N>
    void Params(const std::string& prefix, int* total, int* count, _SSipPair* (&params)[N]) {
        *total = static_cast<int>(N) + 1;
        *count = static_cast<int>(N);
        for (std::size_t i = 0; i < N; ++i) params[i] = Pair(prefix, static_cast<int>(i));
    }

private:
    // Must stay a container that does not move its elements on push_back, because Text gives out
    // pointers into them.
    std::deque<std::string> texts_;
    std::vector<std::shared_ptr<void>> objects_;
};

// A header set with every carried header present and every list full.
_SSipHeaderSet MaximalHeaderSet(SourcePool& pool) {
    // The set is returned by value but points into the pool, so the pool must outlive each use of
    // the set. Zeroing it first leaves headers that are not filled in below as null.
    _SSipHeaderSet set{};
    set.pCallId = pool.New<_SSipCallId>();
    set.pCallId->pszId = pool.Text("a84b4c76e66710");
    set.pCallId->pszHost = pool.Text("pc33.example.test");

    set.pChallenges = pool.New<_SSipChallengeList>();
    set.pChallenges->nTotal = 5;
    set.pChallenges->nCount = SIP_MAX_CHALLENGES;
    for (int i = 0; i < SIP_MAX_CHALLENGES; ++i) {
        _SSipChallenge* c = pool.New<_SSipChallenge>();
        c->eScheme = SIP_AUTH_SCHEME_DIGEST;
        c->eAlgorithm = SIP_AUTH_ALGORITHM_MD5;
        c->pszRealm = pool.Text("realm" + std::to_string(i));
        // Each challenge gets 300 characters of its own letter: 'a' for index 0, 'b' for index 1.
        // The length would expose a copy cut to a short fixed buffer, and the letter a copy taken
        // from the wrong challenge.
        c->pszNonce = pool.Text(std::string(300, static_cast<char>('a' + i)));
        c->pszOpaque = pool.Text("opaque" + std::to_string(i));
        // Alternates the kinds, even indexes WWW and odd ones proxy, so a copy that gave the whole
        // list a single kind would be noticed.
        c->eKind = i % 2 == 0 ? SIP_AUTH_WWW : SIP_AUTH_PROXY;
        c->pQop = pool.New<_SSipQopList>();
        c->pQop->nTotal = 6;
        c->pQop->nCount = SIP_MAX_QOP;
        for (int q = 0; q < SIP_MAX_QOP; ++q)
            c->pQop->apszQop[q] = pool.Text("qop" + std::to_string(q));
        // Set together with the list above on purpose: the value is expected in the copy only when
        // the challenge has a qop list, as AbsentPartsStayAbsent checks.
        c->eQop = SIP_QOP_AUTH;
        set.pChallenges->apChallenge[i] = c;
    }

    set.pContacts = pool.New<_SSipContactList>();
    set.pContacts->nTotal = 9;
    set.pContacts->nCount = SIP_MAX_CONTACTS;
    for (int i = 0; i < SIP_MAX_CONTACTS; ++i) {
        _SSipContactEntry* e = pool.New<_SSipContactEntry>();
        std::string n = std::to_string(i);
        e->pszDisplayName = pool.Text("Name " + n);
        e->pszUri = pool.Text("sip:user" + n + "@10.0.0." + n + ":5070");
        e->pUriParams = pool.PairList("uri" + n);
        e->pExpires = pool.New<_SSipTime>();
        e->pExpires->eType = SIP_TIME_DELTA;
        e->pExpires->ulSeconds = 600 + static_cast<unsigned long>(i);
        e->pszQ = pool.Text("0." + n);
        e->pszInstance = pool.Text("<urn:uuid:" + n + ">");
        e->pRegIds = pool.New<_SSipNumberList>();
        e->pRegIds->nTotal = 7;
        e->pRegIds->nCount = SIP_MAX_NUMBERS;
        for (int k = 0; k < SIP_MAX_NUMBERS; ++k)
            e->pRegIds->aulNumber[k] = 100u + static_cast<unsigned long>(k);
        pool.Params("contact" + n, &e->nTotalParams, &e->nParams, e->apParam);
        set.pContacts->apContact[i] = e;
    }

    set.pContentType = pool.New<_SSipContentType>();
    set.pContentType->pszMediaType = pool.Text("application/sdp");
    pool.Params("ct", &set.pContentType->nTotalParams, &set.pContentType->nParams,
                set.pContentType->apParam);

    set.pEvent = pool.New<_SSipEvent>();
    set.pEvent->pszPackage = pool.Text("refer");
    pool.Params("ev", &set.pEvent->nTotalParams, &set.pEvent->nParams, set.pEvent->apParam);

    set.pExpires = pool.New<_SSipTime>();
    set.pExpires->eType = SIP_TIME_DELTA;
    set.pExpires->ulSeconds = 3600;

    set.pFrom = pool.New<_SSipAddress>();
    set.pFrom->pszDisplayName = pool.Text("Alice");
    set.pFrom->pszUri = pool.Text("sip:alice@example.test");
    set.pFrom->pszTag = pool.Text("1928301774");

    set.pReferTo = pool.New<_SSipReferTo>();
    set.pReferTo->pszDisplayName = pool.Text("Carol");
    set.pReferTo->pszUri = pool.Text("sip:carol@example.test");
    // The method is held through a pointer to an int, so the copy needs an int of its own and not
    // just the pointer value.
    set.pReferTo->peMethod = pool.New<int>();
    *set.pReferTo->peMethod = SIP_MASK_INVITE;
    set.pReferTo->pUriHeaders = pool.PairList("rh");
    pool.Params("rt", &set.pReferTo->nTotalParams, &set.pReferTo->nParams, set.pReferTo->apParam);

    set.pReplaces = pool.New<_SSipReplaces>();
    // This nested Call-ID has texts different from those of the set's own Call-ID, so mixing up
    // the two in a copy is detected.
    set.pReplaces->pCallId = pool.New<_SSipCallId>();
    set.pReplaces->pCallId->pszId = pool.Text("replaced");
    set.pReplaces->pCallId->pszHost = pool.Text("host.example.test");
    set.pReplaces->pszToTag = pool.Text("totag");
    set.pReplaces->pszFromTag = pool.Text("fromtag");
    pool.Params("rp", &set.pReplaces->nTotalParams, &set.pReplaces->nParams,
                set.pReplaces->apParam);

    set.pSipETag = pool.New<_SSipETag>();
    set.pSipETag->pszTag = pool.Text("etag-1");

    set.pSubscriptionState = pool.New<_SSipSubscriptionState>();
    set.pSubscriptionState->pszState = pool.Text("active");
    pool.Params("ss", &set.pSubscriptionState->nTotalParams, &set.pSubscriptionState->nParams,
                set.pSubscriptionState->apParam);

    set.pTo = pool.New<_SSipAddress>();
    set.pTo->pszDisplayName = pool.Text("Bob");
    set.pTo->pszUri = pool.Text("sip:bob@example.test");
    set.pTo->pszTag = pool.Text("a6c85cf");

    set.pPlainHeaders = pool.PairList("plain");

    // Members that the copy never carries.
    set.pCredentials = pool.New<_SSipCredentialsList>();
    set.pSessionExpires = pool.New<_SSipSessionExpires>();
    set.pMinSE = pool.New<_SSipMinSE>();
    set.pReferredBy = pool.New<_SSipAddress>();
    return set;
}

// Expects a deep copy: equal texts held in buffers of their own.
void ExpectText(const char* copy, const char* source, const char* what) {
    // An absent text has to stay absent: a null source demands a null copy, not an empty string.
    if (source == nullptr) {
        EXPECT_EQ(copy, nullptr) << what;
        return;
    }
    // A failed ASSERT returns from this helper only. The calling helper or test carries on with
    // its next check, so one run can report several differing texts.
    ASSERT_NE(copy, nullptr) << what;
    // EXPECT_NE on char pointers compares addresses, which proves the copy has its own buffer; the
    // characters themselves are compared by EXPECT_STREQ afterwards.
    EXPECT_NE(copy, source) << what;
    EXPECT_STREQ(copy, source) << what;
}

// Checks one name and value pair. The source must not be null, since it is read without a check,
// so this suits the filled arrays of the pool but not lists with empty slots.
void ExpectPair(const _SSipPair* copy, const _SSipPair* source) {
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    ExpectText(copy->pszName, source->pszName, "pair name");
    ExpectText(copy->pszValue, source->pszValue, "pair value");
}

// Both arrays share the one N, so the code compiles only for arrays of equal size. The counts are
// compared with ASSERT before the loop, because the loop runs to the source count and indexes the
// copy with it. The source count itself must lie within N.
template <std::size_t N>
void ExpectParams(int copyTotal, int copyCount, _SSipPair* const (&copy)[N], int srcTotal,
                  int srcCount, _SSipPair* const (&source)[N]) {
    EXPECT_EQ(copyTotal, srcTotal);
    ASSERT_EQ(copyCount, srcCount);
    for (int i = 0; i < srcCount; ++i) ExpectPair(copy[i], source[i]);
}

void ExpectPairList(const _SSipPairList* copy, const _SSipPairList* source) {
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    ExpectParams(copy->nTotal, copy->nCount, copy->apPair, source->nTotal, source->nCount,
                 source->apPair);
}

// Compares a copy against a set made by MaximalHeaderSet. The source pointers are followed without
// null checks, so a sparse set must not be passed here. On the copy's side an ASSERT stands before
// each header is read; when one fails, the headers after it are not compared.
void ExpectHeaderSet(const _SSipHeaderSet& c, const _SSipHeaderSet& s) {
    ASSERT_NE(c.pCallId, nullptr);
    ExpectText(c.pCallId->pszId, s.pCallId->pszId, "call-id");
    ExpectText(c.pCallId->pszHost, s.pCallId->pszHost, "call-id host");

    ASSERT_NE(c.pChallenges, nullptr);
    EXPECT_EQ(c.pChallenges->nTotal, s.pChallenges->nTotal);
    // Has to be an ASSERT: the loop below indexes the copy up to the source count, and going on
    // with unequal counts could reach slots that the copy did not fill.
    ASSERT_EQ(c.pChallenges->nCount, s.pChallenges->nCount);
    for (int i = 0; i < s.pChallenges->nCount; ++i) {
        const _SSipChallenge* cc = c.pChallenges->apChallenge[i];
        const _SSipChallenge* sc = s.pChallenges->apChallenge[i];
        ASSERT_NE(cc, nullptr);
        EXPECT_EQ(cc->eScheme, sc->eScheme);
        EXPECT_EQ(cc->eAlgorithm, sc->eAlgorithm);
        ExpectText(cc->pszRealm, sc->pszRealm, "realm");
        ExpectText(cc->pszNonce, sc->pszNonce, "nonce");
        ExpectText(cc->pszOpaque, sc->pszOpaque, "opaque");
        EXPECT_EQ(cc->eKind, sc->eKind);
        EXPECT_EQ(cc->eQop, sc->eQop);
        ASSERT_NE(cc->pQop, nullptr);
        // Equal contents are not enough. The list must be a separate object, or releasing the copy
        // would touch memory that belongs to the source.
        EXPECT_NE(cc->pQop, sc->pQop);
        EXPECT_EQ(cc->pQop->nTotal, sc->pQop->nTotal);
        ASSERT_EQ(cc->pQop->nCount, sc->pQop->nCount);
        for (int q = 0; q < sc->pQop->nCount; ++q) {
            ExpectText(cc->pQop->apszQop[q], sc->pQop->apszQop[q], "qop");
        }
    }

    ASSERT_NE(c.pContacts, nullptr);
    EXPECT_EQ(c.pContacts->nTotal, s.pContacts->nTotal);
    ASSERT_EQ(c.pContacts->nCount, s.pContacts->nCount);
    for (int i = 0; i < s.pContacts->nCount; ++i) {
        const _SSipContactEntry* ce = c.pContacts->apContact[i];
        const _SSipContactEntry* se = s.pContacts->apContact[i];
        ASSERT_NE(ce, nullptr);
        ExpectText(ce->pszDisplayName, se->pszDisplayName, "contact name");
        ExpectText(ce->pszUri, se->pszUri, "contact uri");
        ExpectPairList(ce->pUriParams, se->pUriParams);
        ASSERT_NE(ce->pExpires, nullptr);
        EXPECT_NE(ce->pExpires, se->pExpires);
        EXPECT_EQ(ce->pExpires->eType, se->pExpires->eType);
        EXPECT_EQ(ce->pExpires->ulSeconds, se->pExpires->ulSeconds);
        ExpectText(ce->pszQ, se->pszQ, "q");
        ExpectText(ce->pszInstance, se->pszInstance, "instance");
        ASSERT_NE(ce->pRegIds, nullptr);
        EXPECT_EQ(ce->pRegIds->nTotal, se->pRegIds->nTotal);
        ASSERT_EQ(ce->pRegIds->nCount, se->pRegIds->nCount);
        for (int k = 0; k < se->pRegIds->nCount; ++k) {
            EXPECT_EQ(ce->pRegIds->aulNumber[k], se->pRegIds->aulNumber[k]);
        }
        ExpectParams(ce->nTotalParams, ce->nParams, ce->apParam, se->nTotalParams, se->nParams,
                     se->apParam);
    }

    ASSERT_NE(c.pContentType, nullptr);
    ExpectText(c.pContentType->pszMediaType, s.pContentType->pszMediaType, "media type");
    ExpectParams(c.pContentType->nTotalParams, c.pContentType->nParams, c.pContentType->apParam,
                 s.pContentType->nTotalParams, s.pContentType->nParams, s.pContentType->apParam);

    ASSERT_NE(c.pEvent, nullptr);
    ExpectText(c.pEvent->pszPackage, s.pEvent->pszPackage, "event");
    ExpectParams(c.pEvent->nTotalParams, c.pEvent->nParams, c.pEvent->apParam,
                 s.pEvent->nTotalParams, s.pEvent->nParams, s.pEvent->apParam);

    ASSERT_NE(c.pExpires, nullptr);
    EXPECT_NE(c.pExpires, s.pExpires);
    EXPECT_EQ(c.pExpires->eType, s.pExpires->eType);
    EXPECT_EQ(c.pExpires->ulSeconds, s.pExpires->ulSeconds);

    // From and To have the same address type, so one loop over the two copy and source pairs
    // checks both.
    for (auto [ca, sa] : {std::pair{c.pFrom, s.pFrom}, std::pair{c.pTo, s.pTo}}) {
        ASSERT_NE(ca, nullptr);
        ExpectText(ca->pszDisplayName, sa->pszDisplayName, "address name");
        ExpectText(ca->pszUri, sa->pszUri, "address uri");
        ExpectText(ca->pszTag, sa->pszTag, "address tag");
    }

    ASSERT_NE(c.pReferTo, nullptr);
    ExpectText(c.pReferTo->pszDisplayName, s.pReferTo->pszDisplayName, "refer-to name");
    ExpectText(c.pReferTo->pszUri, s.pReferTo->pszUri, "refer-to uri");
    ASSERT_NE(c.pReferTo->peMethod, nullptr);
    // The addresses must differ while the ints they point to are equal, which tells a deep copy
    // from a shared pointer.
    EXPECT_NE(c.pReferTo->peMethod, s.pReferTo->peMethod);
    EXPECT_EQ(*c.pReferTo->peMethod, *s.pReferTo->peMethod);
    ExpectPairList(c.pReferTo->pUriHeaders, s.pReferTo->pUriHeaders);
    ExpectParams(c.pReferTo->nTotalParams, c.pReferTo->nParams, c.pReferTo->apParam,
                 s.pReferTo->nTotalParams, s.pReferTo->nParams, s.pReferTo->apParam);

    ASSERT_NE(c.pReplaces, nullptr);
    ASSERT_NE(c.pReplaces->pCallId, nullptr);
    ExpectText(c.pReplaces->pCallId->pszId, s.pReplaces->pCallId->pszId, "replaces id");
    ExpectText(c.pReplaces->pCallId->pszHost, s.pReplaces->pCallId->pszHost, "replaces host");
    ExpectText(c.pReplaces->pszToTag, s.pReplaces->pszToTag, "to-tag");
    ExpectText(c.pReplaces->pszFromTag, s.pReplaces->pszFromTag, "from-tag");
    ExpectParams(c.pReplaces->nTotalParams, c.pReplaces->nParams, c.pReplaces->apParam,
                 s.pReplaces->nTotalParams, s.pReplaces->nParams, s.pReplaces->apParam);

    ASSERT_NE(c.pSipETag, nullptr);
    ExpectText(c.pSipETag->pszTag, s.pSipETag->pszTag, "etag");

    ASSERT_NE(c.pSubscriptionState, nullptr);
    ExpectText(c.pSubscriptionState->pszState, s.pSubscriptionState->pszState, "state");
    ExpectParams(c.pSubscriptionState->nTotalParams, c.pSubscriptionState->nParams,
                 c.pSubscriptionState->apParam, s.pSubscriptionState->nTotalParams,
                 s.pSubscriptionState->nParams, s.pSubscriptionState->apParam);

    ExpectPairList(c.pPlainHeaders, s.pPlainHeaders);

    // The source does set these four pointers, so null here shows that the copy left them out and
    // not merely that there was nothing to copy.
    EXPECT_EQ(c.pCredentials, nullptr);
    EXPECT_EQ(c.pSessionExpires, nullptr);
    EXPECT_EQ(c.pMinSE, nullptr);
    EXPECT_EQ(c.pReferredBy, nullptr);
}

// Lets a unique_ptr give the event back through ReleaseEvent, so its records are released on each
// way out of a test, including the early return of a failed ASSERT.
struct EventDeleter {
    void operator()(_SSipCallbackControl* event) const { Records::ReleaseEvent(event); }
};
using EventPtr = std::unique_ptr<_SSipCallbackControl, EventDeleter>;

// The braces zero the control, so its record pointers start as null. Tests can then check that
// StorageMessage filled in only the pointer belonging to the event's kind.
EventPtr NewEvent() {
    return EventPtr(new _SSipCallbackControl{});
}

TEST(AdaptorRecords, MaximalResponseRoundTrips) {
    SourcePool pool;
    _SSipResponseData source{};
    source.hSip = 0x11;
    source.hSession = 0x22;
    source.eSessionKind = SIP_SESSION_REGISTRATION;
    source.uStatusCode = 401;
    // Fills the reason up to its last byte, which stays 0 from the initialisation above. This is
    // the longest terminated text that fits, so a copy that lost the final character or the
    // terminator would show.
    std::memset(source.szReason, 'r', sizeof source.szReason - 1);
    source.sHeaderSet = MaximalHeaderSet(pool);
    std::string body(1500, 'b');
    source.sBody.pszContentType = pool.Text("application/sdp");
    source.sBody.ulLength = body.size();
    source.sBody.pBody = body.data();
    source.eMethod = SIP_MASK_REGISTER;

    EventPtr event = NewEvent();
    // The event code has to match the type of the source record: SIPCB_RESPOND_REGISTER goes with
    // response data, SIPCB_INCOMING with request data. The event ends up with that code, the
    // matching kind and only the matching record pointer.
    ASSERT_TRUE(Records::StorageMessage(SIPCB_RESPOND_REGISTER, &source, event.get()));
    EXPECT_EQ(event->uCode, static_cast<unsigned>(SIPCB_RESPOND_REGISTER));
    EXPECT_EQ(event->eKind, SIPCB_KIND_RESPONSE);
    EXPECT_EQ(event->pRequest, nullptr);
    EXPECT_EQ(event->pAnnounce, nullptr);
    const _SSipResponseData* copy = event->pResponse;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hSip, source.hSip);
    EXPECT_EQ(copy->hSession, source.hSession);
    EXPECT_EQ(copy->eSessionKind, source.eSessionKind);
    EXPECT_EQ(copy->uStatusCode, source.uStatusCode);
    EXPECT_STREQ(copy->szReason, source.szReason);
    EXPECT_EQ(copy->eMethod, source.eMethod);
    ExpectHeaderSet(copy->sHeaderSet, source.sHeaderSet);
    ExpectText(copy->sBody.pszContentType, source.sBody.pszContentType, "content type");
    ASSERT_EQ(copy->sBody.ulLength, body.size());
    ASSERT_NE(copy->sBody.pBody, body.data());
    EXPECT_EQ(std::memcmp(copy->sBody.pBody, body.data(), body.size()), 0);
    // The copy carries a terminator beyond the stated length. For this body of 1500 bytes, index
    // 1500 must be readable and 0 while ulLength stays 1500, so handlers may treat a text body as
    // a C string.
    EXPECT_EQ(copy->sBody.pBody[body.size()], '\0');
    // Both accessors return the address of the member inside the stored response, not another
    // copy, so changes made through them reach the event itself.
    EXPECT_EQ(Records::GetHeaderSetStoreArea(event.get()), &event->pResponse->sHeaderSet);
    EXPECT_EQ(Records::GetContentStoreArea(event.get()), &event->pResponse->sBody);
}

TEST(AdaptorRecords, MaximalRequestRoundTrips) {
    SourcePool pool;
    _SSipRequestData source{};
    source.hSip = 7;
    source.hSession = 9;
    source.eMethod = SIP_MASK_INVITE;
    std::memset(source.szRequestUri, 'u', sizeof source.szRequestUri - 1);
    source.sHeaderSet = MaximalHeaderSet(pool);
    source.ulCSeq = 4711;
    char text[] = "hello";
    // The length counts the five letters without the terminator. The copy is later compared as a C
    // string, which works only because the copy adds a terminator of its own.
    source.sBody.ulLength = 5;
    source.sBody.pBody = text;

    EventPtr event = NewEvent();
    ASSERT_TRUE(Records::StorageMessage(SIPCB_INCOMING, &source, event.get()));
    EXPECT_EQ(event->eKind, SIPCB_KIND_REQUEST);
    const _SSipRequestData* copy = event->pRequest;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hSip, 7u);
    EXPECT_EQ(copy->hSession, 9u);
    EXPECT_EQ(copy->eMethod, SIP_MASK_INVITE);
    EXPECT_STREQ(copy->szRequestUri, source.szRequestUri);
    EXPECT_EQ(copy->ulCSeq, 4711u);
    ExpectHeaderSet(copy->sHeaderSet, source.sHeaderSet);
    // The source body has no content type, and that must arrive as null although the body itself
    // is carried.
    EXPECT_EQ(copy->sBody.pszContentType, nullptr);
    ASSERT_EQ(copy->sBody.ulLength, 5u);
    EXPECT_STREQ(copy->sBody.pBody, "hello");
}

// Starts from a set whose arrays are completely filled and then corrupts only the counts. Each
// count in the copy must be brought into the range from 0 to its array size, at the top level as
// well as in nested lists.
TEST(AdaptorRecords, CountsAboveTheArraysAreClamped) {
    SourcePool pool;
    _SSipResponseData source{};
    source.sHeaderSet = MaximalHeaderSet(pool);
    _SSipHeaderSet& set = source.sHeaderSet;
    // Counts far above the arrays; a copy that believed them would read past the records.
    set.pContacts->nCount = 1000;
    set.pContacts->apContact[0]->nParams = 99;
    set.pContacts->apContact[0]->pUriParams->nCount = 500;
    set.pContacts->apContact[0]->pRegIds->nCount = 77;
    set.pChallenges->nCount = 40;
    set.pChallenges->apChallenge[0]->pQop->nCount = 12;
    set.pPlainHeaders->nCount = 33;
    set.pReferTo->pUriHeaders->nCount = 64;
    set.pReferTo->nParams = 5;
    // A negative count covers the lower bound: -3 must become 0, not a huge number after
    // conversion to an unsigned type.
    set.pEvent->nParams = -3;

    EventPtr event = NewEvent();
    ASSERT_TRUE(Records::StorageMessage(SIPCB_RESPOND_REGISTER, &source, event.get()));
    const _SSipHeaderSet& copy = event->pResponse->sHeaderSet;
    EXPECT_EQ(copy.pContacts->nCount, SIP_MAX_CONTACTS);
    // Only the stored count is limited. The total keeps its source value of 9, so a reader can
    // still tell that there were more contacts than the record holds.
    EXPECT_EQ(copy.pContacts->nTotal, 9);
    EXPECT_EQ(copy.pContacts->apContact[0]->nParams, SIP_MAX_PARAMS);
    EXPECT_EQ(copy.pContacts->apContact[0]->pUriParams->nCount, SIP_MAX_PAIRS);
    EXPECT_EQ(copy.pContacts->apContact[0]->pRegIds->nCount, SIP_MAX_NUMBERS);
    EXPECT_EQ(copy.pChallenges->nCount, SIP_MAX_CHALLENGES);
    EXPECT_EQ(copy.pChallenges->apChallenge[0]->pQop->nCount, SIP_MAX_QOP);
    EXPECT_EQ(copy.pPlainHeaders->nCount, SIP_MAX_PAIRS);
    EXPECT_EQ(copy.pReferTo->pUriHeaders->nCount, SIP_MAX_PAIRS);
    EXPECT_EQ(copy.pReferTo->nParams, SIP_MAX_PARAMS);
    EXPECT_EQ(copy.pEvent->nParams, 0);
}

// Builds headers with gaps at several depths and expects each gap to come through as null or 0. It
// also checks that the parts beside a gap are still copied, such as the from-tag of a Replaces
// without a to-tag or Call-ID.
TEST(AdaptorRecords, AbsentPartsStayAbsent) {
    SourcePool pool;
    _SSipResponseData source{};
    source.uStatusCode = 401;
    _SSipChallengeList* challenges = pool.New<_SSipChallengeList>();
    challenges->nCount = 1;
    challenges->apChallenge[0] = pool.New<_SSipChallenge>();
    challenges->apChallenge[0]->pszRealm = pool.Text("example.test");
    challenges->apChallenge[0]->eQop = SIP_QOP_AUTH;  // no list: not carried either
    source.sHeaderSet.pChallenges = challenges;
    _SSipReplaces* replaces = pool.New<_SSipReplaces>();
    replaces->pszFromTag = pool.Text("only-from");
    source.sHeaderSet.pReplaces = replaces;
    _SSipReferTo* referTo = pool.New<_SSipReferTo>();
    referTo->pszUri = pool.Text("sip:carol@example.test");
    source.sHeaderSet.pReferTo = referTo;
    _SSipContactList* contacts = pool.New<_SSipContactList>();
    contacts->nCount = 1;
    contacts->apContact[0] = pool.New<_SSipContactEntry>();
    // The count says 2 but only slot 0 is filled, so the copy has to cope with a null entry inside
    // the counted range and leave slot 1 null.
    contacts->apContact[0]->nParams = 2;
    // A parameter with a name and no value, as "lr" is in SIP. The missing value must stay null
    // and not turn into an empty string.
    contacts->apContact[0]->apParam[0] = pool.New<_SSipPair>();
    contacts->apContact[0]->apParam[0]->pszName = pool.Text("lr");
    source.sHeaderSet.pContacts = contacts;
    char buffer[] = "ignored";
    // The pointer is deliberately not null, so the copy must decide by the length and not by the
    // pointer.
    source.sBody.pBody = buffer;  // a length of 0 carries no body
    source.sBody.ulLength = 0;

    EventPtr event = NewEvent();
    ASSERT_TRUE(Records::StorageMessage(SIPCB_RESPOND_REGISTER, &source, event.get()));
    const _SSipHeaderSet& copy = event->pResponse->sHeaderSet;
    EXPECT_EQ(copy.pCallId, nullptr);
    EXPECT_EQ(copy.pFrom, nullptr);
    EXPECT_EQ(copy.pPlainHeaders, nullptr);
    EXPECT_EQ(copy.pExpires, nullptr);
    EXPECT_EQ(copy.pChallenges->apChallenge[0]->pQop, nullptr);
    // The source had SIP_QOP_AUTH here, but without a qop list the choice is dropped to 0 along
    // with the list.
    EXPECT_EQ(copy.pChallenges->apChallenge[0]->eQop, 0);
    EXPECT_EQ(copy.pChallenges->apChallenge[0]->pszNonce, nullptr);
    EXPECT_EQ(copy.pReplaces->pszToTag, nullptr);
    EXPECT_STREQ(copy.pReplaces->pszFromTag, "only-from");
    EXPECT_EQ(copy.pReplaces->pCallId, nullptr);
    EXPECT_EQ(copy.pReferTo->pUriHeaders, nullptr);
    EXPECT_EQ(copy.pReferTo->peMethod, nullptr);
    EXPECT_STREQ(copy.pContacts->apContact[0]->apParam[0]->pszName, "lr");
    EXPECT_EQ(copy.pContacts->apContact[0]->apParam[0]->pszValue, nullptr);
    EXPECT_EQ(copy.pContacts->apContact[0]->apParam[1], nullptr);
    EXPECT_EQ(event->pResponse->sBody.pBody, nullptr);
    EXPECT_EQ(event->pResponse->sBody.ulLength, 0u);
}

// These three records hold plain numbers, so one comparison of the bytes is enough, with none of
// the pointer checks the response and request need.
TEST(AdaptorRecords, FixedRecordsAreCopiedWhole) {
    _SSipAnnounceData announce{
        5, 6, SIP_SESSION_REGISTRATION, SIP_ANNOUNCE_TIMEOUT, SIP_MASK_REGISTER, 408};
    _SSipConnectData connect{1, 2, SIP_SESSION_CALL, 0, 200};
    _SSipDisconnectData disconnect{3, 4, SIP_SESSION_MESSAGE, SIP_END_FAILED, 0};
    EventPtr a = NewEvent();
    EventPtr c = NewEvent();
    EventPtr d = NewEvent();
    ASSERT_TRUE(Records::StorageMessage(SIPCB_ANNOUNCE, &announce, a.get()));
    ASSERT_TRUE(Records::StorageMessage(SIPCB_CONNECT, &connect, c.get()));
    ASSERT_TRUE(Records::StorageMessage(SIPCB_DISCONNECT, &disconnect, d.get()));
    EXPECT_EQ(a->eKind, SIPCB_KIND_ANNOUNCE);
    EXPECT_EQ(c->eKind, SIPCB_KIND_CONNECT);
    EXPECT_EQ(d->eKind, SIPCB_KIND_DISCONNECT);
    // memcmp also looks at padding bytes between or after the members. Storing these records
    // member by member could therefore fail here even with equal values; the copy has to take the
    // whole record.
    EXPECT_EQ(std::memcmp(a->pAnnounce, &announce, sizeof announce), 0);
    EXPECT_EQ(std::memcmp(c->pConnect, &connect, sizeof connect), 0);
    EXPECT_EQ(std::memcmp(d->pDisconnect, &disconnect, sizeof disconnect), 0);
    // Kinds without a header set or body give null, so callers must check the result before using
    // it. The announce event stands for the first case and the disconnect event for the second.
    EXPECT_EQ(Records::GetHeaderSetStoreArea(a.get()), nullptr);
    EXPECT_EQ(Records::GetContentStoreArea(d.get()), nullptr);
}

// Works on a bare header set with no event around it. The copy has no owner that releases it, so
// the test must do that itself; the source belongs to the pool and must not be passed to the
// delete functions.
TEST(AdaptorRecords, SingleHeaderReleaseLeavesTheRest) {
    SourcePool pool;
    _SSipHeaderSet source = MaximalHeaderSet(pool);
    _SSipHeaderSet copy{};
    ASSERT_TRUE(Records::StorageHeaderSet(source, &copy));
    Records::DeleteContactHeader(&copy);
    // The pointer must be cleared as well as freed: the DeleteHeaderSet below goes over the same
    // set and would otherwise release the contacts twice.
    EXPECT_EQ(copy.pContacts, nullptr);
    EXPECT_NE(copy.pFrom, nullptr);
    Records::DeleteHeaderSet(&copy);
    EXPECT_EQ(copy.pFrom, nullptr);
    EXPECT_EQ(copy.pPlainHeaders, nullptr);
    Records::DeleteHeaderSet(&copy);  // a second release finds nothing
}

}  // namespace
