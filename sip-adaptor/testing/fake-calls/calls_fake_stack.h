// A recording stand-in for the SIP stack and the media engine, for the tests of calls and
// text messages: every function is recorded with what a call test looks at (handles, status,
// request URI, next hop, body, the headers of offers, transfers and NOTIFYs, the media
// engine's arguments) and answers with a result the test chooses (0 by default). SDP texts,
// Replaces values and sipfrag bodies are produced and parsed by the stack's own codecs, so
// that tests speak real SDP.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "siplib/siplib.h"

namespace calls_fake {

struct Record {
    std::string function;
    unsigned long hSip = 0;
    unsigned long hSession = 0;
    unsigned int status = 0;  // responses; session kind of SipCreateCall; option number
    std::string text;         // request URI or reason
    std::string host;         // "ip:port" of the next hop; empty: none given
    std::string body;
    std::string contentType;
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

// Forgets every record, result, dialog and option; handles start again at 0x1001.
void Reset();
// Forgets the records only.
void ClearRecords();
std::vector<Record> Records();
std::vector<Record> RecordsOf(const std::string& function);
// The names of the recorded functions, in order, without those in `ignore`.
std::vector<std::string> Calls(const std::vector<std::string>& ignore);
bool WaitForCount(const std::string& function, std::size_t count, std::chrono::milliseconds limit);
void SetResult(const std::string& function, int result);
// A live dialog that SipFindReplaces reports for a matching Replaces header.
void AddDialog(unsigned long hSip, unsigned long hSession, const std::string& callId,
               const std::string& toTag, const std::string& fromTag);
// The port NskEngGetLocalAddress reports.
void SetLocalRtpPort(unsigned short port);

const _SSipCallbackTable* Callbacks();

}  // namespace calls_fake
