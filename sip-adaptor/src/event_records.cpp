/*
 * Makes deep copies of the data the SIP stack passes to a callback, so that a queued event lives
 * on its own memory, and frees those copies again. A StorageMessage overload tags the event with
 * code and kind, then attaches and fills a new record; requests and responses go on through
 * StorageHeaderSet and StorageContent, with one Storage function per header. Records start zeroed,
 * so a copy that fails halfway can still be walked and freed. Each header has a matching Delete
 * function, and ReleaseEvent frees an event with whatever is attached to it. A false result means
 * that memory ran out.
 */
#include "event_records.h"

#include <cstring>
#include <new>

#include "callback_codes.h"

namespace {

// Entries below count, never more than the array holds.
int Bounded(int count, int arraySize) {
    // A negative count becomes 0. With an array of 4 entries, -1 gives 0, 3 gives 3 and 9 gives 4.
    if (count < 0) return 0;
    return count > arraySize ? arraySize : count;
}

// The empty braces set pointers to null and counts to 0, which the Free functions depend on when a
// record was filled only in part. Returns null instead of throwing when memory runs out.
template <typename T>
T* NewZeroed() {
    return new (std::nothrow) T{};
}

// Duplicates a text that is present; an absent text stays absent.
bool DupText(const char* src, char** dst) {
    *dst = nullptr;
    // Absence counts as success, so a caller can chain copies with && and optional fields do not
    // break the chain. An empty text is different: it gets its own one-byte buffer.
    if (src == nullptr) return true;
    std::size_t length = std::strlen(src);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) return false;
    // Copies length + 1 bytes so that the terminating zero comes along; "abc" takes 4 bytes.
    std::memcpy(copy, src, length + 1);
    *dst = copy;
    return true;
}

// Takes the pointer by reference and clears the owner's field, so that freeing the same field
// twice does no harm. The array form of delete matches the array allocation in DupText.
void FreeText(char*& text) {
    delete[] text;
    text = nullptr;
}

// Copies a fixed text field up to and including its terminating zero (always terminated).
template <std::size_t N>
void CopyTextField(const char (&src)[N], char (&dst)[N]) {
    // The search stops at N - 1, so a source without a terminator is cut rather than read past its
    // end: a full field of 8 characters yields 7 and a zero. Bytes behind the terminator are not
    // copied.
    std::size_t length = strnlen(src, N - 1);
    std::memcpy(dst, src, length);
    dst[length] = '\0';
}

// The new pair is attached to *dst before its texts are copied. If a text fails, the caller still
// reaches the half-filled pair and must release it with FreePair; nothing is freed here.
bool CopyPair(const _SSipPair* src, _SSipPair** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipPair* pair = NewZeroed<_SSipPair>();
    if (pair == nullptr) return false;
    *dst = pair;
    return DupText(src->pszName, &pair->pszName) && DupText(src->pszValue, &pair->pszValue);
}

// Accepts null, which lets the callers walk arrays whose later slots were not filled.
void FreePair(_SSipPair*& pair) {
    if (pair == nullptr) return;
    FreeText(pair->pszName);
    FreeText(pair->pszValue);
    delete pair;
    pair = nullptr;
}

// A parameter array: nParams entries at most N; the count stored is the one copied.
template <std::size_t N>
bool CopyParams(int srcCount, _SSipPair* const (&src)[N], int* dstCount, _SSipPair* (&dst)[N]) {
    int count = Bounded(srcCount, static_cast<int>(N));
    *dstCount = count;
    // The count is stored before the loop, so cleanup after a failure covers the whole range. With
    // 3 entries and a failure at the second, slot 0 is complete, slot 1 partial and slot 2 still
    // null, and FreeParams handles each of them. A null source entry leaves its slot null and
    // keeps the positions of the others.
    for (int i = 0; i < count; ++i) {
        if (!CopyPair(src[i], &dst[i])) return false;
    }
    return true;
}

