// Records from received messages: what the stack hands to a callback, bounded by the record
// array sizes and by the body limit.
#pragma once

#include "arena.h"
#include "siplib/headers.h"
#include "siplib/records.h"
#include "sofia.h"
#include "text_copy.h"

namespace siplib {

constexpr unsigned long kMaxBodyBytes = 64 * 1024;

int methodBit(sip_method_t method);

void fillHeaderSet(Arena& arena, const sip_t* sip, _SSipHeaderSet* set);
void fillBody(Arena& arena, const sip_t* sip, _SSipContent* body);

}  // namespace siplib
