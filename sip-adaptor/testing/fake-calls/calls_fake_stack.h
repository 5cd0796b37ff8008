// The recording stand-in for the SIP stack and the media engine of the tests of calls and text
// messages: the shared recorder of testing/stack-recorder (handles, status, request URI, next
// hop, body, the headers of offers, transfers and NOTIFYs, the media engine's arguments), with
// live dialogs for Replaces and a chosen local RTP port. SDP texts, Replaces values and sipfrag
// bodies are produced and parsed by the stack's own codecs, so that tests speak real SDP.
#pragma once

#include <string>

#include "stack_recorder.h"

namespace calls_fake {

using stack_recorder::Record;

using stack_recorder::Calls;
using stack_recorder::ClearRecords;
using stack_recorder::Records;
using stack_recorder::RecordsOf;
using stack_recorder::SetResult;
using stack_recorder::WaitForCount;

using stack_recorder::Callbacks;

// Forgets every record, result, dialog and option; handles start again at 0x1001.
void Reset();
// A live dialog that SipFindReplaces reports for a matching Replaces header.
void AddDialog(unsigned long hSip, unsigned long hSession, const std::string& callId,
               const std::string& toTag, const std::string& fromTag);
// The port NskEngGetLocalAddress reports.
void SetLocalRtpPort(unsigned short port);

}  // namespace calls_fake