// Bounds the count again before walking, then sets it to 0 so that the emptied array and its count
// agree.
template <std::size_t N>
void FreeParams(int* count, _SSipPair* (&params)[N]) {
    int bounded = Bounded(*count, static_cast<int>(N));
    for (int i = 0; i < bounded; ++i) FreePair(params[i]);
    *count = 0;
}

bool CopyPairList(const _SSipPairList* src, _SSipPairList** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipPairList* list = NewZeroed<_SSipPairList>();
    if (list == nullptr) return false;
    *dst = list;
    // nTotal is taken over unchanged while nCount is bounded to the array, so nTotal can be larger
    // than the number of entries present here.
    list->nTotal = src->nTotal;
    return CopyParams(src->nCount, src->apPair, &list->nCount, list->apPair);
}

// Entries go first and the list last, because the entry pointers are stored inside the list.
void FreePairList(_SSipPairList*& list) {
    if (list == nullptr) return;
    FreeParams(&list->nCount, list->apPair);
    delete list;
    list = nullptr;
}

// Copies with the type's copy constructor, which duplicates plain values but copies a pointer
// member as an address. Use it just for types without owned pointers; the others need a
// field-by-field copy. On failure *dst is null, so there is nothing to clean up.
template <typename T>
bool CopyValue(const T* src, T** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    T* copy = new (std::nothrow) T(*src);
    if (copy == nullptr) return false;
    *dst = copy;
    return true;
}

template <typename T>
void FreeValue(T*& value) {
    delete value;
    value = nullptr;
}

// The numbers sit inside the record, so after the allocation nothing can fail, and *dst is set at
// the end. For the same reason FreeValue is enough to release it.
bool CopyNumberList(const _SSipNumberList* src, _SSipNumberList** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipNumberList* list = NewZeroed<_SSipNumberList>();
    if (list == nullptr) return false;
    list->nTotal = src->nTotal;
    list->nCount = Bounded(src->nCount, SIP_MAX_NUMBERS);
    for (int i = 0; i < list->nCount; ++i) list->aulNumber[i] = src->aulNumber[i];
    *dst = list;
    return true;
}

// A false result can leave a half-filled id in *dst; the caller releases it. It serves both the
// Call-ID header and the id nested in a Replaces header.
bool CopyCallId(const _SSipCallId* src, _SSipCallId** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipCallId* id = NewZeroed<_SSipCallId>();
    if (id == nullptr) return false;
    *dst = id;
    return DupText(src->pszId, &id->pszId) && DupText(src->pszHost, &id->pszHost);
}

void FreeCallId(_SSipCallId*& id) {
    if (id == nullptr) return;
    FreeText(id->pszId);
    FreeText(id->pszHost);
    delete id;
    id = nullptr;
}

// The && chain stops at the first text that cannot be copied. The fields after it are still null
// from NewZeroed, so FreeAddress can run over the partial record.
bool CopyAddress(const _SSipAddress* src, _SSipAddress** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipAddress* address = NewZeroed<_SSipAddress>();
    if (address == nullptr) return false;
    *dst = address;
    return DupText(src->pszDisplayName, &address->pszDisplayName) &&
           DupText(src->pszUri, &address->pszUri) && DupText(src->pszTag, &address->pszTag);
}

void FreeAddress(_SSipAddress*& address) {
    if (address == nullptr) return;
    FreeText(address->pszDisplayName);
    FreeText(address->pszUri);
    FreeText(address->pszTag);
    delete address;
    address = nullptr;
}

bool CopyQopList(const _SSipQopList* src, _SSipQopList** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipQopList* list = NewZeroed<_SSipQopList>();
    if (list == nullptr) return false;
    *dst = list;
    list->nTotal = src->nTotal;
    // Set before the loop so that FreeQopList reaches the texts copied so far if a later one
    // fails; the slots behind them are null.
    list->nCount = Bounded(src->nCount, SIP_MAX_QOP);
    for (int i = 0; i < list->nCount; ++i) {
        if (!DupText(src->apszQop[i], &list->apszQop[i])) return false;
    }
    return true;
}

