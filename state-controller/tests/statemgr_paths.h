// Roads from a fresh controller to each state of the line, through the controller's
// own actions and the control's notifications, as a client and a peer would go.
#pragma once

#include "statemgr_harness.h"

namespace statemgr_test {

enum class Start {
    S13,
    S13Ended,  // 13 after a log-on and Exit: the control has its poster
    S1,
    S2,
    S3,
    S4,
    S5,
    S6,
    S7,
    S8,
    S9,
    S9Call,  // 9 with the call of a busy outgoing attempt
    S10,
    S11,
    S12,
    S12Second,  // 12 entered from 10, with the second call
};

inline constexpr UINT kCommandA = 32809;
inline constexpr UINT kCommandB = 32810;
inline constexpr const char* kPeerUri = "sip:bob@127.0.0.1";
inline constexpr const char* kPeerName = "Bob";
inline constexpr const char* kSecondUri = "sip:dave@127.0.0.1";
inline constexpr const char* kSecondName = "Dave";

// The calls of the state reached: the first (held) call and the second.
struct Calls {
    int first = 0;
    int second = 0;
};

const char* StartName(Start start);
int StateIdOf(Start start);
// Drives the harness to the state; the state reached is h.State().
Calls Reach(Harness& h, Start start);

}  // namespace statemgr_test
