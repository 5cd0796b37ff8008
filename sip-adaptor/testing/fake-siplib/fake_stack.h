// The adaptor's recording stand-in for the SIP stack and the media engine: the shared recorder
// of testing/stack-recorder, with REGISTER recorded as "uri via host:port" and codecs that find
// no SDP. Tests inject the stack's callbacks through the table SipInitialize was given and may
// hold one stack function, so that the dispatch thread is caught inside a handler.
#pragma once

#include "stack_recorder.h"

namespace fake_stack {

using stack_recorder::Record;

using stack_recorder::Records;
using stack_recorder::RecordsOf;
using stack_recorder::Reset;
using stack_recorder::SetResult;
using stack_recorder::WaitForCount;

using stack_recorder::HoldNext;
using stack_recorder::ReleaseHeld;
using stack_recorder::WaitUntilHeld;

using stack_recorder::Callbacks;
using stack_recorder::Context;
using stack_recorder::Initialized;

}  // namespace fake_stack