// Reads the count before the list is deleted and frees the texts one by one, since each has its
// own allocation.
void FreeQopList(_SSipQopList*& list) {
    if (list == nullptr) return;
    int count = Bounded(list->nCount, SIP_MAX_QOP);
    for (int i = 0; i < count; ++i) FreeText(list->apszQop[i]);
    delete list;
    list = nullptr;
}

// Scheme, algorithm and kind are plain values and cannot fail; the texts and the qop list can. On
// failure the partial challenge stays in *dst for the caller to free through its challenge list.
bool CopyChallenge(const _SSipChallenge* src, _SSipChallenge** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipChallenge* challenge = NewZeroed<_SSipChallenge>();
    if (challenge == nullptr) return false;
    *dst = challenge;
    challenge->eScheme = src->eScheme;
    challenge->eAlgorithm = src->eAlgorithm;
    challenge->eKind = src->eKind;
    if (!DupText(src->pszRealm, &challenge->pszRealm) ||
        !DupText(src->pszNonce, &challenge->pszNonce) ||
        !DupText(src->pszOpaque, &challenge->pszOpaque)) {
        return false;
    }
    // The qop list and the qop chosen go together: without a list neither is carried.
    if (src->pQop != nullptr) {
        challenge->eQop = src->eQop;
        // CopyQopList may leave a partial list behind when it fails; it already hangs on the
        // challenge, so FreeChallenge finds it.
        if (!CopyQopList(src->pQop, &challenge->pQop)) return false;
    }
    return true;
}

void FreeChallenge(_SSipChallenge*& challenge) {
    if (challenge == nullptr) return;
    FreeText(challenge->pszRealm);
    FreeText(challenge->pszNonce);
    FreeText(challenge->pszOpaque);
    FreeQopList(challenge->pQop);
    delete challenge;
    challenge = nullptr;
}

// Copies a contact with everything it owns: texts, URI parameters, the optional expiry, the
// registration ids and the remaining parameters. pExpires stays null if the source has none, which
// keeps a missing expiry apart from an expiry of 0. A failure leaves the partial entry in *dst.
bool CopyContactEntry(const _SSipContactEntry* src, _SSipContactEntry** dst) {
    *dst = nullptr;
    if (src == nullptr) return true;
    _SSipContactEntry* entry = NewZeroed<_SSipContactEntry>();
    if (entry == nullptr) return false;
    *dst = entry;
    entry->nTotalParams = src->nTotalParams;
    return DupText(src->pszDisplayName, &entry->pszDisplayName) &&
           DupText(src->pszUri, &entry->pszUri) &&
           CopyPairList(src->pUriParams, &entry->pUriParams) &&
           CopyValue(src->pExpires, &entry->pExpires) && DupText(src->pszQ, &entry->pszQ) &&
           DupText(src->pszInstance, &entry->pszInstance) &&
           CopyNumberList(src->pRegIds, &entry->pRegIds) &&
           CopyParams(src->nParams, src->apParam, &entry->nParams, entry->apParam);
}

// Has to mirror CopyContactEntry: a pointer field added there needs its release here, or each
// stored contact leaks it.
void FreeContactEntry(_SSipContactEntry*& entry) {
    if (entry == nullptr) return;
    FreeText(entry->pszDisplayName);
    FreeText(entry->pszUri);
    FreePairList(entry->pUriParams);
    FreeValue(entry->pExpires);
    FreeText(entry->pszQ);
    FreeText(entry->pszInstance);
    FreeValue(entry->pRegIds);
    FreeParams(&entry->nParams, entry->apParam);
    delete entry;
    entry = nullptr;
}

// Builds a new header record with build; on failure the partial record is released.
template <typename T, typename Build, typename Release>
bool CopyHeader(const T* src, T** dst, Build build, Release release) {
    *dst = nullptr;
    if (src == nullptr) return true;
    T* copy = NewZeroed<T>();
    if (copy == nullptr) return false;
    *dst = copy;
    // The record is already attached to *dst at this point, so build may return early from any
    // step and leave cleanup to release.
    if (build(*src, copy)) return true;
    // Release must clear *dst as well as free it. The lambdas passed in ignore their argument and
    // call the header's Delete function on the whole set, which reaches the same pointer, because
    // dst is the address of that field.
    release(*dst);
    return false;
}

}  // namespace

