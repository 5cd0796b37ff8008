// Call set-up figures of the headless phone and of baresip, side by side, on the same
// Kamailio inside a private network namespace: the time from the dial (the controller's
// Call, baresip's dial command) to its INVITE on the wire, and from the 200 on the wire to
// the answer's report (KUVUI_Answerd, baresip's CALL_ESTABLISHED event). Needs root.
//   phone_setup_figures [calls]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "headless_phone.h"
#include "phone_network.h"
#include "state-controller/kuv_ui_notify.h"
#include "wire_capture.h"

namespace {

using namespace std::chrono_literals;
using headless_phone::WireMessage;
using Clock = std::chrono::system_clock;

// Exchange recognises the phone's side of a call on the wire by this address: it is the source of
// the phone's INVITE and the destination of the 200 that comes back.
constexpr const char* kPhoneIp = "127.0.0.1";
constexpr auto kStep = 10s;

// Converts through a floating-point duration so that fractions survive: 1500 microseconds become
// 1.5, not 1.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Milliseconds, one entry per completed call. A call that fails ends the program, so neither list
// ever holds a partial result that gets printed.
struct Figures {
    std::vector<double> toInvite;
    std::vector<double> toReport;
};

// The lists come by value, and row copies them again, because sorting would otherwise disturb the
// caller's order. The middle is element size/2: with the default 10 calls that is index 5, the
// sixth smallest, with no averaging of the two middle values. An empty list prints a dash.
void Print(const char* what, std::vector<double> phone, std::vector<double> baresip) {
    auto row = [](std::vector<double> v) {
        if (v.empty()) return std::string("          -");
        std::sort(v.begin(), v.end());
        char text[96];
        std::snprintf(text, sizeof text, "%8.3f %8.3f %8.3f", v[v.size() / 2], v.front(), v.back());
        return std::string(text);
    };
    std::printf("%-28s %s   | %s\n", what, row(phone).c_str(), row(baresip).c_str());
}

// The INVITE sent from `from` after `after`, and the 200 to it that reached `to`.
bool Exchange(headless_phone::WireCapture& wire, Clock::time_point after, const std::string& from,
              const std::string& to, WireMessage* invite, WireMessage* ok) {
    // The capture keeps the messages of earlier calls, so the time bound is what stops this search
    // from returning an old INVITE. invite must be filled before the second search, which depends
    // on its time and Call-ID.
    if (!wire.Find(
            after,
            [&](const WireMessage& m) {
                return m.source == from && m.firstLine.rfind("INVITE ", 0) == 0;
            },
            kStep, invite)) {
        return false;
    }
    // The Call-ID ties the 200 to this call, the CSeq method keeps out a 200 that answers a BYE,
    // and the destination picks the leg that reaches the caller when the same answer is also seen
    // on another hop.
    return wire.Find(
        invite->at,
        [&](const WireMessage& m) {
            return m.destination == to && m.callId == invite->callId && m.cseqMethod == "INVITE" &&
                   m.firstLine.rfind("SIP/2.0 200", 0) == 0;
        },
        kStep, ok);
}

}  // namespace

