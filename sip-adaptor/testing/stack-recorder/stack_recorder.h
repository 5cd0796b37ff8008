// The recorder under the adaptor's stand-ins for the SIP stack and the media engine: every
// function of platform/siplib and platform/media they define is recorded here with what a test
// looks at, and answers with a result the test chooses (0 by default). Tests inject the stack's
// callbacks from any thread through the callback table that SipInitialize was given, and may hold
// one stack function until they let it go, so that the dispatch thread is caught inside a handler.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "siplib/siplib.h"

namespace stack_recorder {

struct Record {
    std::string function;
    unsigned long hSip = 0;
    unsigned long hSession = 0;
    unsigned int status = 0;  // responses; session kind of SipCreateCall; option number
    std::string text;         // request URI, reason or host
    std::string host;         // "ip:port" of the next hop; empty: none given
    std::string body;
    std::string contentType;
    long expires = -1;         // the Expires header, -1 without one
    std::string contact;       // first Contact URI
    bool credentials = false;  // a credentials list was given
    std::string replaces;      // "callid[@host];to-tag=..;from-tag=.."
    std::string referTo;       // URI of Refer-To, with "?Name=value" URI headers
    std::string referredBy;    // URI of Referred-By
    std::string event;         // Event package
    std::string subscription;  // Subscription-State
    std::string from;          // From URI of SipCreateCall
    std::string to;            // To URI of SipCreateCall
    int payload = -1;          // NskEngStart payload, RidIzaVutDtmfMode payload type
    int mode = 0;              // RidIzaVutDtmfMode mode; option value of RidIzaVutOption
    unsigned short port = 0;   // NskEngStart remote port
    std::string address;       // NskEngStart remote address, NskEngPrepare local address
    char digit = 0;            // NskEngPutDtmf
};

// Forgets every record, chosen result, hold and frame length; handles start again at 0x1001.
void Reset();
// Forgets the records only.
void ClearRecords();
std::vector<Record> Records();
std::vector<Record> RecordsOf(const std::string& function);
// The names of the recorded functions, in order, without those in `ignore`.
std::vector<std::string> Calls(const std::vector<std::string>& ignore);
// Waits until function was called count times; false when the time ran out.
bool WaitForCount(const std::string& function, std::size_t count, std::chrono::milliseconds limit);

// The result of every later call of function.
void SetResult(const std::string& function, int result);

// The next call of function blocks (after it was recorded) until ReleaseHeld().
void HoldNext(const std::string& function);
bool WaitUntilHeld(std::chrono::milliseconds limit);
void ReleaseHeld();

// What SipInitialize was given; null before.
const _SSipCallbackTable* Callbacks();
void* Context();
bool Initialized();

}  // namespace stack_recorder