// CopyCallId can fail with a partial id attached, so the id is deleted here and the field is null
// again when false is returned. The From, To and plain header functions follow the same pattern.
bool CKuvSipEventRecords::StorageCallIdHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    if (CopyCallId(src.pCallId, &dst->pCallId)) return true;
    DeleteCallIdHeader(dst);
    return false;
}

bool CKuvSipEventRecords::StorageChallengeListHeader(const _SSipHeaderSet& src,
                                                     _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pChallenges, &dst->pChallenges,
        [](const _SSipChallengeList& from, _SSipChallengeList* to) {
            to->nTotal = from.nTotal;
            // The count is fixed before the challenges are copied. If the second of three fails,
            // DeleteChallengeListHeader still walks three slots: one complete, one partial, one
            // null.
            to->nCount = Bounded(from.nCount, SIP_MAX_CHALLENGES);
            for (int i = 0; i < to->nCount; ++i) {
                if (!CopyChallenge(from.apChallenge[i], &to->apChallenge[i])) return false;
            }
            return true;
        },
        [dst](_SSipChallengeList*&) { DeleteChallengeListHeader(dst); });
}

// Copies the contact list entry by entry, bounded to SIP_MAX_CONTACTS. One entry that fails undoes
// the whole list, so the event does not carry a shortened list that looks complete.
bool CKuvSipEventRecords::StorageContactHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pContacts, &dst->pContacts,
        [](const _SSipContactList& from, _SSipContactList* to) {
            to->nTotal = from.nTotal;
            to->nCount = Bounded(from.nCount, SIP_MAX_CONTACTS);
            for (int i = 0; i < to->nCount; ++i) {
                if (!CopyContactEntry(from.apContact[i], &to->apContact[i])) return false;
            }
            return true;
        },
        [dst](_SSipContactList*&) { DeleteContactHeader(dst); });
}

// Concerns the Content-Type in the header set. The body record has a content type text of its own,
// which StorageContent copies separately.
bool CKuvSipEventRecords::StorageContentTypeHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pContentType, &dst->pContentType,
        [](const _SSipContentType& from, _SSipContentType* to) {
            to->nTotalParams = from.nTotalParams;
            return DupText(from.pszMediaType, &to->pszMediaType) &&
                   CopyParams(from.nParams, from.apParam, &to->nParams, to->apParam);
        },
        [dst](_SSipContentType*&) { DeleteContentTypeHeader(dst); });
}

// Stores the event package and its parameters. The parameter count is bounded by CopyParams, while
// nTotalParams keeps the number reported by the source.
bool CKuvSipEventRecords::StorageEventHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pEvent, &dst->pEvent,
        [](const _SSipEvent& from, _SSipEvent* to) {
            to->nTotalParams = from.nTotalParams;
            return DupText(from.pszPackage, &to->pszPackage) &&
                   CopyParams(from.nParams, from.apParam, &to->nParams, to->apParam);
        },
        [dst](_SSipEvent*&) { DeleteEventHeader(dst); });
}

// Needs no cleanup on failure: CopyValue makes a single allocation and leaves the field null if
// that fails.
bool CKuvSipEventRecords::StorageExpiresHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyValue(src.pExpires, &dst->pExpires);
}

bool CKuvSipEventRecords::StorageFromHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    if (CopyAddress(src.pFrom, &dst->pFrom)) return true;
    DeleteFromHeader(dst);
    return false;
}

// The method is an optional value behind a pointer and so gets a copy of its own; null means that
// the source named none. The headers carried in the URI are kept apart from the parameters of the
// header itself.
bool CKuvSipEventRecords::StorageReferToHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pReferTo, &dst->pReferTo,
        [](const _SSipReferTo& from, _SSipReferTo* to) {
            to->nTotalParams = from.nTotalParams;
            return DupText(from.pszDisplayName, &to->pszDisplayName) &&
                   DupText(from.pszUri, &to->pszUri) && CopyValue(from.peMethod, &to->peMethod) &&
                   CopyPairList(from.pUriHeaders, &to->pUriHeaders) &&
                   CopyParams(from.nParams, from.apParam, &to->nParams, to->apParam);
        },
        [dst](_SSipReferTo*&) { DeleteReferToHeader(dst); });
}

