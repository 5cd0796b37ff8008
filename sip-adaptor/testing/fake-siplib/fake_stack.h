// A recording stand-in for the SIP stack and the media engine: the same functions as
// platform/siplib and platform/media, which record every call and answer with a result the
// test chooses (0 by default). Tests inject the stack's callbacks from any thread through the
// callback table that SipInitialize was given, and may hold one stack function until they let
// it go, so that the dispatch thread is caught inside a handler.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "siplib/siplib.h"

namespace fake_stack {

struct Record {
    std::string function;
    unsigned long hSip = 0;
    unsigned long hSession = 0;
    unsigned int status = 0;   // responses
    std::string text;          // request URI, reason or host
    long expires = -1;         // REGISTER: the Expires header, -1 without one
    std::string contact;       // REGISTER: the first Contact URI
    bool credentials = false;  // a credentials list was given
};

// Forgets every record, every chosen result and the hold; handles start again at 1.
void Reset();
std::vector<Record> Records();
std::vector<Record> RecordsOf(const std::string& function);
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

}  // namespace fake_stack
