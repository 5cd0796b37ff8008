// Digest answers (RFC 2617 as used by RFC 3261: MD5, qop "auth" or none) to the challenges a
// caller passes back as credentials.
#pragma once

#include "siplib/headers.h"
#include "sofia.h"

namespace siplib {

// Adds Authorization or Proxy-Authorization lines to a completed request, one per usable
// credentials entry. False when an entry holds unusable texts.
bool authorizeRequest(msg_t* msg, sip_t* sip, const _SSipCredentialsList* credentials);

}  // namespace siplib