// The nested Call-ID is a separate allocation from the Call-ID of the message, so each has its own
// release path.
bool CKuvSipEventRecords::StorageReplacesHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pReplaces, &dst->pReplaces,
        [](const _SSipReplaces& from, _SSipReplaces* to) {
            to->nTotalParams = from.nTotalParams;
            return CopyCallId(from.pCallId, &to->pCallId) &&
                   DupText(from.pszToTag, &to->pszToTag) &&
                   DupText(from.pszFromTag, &to->pszFromTag) &&
                   CopyParams(from.nParams, from.apParam, &to->nParams, to->apParam);
        },
        [dst](_SSipReplaces*&) { DeleteReplacesHeader(dst); });
}

// Although the header holds a single text, it is a record of its own: a set without this header
// has a null pSipETag, while a present header without a tag has a record with a null pszTag.
bool CKuvSipEventRecords::StorageSipETagHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pSipETag, &dst->pSipETag,
        [](const _SSipETag& from, _SSipETag* to) { return DupText(from.pszTag, &to->pszTag); },
        [dst](_SSipETag*&) { DeleteSipETagHeader(dst); });
}

// Copies the state text and the parameters that follow it; a failure in either one removes the
// whole header again.
bool CKuvSipEventRecords::StorageSubscriptionStateHeader(const _SSipHeaderSet& src,
                                                         _SSipHeaderSet* dst) {
    return CopyHeader(
        src.pSubscriptionState, &dst->pSubscriptionState,
        [](const _SSipSubscriptionState& from, _SSipSubscriptionState* to) {
            to->nTotalParams = from.nTotalParams;
            return DupText(from.pszState, &to->pszState) &&
                   CopyParams(from.nParams, from.apParam, &to->nParams, to->apParam);
        },
        [dst](_SSipSubscriptionState*&) { DeleteSubscriptionStateHeader(dst); });
}

bool CKuvSipEventRecords::StorageToHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    if (CopyAddress(src.pTo, &dst->pTo)) return true;
    DeleteToHeader(dst);
    return false;
}

// Carries the headers that are kept as name and value pairs. As with the other lists, the stored
// count is bounded and nTotal shows what the source reported.
bool CKuvSipEventRecords::StoragePlainHeaderList(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    if (CopyPairList(src.pPlainHeaders, &dst->pPlainHeaders)) return true;
    DeletePlainHeaderList(dst);
    return false;
}

// Starts by overwriting dst with an empty set without freeing anything, so dst must not own
// headers when this is called.
bool CKuvSipEventRecords::StorageHeaderSet(const _SSipHeaderSet& src, _SSipHeaderSet* dst) {
    *dst = _SSipHeaderSet{};
    // Stops at the first header that fails. That header's function has already cleared its own
    // field, the earlier ones are complete and the later ones are still null.
    bool ok = StorageCallIdHeader(src, dst) && StorageChallengeListHeader(src, dst) &&
              StorageContactHeader(src, dst) && StorageContentTypeHeader(src, dst) &&
              StorageEventHeader(src, dst) && StorageExpiresHeader(src, dst) &&
              StorageFromHeader(src, dst) && StorageReferToHeader(src, dst) &&
              StorageReplacesHeader(src, dst) && StorageSipETagHeader(src, dst) &&
              StorageSubscriptionStateHeader(src, dst) && StorageToHeader(src, dst) &&
              StoragePlainHeaderList(src, dst);
    // If the contacts fail, for example, this frees the Call-ID and the challenges and passes over
    // the null fields, so a failed set comes back empty.
    if (!ok) DeleteHeaderSet(dst);
    return ok;
}