int main(int argc, char** argv) {
    // No argument means 10 calls. Text that is not a number reads as 0 and is raised to 1, and 500
    // is cut to 100.
    int calls = argc > 1 ? std::max(1, std::min(100, std::atoi(argv[1]))) : 10;
    // Exit status 2 says that the machine cannot run the measurement at all; failures after this
    // point return 1.
    std::string missing = headless_phone::MissingPrerequisite();
    if (!missing.empty()) {
        std::fprintf(stderr, "cannot run: %s\n", missing.c_str());
        return 2;
    }
    setenv("KUV_SOUND_DEVICE", "null", 1);
    headless_phone::PhoneNetwork network;
    std::string failed = network.Start();
    if (!failed.empty()) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        return 1;
    }
    // Opened only once the network is up, because a socket stays in the network namespace in which
    // it was created and lo must be the private one.
    headless_phone::WireCapture wire;
    if (!wire.Start()) {
        std::fprintf(stderr, "cannot capture on lo\n");
        return 1;
    }
    std::string why;
    auto bob = network.StartBaresip("bob", "builder", 5070, 600, &why);
    if (!bob.peer) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // Declared last and therefore destroyed first, while baresip, the capture and the network are
    // still there.
    headless_phone::HeadlessPhone phone(network.ProgramFolder(), "KuvSipRoviv.dll");
    // Nothing in the loop calls Answer, so baresip's calls would keep ringing without this.
    phone.AnswerOfferedCalls(true);
    // Init only begins the log-on; the record with result 1 and then state 2, the waiting line,
    // show that it is complete. Dialling earlier would measure registration as well.
    if (!phone.Ready() || !phone.Do([](IKuvMethod& m) {
            return m.Init(headless_phone::kAliceUri, "Alice", "wonderland", "alice");
        }) ||
        !phone.WaitFor(KUVUI_CODE_REGISTERD, 1, kStep) || !phone.WaitState(2, kStep)) {
        std::fprintf(stderr, "the phone did not register\n%s", phone.Transcript().c_str());
        return 1;
    }

    Figures ours;
    Figures theirs;
    for (int i = 0; i < calls; ++i) {
        // The phone calls bob.
        Clock::time_point dialled;
        if (!phone.Do([](IKuvMethod& m) { return m.Call(headless_phone::kBobUri, "Bob", 3); },
                      &dialled)) {
            std::fprintf(stderr, "Call refused\n");
            return 1;
        }
        WireMessage invite;
        WireMessage ok;
        headless_phone::Seen answered;
        // The wire is searched first, then both ends are awaited. State 5 is the connected line;
        // hanging up before both sides are connected would leave the next round in an unknown
        // state.
        if (!Exchange(wire, dialled, kPhoneIp, kPhoneIp, &invite, &ok) ||
            !phone.WaitFor(KUVUI_CODE_ANSWERD, 1, kStep, &answered) || !phone.WaitState(5, kStep) ||
            !bob.control->WaitFor("CALL_ESTABLISHED", kStep)) {
            std::fprintf(stderr, "the phone's call %d failed\n%s", i, phone.Transcript().c_str());
            return 1;
        }
        // All these times are on the system clock, as the capture's are, which is what allows
        // subtracting one from another. An INVITE seen 1500 microseconds after the dial adds 1.5.
        ours.toInvite.push_back(Ms(invite.at - dialled));
        ours.toReport.push_back(Ms(answered.at - ok.at));
        phone.Do([](IKuvMethod& m) { return m.Disconnect(); });
        // Both ends must be idle before the roles change, or the next dial could meet a line that
        // is still busy.
        if (!phone.WaitState(2, kStep) || !bob.control->WaitFor("CALL_CLOSED", kStep)) {
            std::fprintf(stderr, "the phone's call %d did not end\n", i);
            return 1;
        }
        std::this_thread::sleep_for(100ms);

        // bob calls the phone, which answers at once.
        Clock::time_point sent = Clock::now();
        bob.control->Command("dial", headless_phone::kAliceUri);
        kuv_e2e::BaresipEvent established;
        // Now baresip is the caller, so its address serves for both ends of the search. invite and
        // ok are reused, the phone's figures having been stored already.
        if (!Exchange(wire, sent, bob.peer->Host(), bob.peer->Host(), &invite, &ok) ||
            !bob.control->WaitFor("CALL_ESTABLISHED", kStep, &established) ||
            !phone.WaitState(5, kStep)) {
            std::fprintf(stderr, "baresip's call %d failed\n%s", i,
                         bob.control->Transcript().c_str());
            return 1;
        }
        theirs.toInvite.push_back(Ms(invite.at - sent));
        // Measured at the caller again, so both columns compare the same role.
        theirs.toReport.push_back(Ms(established.at - ok.at));
        bob.control->Command("hangup");
        if (!phone.WaitState(2, kStep) || !bob.control->WaitFor("CALL_CLOSED", kStep)) {
            std::fprintf(stderr, "baresip's call %d did not end\n", i);
            return 1;
        }
        std::this_thread::sleep_for(100ms);
    }
    std::printf("call set-up through Kamailio, %d calls each, milliseconds (median min max)\n",
                calls);
    // The 26-wide column matches the row text: three numbers of width 8 and two spaces.
    std::printf("%-28s %-26s   | %s\n", "", "headless phone", "baresip");
    Print("dial -> INVITE on the wire", ours.toInvite, theirs.toInvite);
    Print("200 on the wire -> report", ours.toReport, theirs.toReport);
    return 0;
}
