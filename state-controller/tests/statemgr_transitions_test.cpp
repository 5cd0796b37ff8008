// The transition tables of the line: from a state reached through the controller,
// one user action or one notification of the control, with the results the control
// gives, leads to the records the client's window receives (in order), the new state,
// the call the new state names and the action's result. Every case ends with the
// controller's destruction and checks that each control was deleted exactly once.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "state-controller/kuv_ui_notify.h"
#include "statemgr_paths.h"

namespace statemgr_test {
namespace {

using kuv_scripted::Op;

// The values up to SendIM call the controller and yield a bool; those that begin with Ev let the
// script send a notification and yield nothing, which a row marks with Outcome::Event. A new value
// needs its own case in the switch of the test below, otherwise its rows would run without a
// trigger.
enum class Act {
    Call,
    CallCancel,
    Answer,
    Reject,
    Hold,
    Unhold,
    Transfer,
    Disconnect,
    SendDTMF,
    UserActionCancel,
    MoveCallAfterState,
    ToWait,
    Exit,
    DeleteUser,
    Init,
    Isloggedin,
    SendIM,
    EvAnswer,
    EvCallEnd,
    EvHold,
    EvUnhold,
    EvTransfer,
    EvOffer,
    EvRegister,
    EvUnregister,
};

// Which call a notification names, or which call a state change names.
enum class Role {
    None,      // no call
    First,     // the first (held) call of the start state, or the call an action made
    Second,    // the second call, or the call an action made in a state with one call
    Stranger,  // a call the line does not hold
    Other,     // the call offered by the trigger, or the other call of an unhold of kind 1
};

// Event demands that no result was recorded at all, which is different from False, where the
// action was called and refused.
enum class Outcome { Event, True, False };

// The defaults describe the plain success: result 1, and for an unhold kind 2 with no other call.
// The helpers A, Ev and Unhold fill in what differs.
struct Trigger {
    Act act;
    Role role = Role::None;
    // In the rows 1 stands for success and 5 for failure; for the answer to a call made by the
    // line, 2 is rejected, 3 busy and 4 not found.
    int result = 1;
    int kind = 2;              // EvUnhold
    Role other = Role::None;   // EvUnhold
    UINT command = kCommandB;  // MoveCallAfterState
};

// Besides naming the state change, this is the upper bound of the codes the test compares, so the
// client codes below must not be greater.
constexpr int SC = KUVUI_CODE_STATE_CHANGED;
constexpr int RCV = KUVUI_CODE_RECEIVED;
constexpr int ANS = KUVUI_CODE_ANSWERD;
constexpr int DIS = KUVUI_CODE_DISCONNECTED;
constexpr int HLD = KUVUI_CODE_HOLDED;
constexpr int UNH = KUVUI_CODE_UNHOLDED;
constexpr int TRF = KUVUI_CODE_TRANSFERD;
constexpr int REG = KUVUI_CODE_REGISTERD;
constexpr int UNR = KUVUI_CODE_UNREGISTERD;

// Borrows a value that cannot be wanted as a real expectation, since a new state does not name a
// call the line does not hold. A row that names Stranger is therefore read as one that expects no
// state change.
constexpr Role kNoChange = Role::Stranger;  // "named" when no state change is posted

// Rows are filled in by position, so a new member belongs at the end and needs a default, or the
// existing rows shift. The last three members have defaults and may be left out.
struct Row {
    const char* name;
    Start start;
    Trigger trigger;
    // Results the script is told to give for single operations, set just before the trigger and
    // reset just after it. {Op::Call, 0} makes the control refuse the call; an empty list leaves
    // the usual results.
    std::vector<std::pair<Op, int>> results;
    // Client codes in the order of arrival. The control's own notifications are left out, so an
    // ignored event has an empty list here.
    std::vector<int> posted;
    int newState;
    Role named;
    Outcome outcome;
    // Lines the control's log must hold after the trigger: {1} {2} {o} {m} stand for
    // the first, second, other call and the last message made.
    std::vector<std::string> mustLog = {};
    // Lines it must not hold.
    std::vector<std::string> mustNotLog = {};
    // Left empty, the command is not checked. That is not the same as 0u, which demands that the
    // new state carries no command, as for a rejected or busy call in state 3.
    std::optional<UINT> afterCommand = std::nullopt;
};

// For actions, which act on whatever the line holds and so need no role.
Trigger A(Act act) {
    return Trigger{act};
}
// For notifications that name one call and carry one result; kind and other call keep their
// defaults.
Trigger Ev(Act act, Role role, int result) {
    return Trigger{act, role, result};
}
// Mind the order: kind comes before result here, while Trigger stores result before kind.
// Unhold(Role::First, 1, 5, Role::Other) is a failed unhold of kind 1 that brings another call
// along.
Trigger Unhold(Role role, int kind, int result, Role other = Role::None) {
    return Trigger{Act::EvUnhold, role, result, kind, other};
}

// clang-format off
const std::vector<Row>& Rows() {
    // Built once, on the first call. To read a row, take S8_ReplacedByOtherCall: in state 8 an
    // unhold of kind 1 with result 1 names another call, the client gets UNH and then SC, the new
    // state 5 names the other call, c{1} is deleted and c{o} is not.
    // S8_ReplaceFailedOtherCallReleased has the same trigger with result 5: the state stays 8 and
    // it is c{o} that goes.
    static const std::vector<Row> rows = {
        // ---- 13, not initialised
        {"S13_Init", Start::S13, A(Act::Init), {}, {SC}, 1, Role::None, Outcome::True,
         {"InitSipControl", "RegisterUser(alice,secret,sip:alice@127.0.0.1,Alice)"}},
        {"S13_InitRefusedByControl", Start::S13, A(Act::Init), {{Op::InitSipControl, 0}}, {}, 13,
         kNoChange, Outcome::False, {"InitSipControl"}, {"RegisterUser(alice,secret,sip:alice@127.0.0.1,Alice)"}},
        {"S13_InitRegisterFailsEndsControl", Start::S13, A(Act::Init), {{Op::RegisterUser, 0}}, {},
         13, kNoChange, Outcome::False, {"InitSipControl", "EndSipControl"}},
        {"S13_Exit", Start::S13, A(Act::Exit), {}, {}, 13, kNoChange, Outcome::True,
         {"EndSipControl"}},
        {"S13_SendIM", Start::S13, A(Act::SendIM), {}, {}, 13, kNoChange, Outcome::True, {},
         {"CreateKuvIM->m1"}},
        {"S13_Isloggedin", Start::S13, A(Act::Isloggedin), {}, {}, 13, kNoChange, Outcome::False},
        {"S13_ToWait", Start::S13, A(Act::ToWait), {}, {}, 13, kNoChange, Outcome::False},
        {"S13_Call", Start::S13, A(Act::Call), {}, {}, 13, kNoChange, Outcome::True, {},
         {"CreateKuvCall(0)->c1"}},
        {"S13_OfferReleased", Start::S13Ended, A(Act::EvOffer), {}, {}, 13, kNoChange, Outcome::Event,
         {"c{o}.deleted"}, {"c{o}.CallAnswer(3,3)"}},

        // ---- 1, initialising
        {"S1_Registered", Start::S1, Ev(Act::EvRegister, Role::None, 1), {}, {REG, SC}, 2,
         Role::None, Outcome::Event},
        {"S1_RegisterFailed", Start::S1, Ev(Act::EvRegister, Role::None, 5), {}, {REG}, 1,
         kNoChange, Outcome::Event},
        {"S1_Unregistered", Start::S1, Ev(Act::EvUnregister, Role::None, 1), {}, {UNR}, 1,
         kNoChange, Outcome::Event},
        {"S1_Exit", Start::S1, A(Act::Exit), {}, {SC}, 13, Role::None, Outcome::True,
         {"EndSipControl"}},
        {"S1_ToWait", Start::S1, A(Act::ToWait), {}, {SC}, 13, Role::None, Outcome::False,
         {"EndSipControl"}},
        {"S1_SendIM", Start::S1, A(Act::SendIM), {}, {}, 1, kNoChange, Outcome::True},
        {"S1_MoveCallAfterState", Start::S1, A(Act::MoveCallAfterState), {}, {}, 1, kNoChange,
         Outcome::True},
        {"S1_Isloggedin", Start::S1, A(Act::Isloggedin), {}, {}, 1, kNoChange, Outcome::False},
        {"S1_DeleteUser", Start::S1, A(Act::DeleteUser), {}, {}, 1, kNoChange, Outcome::False},
        {"S1_OfferAnsweredBusy", Start::S1, A(Act::EvOffer), {}, {}, 1, kNoChange,
         Outcome::Event, {"c{o}.CallAnswer(3,3)", "c{o}.deleted"}},

        // ---- 2, waiting
        {"S2_Call", Start::S2, A(Act::Call), {}, {SC}, 3, Role::First, Outcome::True,
         {"c{1}.Call(sip:alice@127.0.0.1,Alice,sip:bob@127.0.0.1,Bob,3)"}},
        {"S2_CallNoControl", Start::S2, A(Act::Call), {{Op::CreateKuvCall, 0}}, {}, 2, kNoChange,
         Outcome::False},
        {"S2_CallRefused", Start::S2, A(Act::Call), {{Op::Call, 0}}, {}, 2, kNoChange,
         Outcome::False, {"c{1}.deleted"}},
        {"S2_DeleteUser", Start::S2, A(Act::DeleteUser), {}, {SC}, 1, Role::None, Outcome::True,
         {"DeleteUser"}},
        {"S2_DeleteUserRefused", Start::S2, A(Act::DeleteUser), {{Op::DeleteUser, 0}}, {}, 2,
         kNoChange, Outcome::False},
        {"S2_MoveCallAfterState", Start::S2, A(Act::MoveCallAfterState), {}, {SC}, 9, Role::None,
         Outcome::True, {}, {}, kCommandB},
        {"S2_Exit", Start::S2, A(Act::Exit), {}, {SC}, 13, Role::None, Outcome::True,
         {"EndSipControl"}},
        {"S2_UserActionCancel", Start::S2, A(Act::UserActionCancel), {}, {}, 2, kNoChange,
         Outcome::True},
        {"S2_ToWait", Start::S2, A(Act::ToWait), {}, {}, 2, kNoChange, Outcome::True},
        {"S2_Offer", Start::S2, A(Act::EvOffer), {}, {RCV, SC}, 4, Role::Other, Outcome::Event},
        {"S2_RegistrationLost", Start::S2, Ev(Act::EvRegister, Role::None, 5), {}, {SC}, 1,
         Role::None, Outcome::Event},
        {"S2_RefreshSucceeded", Start::S2, Ev(Act::EvRegister, Role::None, 1), {}, {}, 2,
         kNoChange, Outcome::Event},
        {"S2_Hold", Start::S2, A(Act::Hold), {}, {}, 2, kNoChange, Outcome::False},
        {"S2_Unhold", Start::S2, A(Act::Unhold), {}, {}, 2, kNoChange, Outcome::True},

        // ---- 3, calling
        {"S3_CallCancel", Start::S3, A(Act::CallCancel), {}, {}, 3, kNoChange, Outcome::True,
         {"c{1}.CallCancel"}},
        {"S3_CallCancelRefused", Start::S3, A(Act::CallCancel), {{Op::CallCancel, 0}}, {}, 3,
         kNoChange, Outcome::False},
        {"S3_MoveCallAfterState", Start::S3, A(Act::MoveCallAfterState), {}, {SC}, 9,
         Role::First, Outcome::True, {}, {}, kCommandB},
        {"S3_Answered", Start::S3, Ev(Act::EvAnswer, Role::First, 1), {}, {ANS, SC}, 5,
         Role::First, Outcome::Event},
        {"S3_Rejected", Start::S3, Ev(Act::EvAnswer, Role::First, 2), {}, {ANS, SC}, 9,
         Role::First, Outcome::Event, {}, {}, 0u},
        {"S3_Busy", Start::S3, Ev(Act::EvAnswer, Role::First, 3), {}, {ANS, SC}, 9, Role::First,
         Outcome::Event, {}, {}, 0u},
        {"S3_NotFound", Start::S3, Ev(Act::EvAnswer, Role::First, 4), {}, {ANS, SC}, 9,
         Role::First, Outcome::Event, {}, {}, 0u},
        {"S3_AnswerFailed", Start::S3, Ev(Act::EvAnswer, Role::First, 5), {}, {ANS}, 3,
         kNoChange, Outcome::Event},
        {"S3_AnswerOfAnotherCall", Start::S3, Ev(Act::EvAnswer, Role::Stranger, 1), {}, {}, 3,
         kNoChange, Outcome::Event},
        {"S3_Ended", Start::S3, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 2, Role::None,
         Outcome::Event, {"c{1}.deleted"}},
        {"S3_EndFailed", Start::S3, Ev(Act::EvCallEnd, Role::First, 5), {}, {DIS}, 3, kNoChange,
         Outcome::Event},
        {"S3_EndOfAnotherCall", Start::S3, Ev(Act::EvCallEnd, Role::Stranger, 1), {}, {}, 3,
         kNoChange, Outcome::Event},
        {"S3_OfferBusy", Start::S3, A(Act::EvOffer), {}, {}, 3, kNoChange, Outcome::Event,
         {"c{o}.CallAnswer(3,3)", "c{o}.deleted"}},
        {"S3_OfferBusyFailsKeepsCall", Start::S3, A(Act::EvOffer), {{Op::CallAnswer, 0}}, {}, 3,
         kNoChange, Outcome::Event, {"c{o}.deleted"}, {"EndSipControl", "c{1}.deleted"}},
        {"S3_ToWait", Start::S3, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True,
         {"c{1}.deleted"}},
        {"S3_Call", Start::S3, A(Act::Call), {}, {}, 3, kNoChange, Outcome::True},

        // ---- 4, receiving
        {"S4_Answer", Start::S4, A(Act::Answer), {}, {}, 4, kNoChange, Outcome::True,
         {"c{1}.CallAnswer(1,3)"}},
        {"S4_AnswerRefused", Start::S4, A(Act::Answer), {{Op::CallAnswer, 0}}, {}, 4, kNoChange,
         Outcome::False},
        {"S4_RejectDeclines", Start::S4, A(Act::Reject), {}, {}, 4, kNoChange, Outcome::True,
         {"c{1}.CallAnswer(2,3)"}},
        {"S4_Answered", Start::S4, Ev(Act::EvAnswer, Role::First, 1), {}, {ANS, SC}, 5,
         Role::First, Outcome::Event},
        {"S4_AnswerFailed", Start::S4, Ev(Act::EvAnswer, Role::First, 5), {}, {ANS}, 4,
         kNoChange, Outcome::Event},
        {"S4_RejectedIgnored", Start::S4, Ev(Act::EvAnswer, Role::First, 2), {}, {}, 4, kNoChange,
         Outcome::Event},
        {"S4_Ended", Start::S4, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 2, Role::None,
         Outcome::Event, {"c{1}.deleted"}},
        {"S4_EndFailed", Start::S4, Ev(Act::EvCallEnd, Role::First, 5), {}, {DIS}, 4, kNoChange,
         Outcome::Event},

        // ---- 5, connected
        {"S5_Hold", Start::S5, A(Act::Hold), {}, {SC}, 6, Role::First, Outcome::True,
         {"c{1}.Hold"}},
        {"S5_HoldRefusedStillHeld", Start::S5, A(Act::Hold), {{Op::Hold, 0}}, {SC}, 8,
         Role::First, Outcome::True},
        {"S5_Disconnect", Start::S5, A(Act::Disconnect), {}, {}, 5, kNoChange, Outcome::True,
         {"c{1}.CallEnd"}},
        {"S5_DisconnectRefused", Start::S5, A(Act::Disconnect), {{Op::CallEnd, 0}}, {}, 5,
         kNoChange, Outcome::False},
        {"S5_SendDTMF", Start::S5, A(Act::SendDTMF), {}, {}, 5, kNoChange, Outcome::True,
         {"c{1}.SendDTMF(7)"}},
        {"S5_HeldByPeer", Start::S5, Ev(Act::EvHold, Role::First, 1), {}, {HLD, SC}, 8,
         Role::First, Outcome::Event},
        {"S5_HoldFailed", Start::S5, Ev(Act::EvHold, Role::First, 5), {}, {HLD}, 5, kNoChange,
         Outcome::Event},
        {"S5_Ended", Start::S5, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 2, Role::None,
         Outcome::Event, {"c{1}.deleted"}},
        {"S5_EndOfAnotherCall", Start::S5, Ev(Act::EvCallEnd, Role::Stranger, 1), {}, {}, 5,
         kNoChange, Outcome::Event},
        {"S5_OfferBusy", Start::S5, A(Act::EvOffer), {}, {}, 5, kNoChange, Outcome::Event,
         {"c{o}.CallAnswer(3,3)", "c{o}.deleted"}},

        // ---- 6, waiting with holding
        {"S6_Disconnect", Start::S6, A(Act::Disconnect), {}, {}, 6, kNoChange, Outcome::True,
         {"c{1}.CallEnd"}},
        {"S6_Held", Start::S6, Ev(Act::EvHold, Role::First, 1), {}, {HLD, SC}, 7, Role::First,
         Outcome::Event},
        {"S6_HoldFailed", Start::S6, Ev(Act::EvHold, Role::First, 5), {}, {HLD, SC}, 5,
         Role::First, Outcome::Event},
        {"S6_HoldOtherResult", Start::S6, Ev(Act::EvHold, Role::First, 2), {}, {HLD}, 6,
         kNoChange, Outcome::Event},
        {"S6_Ended", Start::S6, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 2, Role::None,
         Outcome::Event, {"c{1}.deleted"}},
        {"S6_ToWait", Start::S6, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True,
         {"c{1}.deleted"}},

        // ---- 7, holding
        {"S7_Call", Start::S7, A(Act::Call), {}, {SC}, 10, Role::Second, Outcome::True,
         {"c{2}.Call(sip:alice@127.0.0.1,Alice,sip:bob@127.0.0.1,Bob,3)"}},
        {"S7_CallRefused", Start::S7, A(Act::Call), {{Op::Call, 0}}, {}, 7, kNoChange,
         Outcome::False, {"c{2}.deleted"}},
        {"S7_Unhold", Start::S7, A(Act::Unhold), {}, {}, 7, kNoChange, Outcome::True,
         {"c{1}.Unhold"}},
        {"S7_UnholdRefused", Start::S7, A(Act::Unhold), {{Op::Unhold, 0}}, {}, 7, kNoChange,
         Outcome::False},
        {"S7_Disconnect", Start::S7, A(Act::Disconnect), {}, {}, 7, kNoChange, Outcome::True,
         {"c{1}.CallEnd"}},
        {"S7_MoveCallAfterState", Start::S7, A(Act::MoveCallAfterState), {}, {SC}, 12,
         Role::None, Outcome::True, {}, {}, kCommandB},
        {"S7_Resumed", Start::S7, Unhold(Role::First, 2, 1), {}, {UNH, SC}, 5, Role::First,
         Outcome::Event},
        {"S7_ResumeFailed", Start::S7, Unhold(Role::First, 2, 5), {}, {UNH}, 7, kNoChange,
         Outcome::Event},
        {"S7_ReplacedOtherCallReleased", Start::S7, Unhold(Role::First, 1, 1, Role::Other), {},
         {UNH}, 7, kNoChange, Outcome::Event, {"c{o}.deleted"}},
        {"S7_Ended", Start::S7, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 2, Role::None,
         Outcome::Event, {"c{1}.deleted"}},
        {"S7_ToWait", Start::S7, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True},

        // ---- 8, held
        {"S8_Disconnect", Start::S8, A(Act::Disconnect), {}, {}, 8, kNoChange, Outcome::True,
         {"c{1}.CallEnd"}},
        {"S8_Resumed", Start::S8, Unhold(Role::First, 2, 1), {}, {UNH, SC}, 5, Role::First,
         Outcome::Event},
        {"S8_ReplacedByOtherCall", Start::S8, Unhold(Role::First, 1, 1, Role::Other), {},
         {UNH, SC}, 5, Role::Other, Outcome::Event, {"c{1}.deleted"}, {"c{o}.deleted"}},
        {"S8_ResumeFailed", Start::S8, Unhold(Role::First, 2, 5), {}, {UNH}, 8, kNoChange,
         Outcome::Event},
        {"S8_ReplaceFailedOtherCallReleased", Start::S8, Unhold(Role::First, 1, 5, Role::Other),
         {}, {UNH}, 8, kNoChange, Outcome::Event, {"c{o}.deleted"}},
        {"S8_UnknownKind", Start::S8, Unhold(Role::First, 3, 1), {}, {UNH}, 8, kNoChange,
         Outcome::Event},
        {"S8_Ended", Start::S8, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 2, Role::None,
         Outcome::Event, {"c{1}.deleted"}},
        {"S8_ToWait", Start::S8, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True},

        // ---- 9, operating
        {"S9_UserActionCancel", Start::S9, A(Act::UserActionCancel), {}, {SC}, 2, Role::None,
         Outcome::True},
        {"S9_MoveCallAfterState", Start::S9, A(Act::MoveCallAfterState), {}, {SC}, 9, Role::None,
         Outcome::True, {}, {}, kCommandB},
        {"S9_EndIgnoredWithoutCall", Start::S9, Ev(Act::EvCallEnd, Role::Stranger, 1), {}, {}, 9,
         kNoChange, Outcome::Event},
        {"S9_SendIM", Start::S9, A(Act::SendIM), {}, {}, 9, kNoChange, Outcome::True,
         {"m{m}.SendIM(sip:alice@127.0.0.1,Alice,sip:bob@127.0.0.1,Bob,hello)"}},
        {"S9_SendIMRefused", Start::S9, A(Act::SendIM), {{Op::SendIM, 2}}, {}, 9, kNoChange,
         Outcome::False, {"m{m}.deleted"}},
        {"S9_SendIMNoControl", Start::S9, A(Act::SendIM), {{Op::CreateKuvIM, 0}}, {}, 9,
         kNoChange, Outcome::False},
        {"S9Call_Ended", Start::S9Call, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS}, 9,
         kNoChange, Outcome::Event},
        {"S9Call_UserActionCancel", Start::S9Call, A(Act::UserActionCancel), {}, {SC}, 2,
         Role::None, Outcome::True, {"c{1}.deleted"}},
        {"S9Call_MoveCallAfterState", Start::S9Call, A(Act::MoveCallAfterState), {}, {SC}, 9,
         Role::First, Outcome::True, {}, {}, kCommandB},
        {"S9Call_ToWait", Start::S9Call, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True,
         {"c{1}.deleted"}},

        // ---- 10, calling with holding
        {"S10_CallCancel", Start::S10, A(Act::CallCancel), {}, {}, 10, kNoChange, Outcome::True,
         {"c{2}.CallCancel"}},
        {"S10_MoveCallAfterState", Start::S10, A(Act::MoveCallAfterState), {}, {SC}, 12,
         Role::Second, Outcome::True, {}, {}, kCommandB},
        {"S10_HeldCallResumed", Start::S10, Unhold(Role::First, 2, 1), {}, {UNH}, 10, kNoChange,
         Outcome::Event},
        {"S10_Answered", Start::S10, Ev(Act::EvAnswer, Role::Second, 1), {}, {ANS, SC}, 11,
         Role::Second, Outcome::Event},
        {"S10_Busy", Start::S10, Ev(Act::EvAnswer, Role::Second, 3), {}, {ANS, SC}, 12,
         Role::Second, Outcome::Event, {}, {}, 0u},
        {"S10_Rejected", Start::S10, Ev(Act::EvAnswer, Role::Second, 2), {}, {ANS, SC}, 12,
         Role::Second, Outcome::Event, {}, {}, 0u},
        {"S10_NotFound", Start::S10, Ev(Act::EvAnswer, Role::Second, 4), {}, {ANS, SC}, 12,
         Role::Second, Outcome::Event, {}, {}, 0u},
        {"S10_AnswerFailed", Start::S10, Ev(Act::EvAnswer, Role::Second, 5), {}, {ANS}, 10,
         kNoChange, Outcome::Event},
        {"S10_AnswerOfHeldCallIgnored", Start::S10, Ev(Act::EvAnswer, Role::First, 1), {}, {}, 10,
         kNoChange, Outcome::Event},
        {"S10_SecondEnded", Start::S10, Ev(Act::EvCallEnd, Role::Second, 1), {}, {DIS, SC}, 7,
         Role::First, Outcome::Event, {"c{2}.deleted", "c{1}.Unhold"}},
        {"S10_HeldEnded", Start::S10, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 3,
         Role::Second, Outcome::Event, {"c{1}.deleted"}},
        {"S10_EndOfAnotherCall", Start::S10, Ev(Act::EvCallEnd, Role::Stranger, 1), {}, {}, 10,
         kNoChange, Outcome::Event},
        {"S10_Disconnect", Start::S10, A(Act::Disconnect), {}, {}, 10, kNoChange, Outcome::False},
        {"S10_ToWait", Start::S10, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True,
         {"c{1}.deleted", "c{2}.deleted"}},

        // ---- 11, connected with holding
        {"S11_SendDTMF", Start::S11, A(Act::SendDTMF), {}, {}, 11, kNoChange, Outcome::True,
         {"c{2}.SendDTMF(7)"}},
        {"S11_Transfer", Start::S11, A(Act::Transfer), {}, {}, 11, kNoChange, Outcome::True,
         {"c{1}.Transfer(c{2})"}},
        {"S11_TransferRefused", Start::S11, A(Act::Transfer), {{Op::Transfer, 0}}, {}, 11,
         kNoChange, Outcome::False},
        {"S11_Transferred", Start::S11, Ev(Act::EvTransfer, Role::Second, 1), {}, {TRF, SC}, 2,
         Role::None, Outcome::Event, {"c{1}.deleted", "c{2}.deleted"}},
        {"S11_TransferFailed", Start::S11, Ev(Act::EvTransfer, Role::Second, 5), {}, {TRF}, 11,
         kNoChange, Outcome::Event},
        {"S11_TransferOfHeldCallIgnored", Start::S11, Ev(Act::EvTransfer, Role::First, 1), {}, {},
         11, kNoChange, Outcome::Event},
        {"S11_SecondEnded", Start::S11, Ev(Act::EvCallEnd, Role::Second, 1), {}, {DIS, SC}, 7,
         Role::First, Outcome::Event, {"c{2}.deleted", "c{1}.Unhold"}},
        {"S11_HeldEnded", Start::S11, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 5,
         Role::Second, Outcome::Event, {"c{1}.deleted"}},
        {"S11_Disconnect", Start::S11, A(Act::Disconnect), {}, {}, 11, kNoChange, Outcome::False},
        {"S11_ToWait", Start::S11, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True},

        // ---- 12, operating with holding
        {"S12_Unhold", Start::S12, A(Act::Unhold), {}, {}, 12, kNoChange, Outcome::True,
         {"c{1}.Unhold"}},
        {"S12_UserActionCancel", Start::S12, A(Act::UserActionCancel), {}, {SC}, 7, Role::First,
         Outcome::True, {"c{1}.Unhold"}},
        {"S12_MoveCallAfterState", Start::S12, A(Act::MoveCallAfterState), {}, {SC}, 12,
         Role::None, Outcome::True, {}, {}, kCommandB},
        {"S12_HeldEnded", Start::S12, Ev(Act::EvCallEnd, Role::First, 1), {}, {DIS, SC}, 9,
         Role::None, Outcome::Event, {"c{1}.deleted"}, {}, kCommandA},
        {"S12_EndOfAnotherCall", Start::S12, Ev(Act::EvCallEnd, Role::Stranger, 1), {}, {}, 12,
         kNoChange, Outcome::Event},
        {"S12Second_UserActionCancel", Start::S12Second, A(Act::UserActionCancel), {}, {SC}, 7,
         Role::First, Outcome::True, {"c{2}.deleted", "c{1}.Unhold"}},
        {"S12Second_SecondEnded", Start::S12Second, Ev(Act::EvCallEnd, Role::Second, 1), {},
         {DIS}, 12, kNoChange, Outcome::Event},
        {"S12Second_HeldEnded", Start::S12Second, Ev(Act::EvCallEnd, Role::First, 1), {},
         {DIS, SC}, 9, Role::Second, Outcome::Event, {"c{1}.deleted"}, {}, kCommandA},
        {"S12Second_MoveCallAfterState", Start::S12Second, A(Act::MoveCallAfterState), {}, {SC},
         12, Role::Second, Outcome::True, {}, {}, kCommandB},
        {"S12_ToWait", Start::S12Second, A(Act::ToWait), {}, {SC}, 2, Role::None, Outcome::True,
         {"c{1}.deleted", "c{2}.deleted"}},
    };
    // The reference stays valid for the rest of the program. Being a static inside a function, the
    // table is also ready when the registration at the end of the file asks for it during
    // start-up.
    return rows;
}
// clang-format on

std::string Expand(std::string line, const Calls& calls, int other, int im) {
    // With first 1 and second 2, "c{1}.Transfer(c{2})" becomes "c1.Transfer(c2)". A call that does
    // not exist has id 0, so its lines turn into "c0...".
    const std::pair<const char*, int> keys[] = {
        {"{1}", calls.first}, {"{2}", calls.second}, {"{o}", other}, {"{m}", im}};
    for (const auto& [key, value] : keys) {
        // The search starts from the beginning again after each replacement. It comes to an end
        // because the digits put in contain no key.
        for (auto at = line.find(key); at != std::string::npos; at = line.find(key)) {
            // 3 is the length of each key; a longer key would need its own length here.
            line.replace(at, 3, std::to_string(value));
        }
    }
    return line;
}

// GoogleTest finds this function by its name and by the namespace of Row, and uses it to print the
// parameter. Without it a failure would show the bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Holds nothing itself: each row makes its own Harness, so no call, record or scripted result is
// carried from one row to the next.
class Transitions : public ::testing::TestWithParam<Row> {};

// One row runs through fixed steps: reach the start state, make the extra calls, set the results,
// empty the log, fire the trigger, pump the window, then compare records, state, named call,
// result and log. The log is emptied last before the trigger so that mustLog and mustNotLog speak
// of the trigger alone.
TEST_P(Transitions, FromStartByTrigger) {
    const Row& row = GetParam();
    Harness h;
    // An assertion and not an expectation, since the steps below go through the controller.
    ASSERT_TRUE(h.MgrAlive());
    Calls calls = Reach(h, row.start);
    // Stops here when the way to the start state is broken, so that one fault there does not show
    // up as misleading differences in the row's own expectations.
    ASSERT_EQ(h.State(), StateIdOf(row.start)) << "start state not reached";
    kuv_scripted::IScript& script = h.Script();

    // Both ids stay 0 unless the row asks for such a call. The calls are made before the results
    // are set and the log is emptied, so neither touches them.
    int stranger = 0;
    int other = 0;
    if (row.trigger.role == Role::Stranger) {
        stranger = script.MakePeerCall("sip:zed@127.0.0.1", "Zed");
    }
    if (row.trigger.other == Role::Other) {
        other = script.MakePeerCall("sip:erin@127.0.0.1", "Erin");
    }
    // Captures by reference on purpose. The ids in calls and other may be filled in by the trigger
    // itself, and the lambda is used again after it, to check which call the new state names.
    auto idOf = [&](Role role) {
        switch (role) {
            case Role::First:
                return calls.first;
            case Role::Second:
                return calls.second;
            case Role::Stranger:
                return stranger;
            case Role::Other:
                return other;
            case Role::None:
                return 0;
        }
        // Reached by no listed role; it gives the lambda a value on the path behind the switch.
        return 0;
    };

    // Set after Reach, so the start state was reached with the control's usual results and the
    // refusal concerns the trigger.
    for (const auto& [op, value] : row.results) {
        script.SetResult(op, value);
    }
    script.TakeLog();
    // Stays empty for notifications, which lets the check at the end tell them from an action that
    // returned false.
    std::optional<bool> accepted;
    CKuvStateMgr& mgr = h.Mgr();
    const Trigger& t = row.trigger;
    switch (t.act) {
        case Act::Call: {
            accepted = mgr.Call(kPeerUri, kPeerName, 3);
            // Taken even when the action was refused: S2_CallRefused expects "c{1}.deleted" for a
            // call that is already gone. From state 2 the new id becomes the first call, from
            // state 7, where the held call has that place, the second.
            const int made = script.LastCreatedCall();
            (calls.first == 0 ? calls.first : calls.second) = made;
            break;
        }
        case Act::CallCancel:
            // Success means that the request went out. The state stays as it is until the control
            // reports the end of the call or its answer.
            accepted = mgr.CallCancel();
            break;
        case Act::Answer:
            // In state 4 this sends CallAnswer(1,3) and changes nothing yet; the step to 5 comes
            // with the answer notification.
            accepted = mgr.Answer();
            break;
        case Act::Reject:
            // The argument turns up as the second number in the log: the row expects
            // CallAnswer(2,3), where 2 is the rejection.
            accepted = mgr.Reject(3);
            break;
        case Act::Hold:
            // From state 5 the line goes to 6 at once, before the control confirms. When the
            // control refuses, the row still expects true, but state 8.
            accepted = mgr.Hold();
            break;
        case Act::Unhold:
            // True does not show that something was done: S2_Unhold expects true with no record
            // and an unchanged state. The rows therefore check records and state as well as the
            // result.
            accepted = mgr.Unhold();
            break;
        case Act::Transfer:
            // The held call is told to transfer to the second one; the line remains in 11 until
            // the result arrives as a notification.
            accepted = mgr.Transfer();
            break;
        case Act::Disconnect:
            // Accepted in the states that hold a single call, and refused in 10 and 11, where two
            // calls are held.
            accepted = mgr.Disconnect();
            break;
        case Act::SendDTMF:
            // The tone goes to the call that is connected: c{1} in state 5, but c{2} in state 11,
            // where c{1} is on hold.
            accepted = mgr.SendDTMF(7);
            break;
        case Act::UserActionCancel:
            // Leads from 9 to 2 and from 12 back to 7, where the held call is resumed; a second
            // call kept in 12 is released on the way.
            accepted = mgr.UserActionCancel();
            break;
        case Act::MoveCallAfterState:
            // The rows use kCommandB here, while the rows for a held call that ends in state 12
            // expect kCommandA. So a command taken from the trigger can be told from one kept from
            // the start state.
            accepted = mgr.MoveCallAfterState(t.command);
            break;
        case Act::ToWait:
            // Result and state change are independent: in state 1 the row expects false and yet a
            // change to 13, because waiting cannot be reached without a registration.
            accepted = mgr.ToWait();
            break;
        case Act::Exit:
            // Ends the control; from 1 and 2 this is reported as a change to 13, while in 13
            // itself the control is ended without a record.
            accepted = mgr.Exit();
            break;
        case Act::DeleteUser:
            // Once the control accepts the request, the line moves to 1 without waiting for the
            // unregistration to be confirmed. A refusal leaves it in 2.
            accepted = mgr.DeleteUser();
            break;
        case Act::Init:
            // When the registration is refused, the control that was just initialised has to be
            // ended again, and no state change may reach the client.
            accepted = mgr.Init(kUserUri, kUserName, kUserPassword, kUserId);
            break;
        case Act::Isloggedin:
            // A question and not an action, so its rows expect no records; in 13 and 1 the answer
            // is false.
            accepted = mgr.Isloggedin();
            break;
        case Act::SendIM:
            // The text appears again in the log line that S9_SendIM expects, so the two have to be
            // changed together. In 13 the row expects true, yet no message may be made.
            accepted = mgr.SendIM(kPeerUri, kPeerName, "hello");
            break;
        case Act::EvAnswer:
            // The state decides which call counts: in 3 it is the first, in 10 the second, and an
            // answer on the held call is ignored there.
            script.NotifyAnswer(idOf(t.role), t.result);
            break;
        case Act::EvCallEnd:
            // With two calls the role decides where the line goes. In state 10 the end of the
            // second call leads to 7 and the first is resumed; the end of the first leads to 3 and
            // the second goes on.
            script.NotifyCallEnd(idOf(t.role), t.result);
            break;
        case Act::EvHold:
            // The same success means different things: in 5 nobody here asked for it, so the peer
            // holds and the line goes to 8; in 6 it confirms the line's own request and leads to
            // 7.
            script.NotifyHold(idOf(t.role), t.result);
            break;
        case Act::EvUnhold:
            // The script takes the call, the other call, the kind and then the result, which is
            // neither the order of Trigger nor that of the helper Unhold.
            script.NotifyUnhold(idOf(t.role), idOf(t.other), t.kind, t.result);
            break;
        case Act::EvTransfer:
            // Counts in state 11 when it names the second call. With result 1 both calls are
            // released, with 5 the line keeps them.
            script.NotifyTransfer(idOf(t.role), t.result);
            break;
        case Act::EvOffer:
            // The id is known from here on. It is stored in other, so that Role::Other and {o}
            // stand for the offered call in the checks below.
            other = script.OfferCall(kPeerUri, kPeerName);
            break;
        case Act::EvRegister:
            // Result 1 leads from 1 to 2 and changes nothing in 2, where it is a refresh. Result 5
            // leaves the line in 1, and takes it from 2 back to 1.
            script.NotifyRegister(t.result);
            break;
        case Act::EvUnregister:
            // Reported to the client, but the line is already in 1 and remains there.
            script.NotifyUnregister(t.result);
            break;
    }
    script.ResetResults();

    // Delivers what waits in the window's queue, the control's notifications as well as the
    // client's records, and collects it in order.
    const std::vector<Seen> seen = h.Pump();
    std::vector<int> posted;
    // Points into seen, which is const and outlives the pointer's use, so the address stays good.
    const Seen* lastChange = nullptr;
    for (const Seen& s : seen) {
        if (s.code <= KUVUI_CODE_STATE_CHANGED) {
            posted.push_back(s.code);
        }
        if (s.code == KUVUI_CODE_STATE_CHANGED) {
            // Overwritten by a later change, so what is left is the record of the state the line
            // ended in.
            lastChange = &s;
        }
    }
    EXPECT_EQ(posted, row.posted);
    EXPECT_EQ(h.State(), row.newState);
    // Here a state change is a failure by itself, even one that leads back to the same state, as
    // from 9 to 9.
    if (row.named == kNoChange) {
        EXPECT_EQ(lastChange, nullptr) << "no state change expected";
    } else if (lastChange != nullptr) {
        // Role::None gives 0, so this also catches a record that names a call where there should
        // be none.
        EXPECT_EQ(lastChange->callId, idOf(row.named)) << "call named by the new state";
        // Asks whether the row gives a value and not whether it is nonzero, so an expected 0u is
        // compared too.
        if (row.afterCommand) {
            EXPECT_EQ(lastChange->afterCommand, *row.afterCommand);
        }
    }
    switch (row.outcome) {
        case Outcome::Event:
            // Guards the table itself: a row that pairs an action with Outcome::Event fails here.
            EXPECT_FALSE(accepted.has_value());
            break;
        case Outcome::True:
            EXPECT_EQ(accepted, std::optional<bool>(true));
            break;
        case Outcome::False:
            EXPECT_EQ(accepted, std::optional<bool>(false));
            break;
    }
    // Taken after the pump, so it covers the handling of the notifications too, for example the
    // release of the first call when it ends.
    const std::vector<std::string> log = script.TakeLog();
    // Needed for {m}; the id is still of use when the message was already deleted, as in
    // S9_SendIMRefused.
    const int im = script.LastCreatedIM();
    for (const std::string& line : row.mustLog) {
        EXPECT_TRUE(Contains(log, Expand(line, calls, other, im)))
            << Expand(line, calls, other, im);
    }
    // Proves that something did not happen, which neither state nor records would show: in
    // S3_OfferBusyFailsKeepsCall the line's own call must survive and the control must not be
    // ended.
    for (const std::string& line : row.mustNotLog) {
        EXPECT_FALSE(Contains(log, Expand(line, calls, other, im)))
            << Expand(line, calls, other, im);
    }
    // The stranger call is the library's own; nobody else releases it.
    if (stranger != 0 && script.IsAlive(stranger)) {
        // Has to come before the controller is destroyed, because the SIP control goes with it,
        // and before the counts below, which would otherwise find this call alive.
        script.Sip()->DestroyKuvCall(script.CallOf(stranger));
    }

    // The state the row ended in still holds its calls; they are released here, so the counts
    // below also test the clean-up of each new state.
    h.DestroyMgr();
    EXPECT_EQ(script.LiveControls(), 0);
    // Ids start at 1. Calls made by the script itself, such as the stranger, are counted as well.
    for (int id = 1; id <= script.MadeControls(); ++id) {
        EXPECT_EQ(script.Deletions(id), 1) << "control " << id;
    }
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(script.Violations().empty()) << script.Violations().front();
}

INSTANTIATE_TEST_SUITE_P(statemgr_table, Transitions, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // The row's name becomes the last part of the test's name, which lets
                             // a single row be run by a filter such as *S5_Hold. Names must
                             // therefore be unique and consist of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace statemgr_test
