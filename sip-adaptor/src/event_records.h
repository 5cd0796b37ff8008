// Deep copies of the stack's callback records, owned by a queued event, and their release.
//
// A record that the stack hands to a callback lives only during that call; the event that
// carries it to the dispatch thread owns a copy built in the stack's own record types, so a
// handler reads it as it would read the original. Every copy is bounded by the array sizes
// of the records: a count above the size of its array is taken as that size. A copy that
// cannot be completed (no memory) is released again and reported as false, so that no event
// is queued half built.
#pragma once

#include "siplib/siplib.h"

class CKuvSipEventRecords {
public:
    // Sets the event's code and kind and builds its copy of the record.
    static bool StorageMessage(unsigned int code, const _SSipRequestData* data,
                               _SSipCallbackControl* event);
    static bool StorageMessage(unsigned int code, const _SSipResponseData* data,
                               _SSipCallbackControl* event);
    static bool StorageMessage(unsigned int code, const _SSipAnnounceData* data,
                               _SSipCallbackControl* event);
    static bool StorageMessage(unsigned int code, const _SSipConnectData* data,
                               _SSipCallbackControl* event);
    static bool StorageMessage(unsigned int code, const _SSipDisconnectData* data,
                               _SSipCallbackControl* event);

    // Copies the thirteen carried headers of src into dst, which is cleared first; the other
    // members of dst (credentials, Session-Expires, Min-SE, Referred-By) stay empty.
    static bool StorageHeaderSet(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageCallIdHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageChallengeListHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageContactHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageContentTypeHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageEventHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageExpiresHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageFromHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageReferToHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageReplacesHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageSipETagHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageSubscriptionStateHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StorageToHeader(const _SSipHeaderSet& src, _SSipHeaderSet* dst);
    static bool StoragePlainHeaderList(const _SSipHeaderSet& src, _SSipHeaderSet* dst);

    // A body: the content type duplicated, and for a length above 0 a buffer of length + 1
    // bytes whose last byte is 0.
    static bool StorageContent(const _SSipContent& src, _SSipContent* dst);

    // The header set and the body of an event's request or response copy; null otherwise.
    static _SSipHeaderSet* GetHeaderSetStoreArea(_SSipCallbackControl* event);
    static _SSipContent* GetContentStoreArea(_SSipCallbackControl* event);

    // Releases what the copies hold; each member that is present is freed and set to null.
    static void DeleteHeaderSet(_SSipHeaderSet* set);
    static void DeleteCallIdHeader(_SSipHeaderSet* set);
    static void DeleteChallengeListHeader(_SSipHeaderSet* set);
    static void DeleteContactHeader(_SSipHeaderSet* set);
    static void DeleteContentTypeHeader(_SSipHeaderSet* set);
    static void DeleteEventHeader(_SSipHeaderSet* set);
    static void DeleteExpiresHeader(_SSipHeaderSet* set);
    static void DeleteFromHeader(_SSipHeaderSet* set);
    static void DeleteReferToHeader(_SSipHeaderSet* set);
    static void DeleteReplacesHeader(_SSipHeaderSet* set);
    static void DeleteSipETagHeader(_SSipHeaderSet* set);
    static void DeleteSubscriptionStateHeader(_SSipHeaderSet* set);
    static void DeleteToHeader(_SSipHeaderSet* set);
    static void DeletePlainHeaderList(_SSipHeaderSet* set);
    static void DeleteContent(_SSipContent* content);

    // Frees an event with its copy, by kind. Null is ignored.
    static void ReleaseEvent(_SSipCallbackControl* event);
};