// Like StorageHeaderSet, it clears dst without freeing, so dst must not own a body or a content
// type yet. The type is copied first and is kept even when there is no body.
bool CKuvSipEventRecords::StorageContent(const _SSipContent& src, _SSipContent* dst) {
    *dst = _SSipContent{};
    if (!DupText(src.pszContentType, &dst->pszContentType)) return false;
    // A length without a buffer carries no body.
    if (src.ulLength == 0 || src.pBody == nullptr) return true;
    // One byte more than the body, for a closing zero that ulLength does not count: a body of 5
    // bytes takes 6 and still reports 5.
    char* body = new (std::nothrow) char[src.ulLength + 1];
    if (body == nullptr) {
        // Releases the content type copied above, so that a failure leaves the content record
        // empty.
        DeleteContent(dst);
        return false;
    }
    // Copies by length and not as a text, so zero bytes inside the body survive; readers of such a
    // body must go by ulLength.
    std::memcpy(body, src.pBody, src.ulLength);
    body[src.ulLength] = '\0';
    dst->pBody = body;
    dst->ulLength = src.ulLength;
    return true;
}

// Takes an event whose record pointers are null and fills in a copy of a request; data must not be
// null. On false the event may hold a partial record, and the caller passes it to ReleaseEvent.
bool CKuvSipEventRecords::StorageMessage(unsigned int code, const _SSipRequestData* data,
                                         _SSipCallbackControl* event) {
    event->uCode = code;
    event->eKind = SIPCB_KIND_REQUEST;
    _SSipRequestData* copy = NewZeroed<_SSipRequestData>();
    if (copy == nullptr) return false;
    // Attached before the headers and the body are copied, so that ReleaseEvent finds the record
    // whichever of the later steps fails.
    event->pRequest = copy;
    copy->hSip = data->hSip;
    copy->hSession = data->hSession;
    copy->eMethod = data->eMethod;
    CopyTextField(data->szRequestUri, copy->szRequestUri);
    copy->ulCSeq = data->ulCSeq;
    // If the body fails after the headers succeeded, the headers stay on the record; they are
    // freed together with the event.
    return StorageHeaderSet(data->sHeaderSet, &copy->sHeaderSet) &&
           StorageContent(data->sBody, &copy->sBody);
}

// Works like the request form, with the same rules for data and for a false result.
bool CKuvSipEventRecords::StorageMessage(unsigned int code, const _SSipResponseData* data,
                                         _SSipCallbackControl* event) {
    event->uCode = code;
    event->eKind = SIPCB_KIND_RESPONSE;
    _SSipResponseData* copy = NewZeroed<_SSipResponseData>();
    if (copy == nullptr) return false;
    event->pResponse = copy;
    copy->hSip = data->hSip;
    copy->hSession = data->hSession;
    // The dispatcher reads this kind to tell the answer to a subscription's NOTIFY from one that
    // belongs to a call, so it must be carried over.
    copy->eSessionKind = data->eSessionKind;
    copy->uStatusCode = data->uStatusCode;
    CopyTextField(data->szReason, copy->szReason);
    copy->eMethod = data->eMethod;
    return StorageHeaderSet(data->sHeaderSet, &copy->sHeaderSet) &&
           StorageContent(data->sBody, &copy->sBody);
}

// Copies the whole record by value. Null data counts as success and leaves pAnnounce null, so a
// reader has to check the pointer as well as eKind, as SessionKind in the dispatcher does.
bool CKuvSipEventRecords::StorageMessage(unsigned int code, const _SSipAnnounceData* data,
                                         _SSipCallbackControl* event) {
    event->uCode = code;
    event->eKind = SIPCB_KIND_ANNOUNCE;
    return CopyValue(data, &event->pAnnounce);
}

// Also a copy by value; a false result leaves pConnect null and the event itself still to be
// released by the caller.
bool CKuvSipEventRecords::StorageMessage(unsigned int code, const _SSipConnectData* data,
                                         _SSipCallbackControl* event) {
    event->uCode = code;
    event->eKind = SIPCB_KIND_CONNECT;
    return CopyValue(data, &event->pConnect);
}

