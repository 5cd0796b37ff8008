/*
 * Brings a fresh harness to a chosen state by replaying the actions and notifications that lead
 * there, so that a test starts from a state reached and not one set by hand. Reach builds longer
 * roads from shorter ones, through itself or through PlaceCall, ToHolding and ToSecondCall, which
 * all begin with the log-on. Each step is followed by a Pump, because the next one relies on the
 * controller having handled the records posted so far. The call ids met on the way come back in
 * Calls.
 */
#include "statemgr_paths.h"

namespace statemgr_test {

// There is no default label, so a compiler that checks enum switches can point out a new Start.
// The text after the switch serves only values outside the enum.
const char* StartName(Start start) {
    switch (start) {
        case Start::S13:
            return "S13";
        case Start::S13Ended:
            return "S13Ended";
        case Start::S1:
            return "S1";
        case Start::S2:
            return "S2";
        case Start::S3:
            return "S3";
        case Start::S4:
            return "S4";
        case Start::S5:
            return "S5";
        case Start::S6:
            return "S6";
        case Start::S7:
            return "S7";
        case Start::S8:
            return "S8";
        case Start::S9:
            return "S9";
        case Start::S9Call:
            return "S9Call";
        case Start::S10:
            return "S10";
        case Start::S11:
            return "S11";
        case Start::S12:
            return "S12";
        case Start::S12Second:
            return "S12Second";
    }
    return "?";
}

// Starts that differ only in the road share an id: S9 and S9Call both give 9, S12 and S12Second
// both give 12.
int StateIdOf(Start start) {
    switch (start) {
        case Start::S13:
        case Start::S13Ended:
            return 13;
        case Start::S1:
            return 1;
        case Start::S2:
            return 2;
        case Start::S3:
            return 3;
        case Start::S4:
            return 4;
        case Start::S5:
            return 5;
        case Start::S6:
            return 6;
        case Start::S7:
            return 7;
        case Start::S8:
            return 8;
        case Start::S9:
        case Start::S9Call:
            return 9;
        case Start::S10:
            return 10;
        case Start::S11:
            return 11;
        case Start::S12:
        case Start::S12Second:
            return 12;
    }
    return 0;
}

namespace {

// Logs on by itself, so the harness must not be logged on yet. The id is read before the Pump,
// while the new call is still the last one created.
void PlaceCall(Harness& h, Calls& calls) {
    Reach(h, Start::S2);
    h.Mgr().Call(kPeerUri, kPeerName, 3);
    calls.first = h.Script().LastCreatedCall();
    h.Pump();
}

// Hold only asks; the hold notification with result 1 completes it. Without that last step the
// line would be at S6.
void ToHolding(Harness& h, Calls& calls) {
    PlaceCall(h, calls);
    h.Script().NotifyAnswer(calls.first, 1);
    h.Pump();
    h.Mgr().Hold();
    h.Pump();
    h.Script().NotifyHold(calls.first, 1);
    h.Pump();
}

// The second call is left unanswered, which is S10; S11 adds its answer. The first call's id stays
// in calls.first.
void ToSecondCall(Harness& h, Calls& calls) {
    ToHolding(h, calls);
    h.Mgr().Call(kSecondUri, kSecondName, 3);
    calls.second = h.Script().LastCreatedCall();
    h.Pump();
}

}  // namespace

Calls Reach(Harness& h, Start start) {
    Calls calls;
    switch (start) {
        case Start::S13:
            break;
        case Start::S13Ended:
            Reach(h, Start::S2);
            h.Mgr().Exit();
            h.Pump();
            break;
        case Start::S1:
            h.Mgr().Init(kUserUri, kUserName, kUserPassword, kUserId);
            h.Pump();
            break;
        case Start::S2:
            h.LogOn(1);
            break;
        case Start::S3:
            PlaceCall(h, calls);
            break;
        case Start::S4:
            Reach(h, Start::S2);
            calls.first = h.Script().OfferCall(kPeerUri, kPeerName);
            h.Pump();
            break;
        case Start::S5:
            PlaceCall(h, calls);
            h.Script().NotifyAnswer(calls.first, 1);
            h.Pump();
            break;
        case Start::S6:
            // Assigning the inner result keeps the call's id; S2 has no call, so its result can be
            // dropped elsewhere.
            calls = Reach(h, Start::S5);
            h.Mgr().Hold();
            h.Pump();
            break;
        case Start::S7:
            ToHolding(h, calls);
            break;
        case Start::S8:
            // The road of S7 without the Hold action: a hold notification that nobody here asked
            // for leads to 8 instead of 7.
            calls = Reach(h, Start::S5);
            h.Script().NotifyHold(calls.first, 1);
            h.Pump();
            break;
        case Start::S9:
            // No call is placed on this road, so both ids stay 0.
            Reach(h, Start::S2);
            h.Mgr().MoveCallAfterState(kCommandA);
            h.Pump();
            break;
        case Start::S9Call:
            PlaceCall(h, calls);
            // Result 3 in place of 1 is the only difference from the road to S5.
            h.Script().NotifyAnswer(calls.first, 3);
            h.Pump();
            break;
        case Start::S10:
            ToSecondCall(h, calls);
            break;
        case Start::S11:
            ToSecondCall(h, calls);
            h.Script().NotifyAnswer(calls.second, 1);
            h.Pump();
            break;
        case Start::S12:
            ToHolding(h, calls);
            h.Mgr().MoveCallAfterState(kCommandA);
            h.Pump();
            break;
        case Start::S12Second:
            // Branches off from S10, so both ids are set, whereas S12 branches off from S7 with
            // the first call only.
            ToSecondCall(h, calls);
            h.Mgr().MoveCallAfterState(kCommandA);
            h.Pump();
            break;
    }
    return calls;
}

}  // namespace statemgr_test
