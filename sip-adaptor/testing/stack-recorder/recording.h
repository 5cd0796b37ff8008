// What the stand-ins' stack functions record with: building a record from the arguments,
// noting it (and answering with the chosen result) and the state the stack keeps between calls.
#pragma once

#include <string>

#include "siplib/siplib.h"
#include "stack_recorder.h"

namespace stack_recorder {

// Records and answers with the result chosen for record.function; blocks there while held.
int Note(Record record);
Record Make(const char* function, unsigned long hSip = 0, unsigned long hSession = 0);

std::string Text(const char* s);
void AddHost(Record& r, const _SSipHost* host);
void AddBody(Record& r, const _SSipContent* body);
// Expires, the first Contact, credentials, Replaces, Refer-To, Referred-By, Event,
// Subscription-State; the plain headers are appended to text as " +Name:value".
void AddHeaders(Record& r, const _SSipHeaderSet* headers);

// A request: text is the request URI.
int Request(const char* function, unsigned long hSip, unsigned long hSession, const _SSipHost* host,
            const char* uri, const _SSipHeaderSet* headers, const _SSipContent* body);
// A response: status, and text is the reason.
int Respond(const char* function, unsigned long hSip, unsigned long hSession, unsigned int status,
            const char* reason, const _SSipHeaderSet* headers, const _SSipContent* body);

// The stack after SipInitialize and SipCleanup.
void Attach(const _SSipCallbackTable* callbacks, void* context);
void Detach();
// Call handles 0x1001, 0x1002, ...; media channels 1, 2, ...
unsigned long NextHandle();
int NextChannel();
// The engine's frame length option, 20 ms until set.
int FrameLength();
void SetFrameLength(int milliseconds);

}  // namespace stack_recorder