// The session kind comes along in the copied record, and the dispatcher needs it to choose between
// call, registration and message.
bool CKuvSipEventRecords::StorageMessage(unsigned int code, const _SSipDisconnectData* data,
                                         _SSipCallbackControl* event) {
    event->uCode = code;
    event->eKind = SIPCB_KIND_DISCONNECT;
    return CopyValue(data, &event->pDisconnect);
}

// Returns a pointer into the event's own record, valid until ReleaseEvent. Announce, connect and
// disconnect events have no header set and give null, as does an event whose record is missing, so
// callers must test the result.
_SSipHeaderSet* CKuvSipEventRecords::GetHeaderSetStoreArea(_SSipCallbackControl* event) {
    if (event == nullptr) return nullptr;
    if (event->eKind == SIPCB_KIND_REQUEST && event->pRequest != nullptr) {
        return &event->pRequest->sHeaderSet;
    }
    if (event->eKind == SIPCB_KIND_RESPONSE && event->pResponse != nullptr) {
        return &event->pResponse->sHeaderSet;
    }
    return nullptr;
}

// Same rules as for the header set. A non-null result does not mean that there is a body: pBody is
// null and ulLength 0 when none was stored.
_SSipContent* CKuvSipEventRecords::GetContentStoreArea(_SSipCallbackControl* event) {
    if (event == nullptr) return nullptr;
    if (event->eKind == SIPCB_KIND_REQUEST && event->pRequest != nullptr) {
        return &event->pRequest->sBody;
    }
    if (event->eKind == SIPCB_KIND_RESPONSE && event->pResponse != nullptr) {
        return &event->pResponse->sBody;
    }
    return nullptr;
}

void CKuvSipEventRecords::DeleteCallIdHeader(_SSipHeaderSet* set) {
    FreeCallId(set->pCallId);
}

void CKuvSipEventRecords::DeleteChallengeListHeader(_SSipHeaderSet* set) {
    // A reference to the set's own pointer, so setting it to null at the end clears the field in
    // the set and a second call returns at once. The other Delete functions with such a reference
    // rely on the same thing.
    _SSipChallengeList*& list = set->pChallenges;
    if (list == nullptr) return;
    int count = Bounded(list->nCount, SIP_MAX_CHALLENGES);
    for (int i = 0; i < count; ++i) FreeChallenge(list->apChallenge[i]);
    delete list;
    list = nullptr;
}

// Frees each contact through FreeContactEntry before the list that holds the pointers. Null slots
// left by a failed copy are skipped there.
void CKuvSipEventRecords::DeleteContactHeader(_SSipHeaderSet* set) {
    _SSipContactList*& list = set->pContacts;
    if (list == nullptr) return;
    int count = Bounded(list->nCount, SIP_MAX_CONTACTS);
    for (int i = 0; i < count; ++i) FreeContactEntry(list->apContact[i]);
    delete list;
    list = nullptr;
}

// Also runs on a header that CopyHeader could not complete, so the text may be null and the
// parameters partly filled; the helpers accept both.
void CKuvSipEventRecords::DeleteContentTypeHeader(_SSipHeaderSet* set) {
    _SSipContentType*& header = set->pContentType;
    if (header == nullptr) return;
    FreeText(header->pszMediaType);
    FreeParams(&header->nParams, header->apParam);
    delete header;
    header = nullptr;
}

void CKuvSipEventRecords::DeleteEventHeader(_SSipHeaderSet* set) {
    _SSipEvent*& header = set->pEvent;
    if (header == nullptr) return;
    FreeText(header->pszPackage);
    FreeParams(&header->nParams, header->apParam);
    delete header;
    header = nullptr;
}

void CKuvSipEventRecords::DeleteExpiresHeader(_SSipHeaderSet* set) {
    FreeValue(set->pExpires);
}

void CKuvSipEventRecords::DeleteFromHeader(_SSipHeaderSet* set) {
    FreeAddress(set->pFrom);
}

