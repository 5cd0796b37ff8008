// CallCancel and CallEnd in every state a call reaches: (state, operation) -> (stack calls,
// notification, result, next state).
#include <gtest/gtest.h>

#include "calls_states.h"

namespace {

using calls_testing::CallStates;
using calls_testing::Note;

// One transition: setup brings a call to state, one of the two operations runs, and the other
// fields say what must be seen afterwards. A new call state needs its row here and a setup
// function in CallStates.
struct EndCase {
    const char* name;
    // A pointer to a member function, called on the running fixture. It returns the call it
    // prepared, which has to be in state already.
    CKuvCall_Der* (CallStates::*setup)();
    int state;    // the state the setup reaches
    bool cancel;  // CallCancel, else CallEnd
    // Compared as a whole and in order, so an additional stack call fails the row just as a
    // missing one does.
    std::vector<std::string> stackCalls;
    // In the rows with 0 the operation is refused: no stack call, no notification and the state
    // unchanged.
    int result;
    // Rows that reach CALL_IDLE post their result at once, as nothing is left to wait for. Rows
    // that send SipCancelCall or SipHangupCall post none yet, because the call is still open. The
    // 5 belongs to a second cancel, which gives up waiting and deletes the call.
    int notification;  // the CallEnd result posted, 0 for none
    // Hanging up a connected or held call leads to CALL_ENDING. During a transfer, as in
    // CALL_REFERRING or CALL_TRANSFER_DIALLING, the state is kept although the hang-up was sent.
    int next;
};

// Left out of the comparison, since the table is about how a call is ended. A recorded call that
// is not named here counts, and a row must list it.
const std::vector<std::string> kIgnored = {"NskEngGetOption", "RidIzaVutOption", "SipFindReplaces",
                                           "NskEngGetLocalAddress"};

using V = std::vector<std::string>;
const V kNone{};
const V kDelete{"SipDeleteCall"};
// CancelProceeding expects this one, whereas CancelCalling expects SipDeleteCall: SIP allows a
// CANCEL only after a provisional response has arrived.
const V kCancel{"SipCancelCall"};
const V kBye{"SipHangupCall"};

// clang-format off
const EndCase kCases[] = {
    // CallCancel: only an INVITE not yet answered can be cancelled.
    {"CancelIdle", &CallStates::Idle, CALL_IDLE, true, kNone, 1, 1, CALL_IDLE},
    {"CancelCalling", &CallStates::Calling, CALL_CALLING, true, kDelete, 1, 1, CALL_IDLE},
    {"CancelProceeding", &CallStates::Proceeding, CALL_PROCEEDING, true, kCancel, 1, 0, CALL_CANCELLING},
    {"CancelCancelling", &CallStates::Cancelling, CALL_CANCELLING, true, kDelete, 1, 5, CALL_IDLE},
    {"CancelRinging", &CallStates::Ringing, CALL_RINGING, true, kNone, 0, 0, CALL_RINGING},
    {"CancelConnected", &CallStates::Connected, CALL_CONNECTED, true, kNone, 0, 0, CALL_CONNECTED},
    {"CancelHeld", &CallStates::Held, CALL_HELD, true, kNone, 0, 0, CALL_HELD},
    {"CancelEnding", &CallStates::Ending, CALL_ENDING, true, kNone, 0, 0, CALL_ENDING},
    {"CancelRedirected", &CallStates::Redirected, CALL_REDIRECTED, true, kNone, 0, 0, CALL_REDIRECTED},
    {"CancelRejected", &CallStates::Rejected, CALL_REJECTED, true, kNone, 0, 0, CALL_REJECTED},
    {"CancelReferring", &CallStates::Referring, CALL_REFERRING, true, kNone, 0, 0, CALL_REFERRING},
    // CallEnd.
    {"EndIdle", &CallStates::Idle, CALL_IDLE, false, kNone, 1, 1, CALL_IDLE},
    {"EndCalling", &CallStates::Calling, CALL_CALLING, false, kDelete, 1, 1, CALL_IDLE},
    {"EndProceeding", &CallStates::Proceeding, CALL_PROCEEDING, false, kCancel, 1, 0, CALL_ENDING},
    {"EndRinging", &CallStates::Ringing, CALL_RINGING, false, kDelete, 1, 1, CALL_IDLE},
    {"EndAnswering", &CallStates::Answering, CALL_ANSWERING, false, kDelete, 1, 1, CALL_IDLE},
    {"EndConnected", &CallStates::Connected, CALL_CONNECTED, false, kBye, 1, 0, CALL_ENDING},
    {"EndConnectedIn", &CallStates::ConnectedIn, CALL_CONNECTED, false, kBye, 1, 0, CALL_ENDING},
    {"EndEnding", &CallStates::Ending, CALL_ENDING, false, kDelete, 1, 1, CALL_IDLE},
    {"EndHolding", &CallStates::Holding, CALL_HOLDING, false, kBye, 1, 0, CALL_ENDING},
    {"EndPeerHolding", &CallStates::PeerHolding, CALL_PEER_HOLDING, false, kBye, 1, 0, CALL_ENDING},
    {"EndHeld", &CallStates::Held, CALL_HELD, false, kBye, 1, 0, CALL_ENDING},
    {"EndHeldByPeer", &CallStates::HeldByPeer, CALL_HELD_BY_PEER, false, kBye, 1, 0, CALL_ENDING},
    {"EndReferring", &CallStates::Referring, CALL_REFERRING, false, kBye, 1, 0, CALL_REFERRING},
    {"EndTransferring", &CallStates::Transferring, CALL_TRANSFERRING, false, kBye, 1, 0, CALL_TRANSFERRING},
    {"EndAwaitingReplacement", &CallStates::AwaitingReplacement, CALL_AWAITING_REPLACEMENT, false, kBye, 1, 0, CALL_AWAITING_REPLACEMENT},
    {"EndTransferHolding", &CallStates::TransferHolding, CALL_TRANSFER_HOLDING, false, kDelete, 1, 1, CALL_IDLE},
    {"EndRedirected", &CallStates::Redirected, CALL_REDIRECTED, false, kDelete, 1, 1, CALL_IDLE},
    {"EndCancelling", &CallStates::Cancelling, CALL_CANCELLING, false, kDelete, 1, 1, CALL_IDLE},
    {"EndTransferHoldFailed", &CallStates::TransferHoldFailed, CALL_TRANSFER_HOLD_FAILED, false, kDelete, 1, 1, CALL_IDLE},
    {"EndTransferDialling", &CallStates::TransferDialling, CALL_TRANSFER_DIALLING, false, kBye, 1, 0, CALL_TRANSFER_DIALLING},
    {"EndTransferError", &CallStates::TransferError, CALL_TRANSFER_ERROR, false, kDelete, 1, 1, CALL_IDLE},
    {"EndReplaced", &CallStates::Replaced, CALL_REPLACED, false, kDelete, 1, 1, CALL_IDLE},
    {"EndTransferRefused", &CallStates::TransferRefused, CALL_TRANSFER_REFUSED, false, kDelete, 1, 1, CALL_IDLE},
    {"EndReplacesRefused", &CallStates::ReplacesRefused, CALL_REPLACES_REFUSED, false, kDelete, 1, 1, CALL_IDLE},
    {"EndRejected", &CallStates::Rejected, CALL_REJECTED, false, kDelete, 1, 1, CALL_IDLE},
};
// clang-format on

class CallsEndTable : public CallStates, public testing::WithParamInterface<EndCase> {};

TEST_P(CallsEndTable, StackCallsNotificationAndNextState) {
    const EndCase& c = GetParam();
    CKuvCall_Der* call = (this->*c.setup)();
    ASSERT_NE(call, nullptr);
    // Checked before the operation, so that a setup which stops in another state is reported as
    // such and not as a wrong transition.
    ASSERT_EQ(call->GetState(), c.state);
    // The notes and stack records left by the setup are thrown away right before the operation;
    // otherwise its own calls, such as placing the INVITE, would be counted in the row.
    window_.Take();
    calls_fake::ClearRecords();

    int result = c.cancel ? call->CallCancel() : call->CallEnd();
    // No stack event is delivered between the operation and this line, so the row shows its
    // immediate effect and not what a later answer of the peer brings.
    std::vector<Note> notes = window_.Take();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls_fake::Calls(kIgnored), c.stackCalls);
    EXPECT_EQ(call->GetState(), c.next);
    std::vector<Note> ends;
    for (const Note& note : notes) {
        // Only notifications of a call's end are counted; an operation may post others without
        // failing the row.
        if (note.code == KUV_CALLENDNOTIFY) ends.push_back(note);
    }
    if (c.notification == 0) {
        EXPECT_TRUE(ends.empty());
    } else {
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].result, c.notification);
        // The cast gives the address of the CKuvCall part, which is what the notification carries
        // and need not equal the address of the derived object.
        EXPECT_EQ(ends[0].control, static_cast<CKuvCall*>(call));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryState, CallsEndTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
