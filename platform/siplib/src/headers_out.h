// Header text for outgoing requests and responses, from a caller's header set. Every text is
// checked: nothing from a caller can add a header line or take over a header the stack owns.
#pragma once

#include <string>

#include "siplib/headers.h"

namespace siplib {

// Appends "Name: value\r\n" lines for the members of set (From, To and the credentials are
// the stack's own business and are left out). False when a text is unsafe.
bool appendHeaderLines(const _SSipHeaderSet* set, std::string* out);

// "Display" <uri> with the display name quoted; false when unsafe.
bool nameAddr(const char* display, const char* uri, std::string* out);

bool isSafeText(const char* s);
bool isSafeUri(const char* s);
bool isToken(const char* s);

// A value for a URI header (RFC 3261 hvalue): everything else %-escaped.
std::string escapeUriHeader(const char* s);

}  // namespace siplib