// Frees the pieces that StorageReferToHeader copies one by one, the optional method included, and
// the record itself last.
void CKuvSipEventRecords::DeleteReferToHeader(_SSipHeaderSet* set) {
    _SSipReferTo*& header = set->pReferTo;
    if (header == nullptr) return;
    FreeText(header->pszDisplayName);
    FreeText(header->pszUri);
    FreeValue(header->peMethod);
    FreePairList(header->pUriHeaders);
    FreeParams(&header->nParams, header->apParam);
    delete header;
    header = nullptr;
}

void CKuvSipEventRecords::DeleteReplacesHeader(_SSipHeaderSet* set) {
    _SSipReplaces*& header = set->pReplaces;
    if (header == nullptr) return;
    // This is the id inside the Replaces header, not the Call-ID of the set, which
    // DeleteCallIdHeader frees.
    FreeCallId(header->pCallId);
    FreeText(header->pszToTag);
    FreeText(header->pszFromTag);
    FreeParams(&header->nParams, header->apParam);
    delete header;
    header = nullptr;
}

void CKuvSipEventRecords::DeleteSipETagHeader(_SSipHeaderSet* set) {
    _SSipETag*& header = set->pSipETag;
    if (header == nullptr) return;
    FreeText(header->pszTag);
    delete header;
    header = nullptr;
}

void CKuvSipEventRecords::DeleteSubscriptionStateHeader(_SSipHeaderSet* set) {
    _SSipSubscriptionState*& header = set->pSubscriptionState;
    if (header == nullptr) return;
    FreeText(header->pszState);
    FreeParams(&header->nParams, header->apParam);
    delete header;
    header = nullptr;
}

void CKuvSipEventRecords::DeleteToHeader(_SSipHeaderSet* set) {
    FreeAddress(set->pTo);
}

void CKuvSipEventRecords::DeletePlainHeaderList(_SSipHeaderSet* set) {
    FreePairList(set->pPlainHeaders);
}

// Frees the headers but not the set itself, because the set is embedded in a request or response
// record. Afterwards the header pointers are null, so a repeated call does nothing. A new header
// type needs its Delete call here, or it leaks with each released event.
void CKuvSipEventRecords::DeleteHeaderSet(_SSipHeaderSet* set) {
    if (set == nullptr) return;
    DeleteCallIdHeader(set);
    DeleteChallengeListHeader(set);
    DeleteContactHeader(set);
    DeleteContentTypeHeader(set);
    DeleteEventHeader(set);
    DeleteExpiresHeader(set);
    DeleteFromHeader(set);
    DeleteReferToHeader(set);
    DeleteReplacesHeader(set);
    DeleteSipETagHeader(set);
    DeleteSubscriptionStateHeader(set);
    DeleteToHeader(set);
    DeletePlainHeaderList(set);
}

// The content record is embedded like the header set, so its buffers are freed and the record
// stays. Length and pointer are reset together, so that a later reader does not see a length
// without a buffer.
void CKuvSipEventRecords::DeleteContent(_SSipContent* content) {
    if (content == nullptr) return;
    FreeText(content->pszContentType);
    delete[] content->pBody;
    content->pBody = nullptr;
    content->ulLength = 0;
}

// Ends the life of an event, complete or partial. The event must have been allocated with new,
// since it is deleted too, and pointers into it, such as those from GetHeaderSetStoreArea, are
// invalid afterwards. Null is accepted.
void CKuvSipEventRecords::ReleaseEvent(_SSipCallbackControl* event) {
    if (event == nullptr) return;
    // Tests the pointers instead of eKind, so whatever is attached is released. The header set and
    // the body go first, because deleting the request does not free the buffers they point to.
    if (event->pRequest != nullptr) {
        DeleteHeaderSet(&event->pRequest->sHeaderSet);
        DeleteContent(&event->pRequest->sBody);
        delete event->pRequest;
    }
    if (event->pResponse != nullptr) {
        DeleteHeaderSet(&event->pResponse->sHeaderSet);
        DeleteContent(&event->pResponse->sBody);
        delete event->pResponse;
    }
    // These three records were copied by value and need no release of their own parts; deleting a
    // null pointer has no effect.
    delete event->pAnnounce;
    delete event->pConnect;
    delete event->pDisconnect;
    delete event;
}
