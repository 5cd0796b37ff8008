// Call set-up figures of the client (not a test), inside a network namespace
// of its own with Kamailio and baresip (bob) and the client under a private
// Xvfb: from bob's INVITE reaching us on the wire to the incoming-call dialog
// mapped on the display, and from a call command URL (what a page's call link
// sends, delivered through libKuvCoop.so in this process) to our INVITE on the
// wire. The headless phone's figures (phone_setup_figures) follow for
// comparison.
//
//   call_figures [--calls N]
//
// Needs root (the namespace), Kamailio, baresip, Xvfb and xdotool.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "phone_network.h"
#include "testing/client_fixture.h"
#include "wire_capture.h"

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
namespace fs = std::filesystem;

namespace {

// Title of the client's main window, by which it is found and closed once the calls are done.
constexpr const char* kTitle = "Orvik VoIP Software";
constexpr const char* kPhoneIp = "127.0.0.1";
// Longest wait for one step of a call, such as an INVITE on the wire or an event from bob; a step
// that takes longer ends the run with an error.
constexpr auto kStep = 10s;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's order stays. The list must not be empty. For an even count
// the median is the upper of the two middle values: 10 values give index 5, the sixth smallest.
void Print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-44s n=%zu median=%.2f ms min=%.2f ms max=%.2f ms\n", what, v.size(),
                v[v.size() / 2], v.front(), v.back());
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Shown(const char* title) {
    return kuv_test::FindXWindow(title).id != 0;
}

// x and y count from the window's corner, so the window is looked up first. True means only that
// xdotool ended with 0 in time; the effect of the click shows elsewhere, in main through bob's
// CALL_CLOSED.
bool Click(const std::string& folder, const char* title, int x, int y) {
    const kuv_test::XWindowInfo window = kuv_test::FindXWindow(title);
    if (window.id == 0) return false;
    kuv_test::PeerProcess run(
        {"/usr/bin/xdotool", "mousemove", "--window", std::to_string(window.id), std::to_string(x),
         std::to_string(y), "click", "1"},
        folder + "/xdotool.log");
    return run.Wait(10s) == 0;
}

// Returns the exit code instead of exiting, so that "return Fail(...)" in main still runs the
// destructors of the client, the display and the network.
int Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 10;
    // Options are read as pairs, so a flag without a value is ignored. "--calls 0" or "--calls x"
    // gives 0 from atoi and is raised to 1, which keeps both lists non-empty for Print.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--calls") == 0) calls = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string missing = headless_phone::MissingPrerequisite();
    if (!missing.empty()) {
        // Exit code 2 means that the machine lacks something the run needs; a failure during the
        // run gives 1.
        std::fprintf(stderr, "cannot run: %s\n", missing.c_str());
        return 2;
    }
    std::vector<double> toDialog;
    std::vector<double> toInvite;
    {
        // The network is made first and so destroyed last: at the end of this block the client
        // goes before its folder, the display, bob and the capture, and all are gone before the
        // headless phone's figures start.
        headless_phone::PhoneNetwork net;
        if (const std::string failed = net.Start(); !failed.empty()) return Fail(failed.c_str());
        headless_phone::WireCapture wire;
        if (!wire.Start()) return Fail("cannot capture on lo");
        std::string why;
        auto bob = net.StartBaresip("bob", "builder", 5070, 440, &why);
        if (!bob.peer) return Fail(why.c_str());
        const std::string tone = net.Folder() + "/tone.wav";
        // Ten minutes of a 1 kHz tone, mono, 16 bits at 8000 samples a second, about 9.6 MB. It
        // has to be complete before the client starts, as the client is given it as its sound
        // capture file.
        kuv_test::PeerProcess sox({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone,
                                   "synth", "600", "sine", "1000"},
                                  net.Folder() + "/sox.log");
        if (sox.Wait(20s) != 0) return Fail("sox failed");

        kuv_test::XvfbServer xvfb;
        if (!xvfb.ok()) return Fail("no Xvfb");
        kuv_test::ClientEnvironment env(xvfb.display());
        // Set after the environment is made, so that it takes them away again: the headless
        // phone's figures run afterwards, when these files are gone.
        setenv("KUV_SOUND_CAPTURE_FILE", tone.c_str(), 1);
        setenv("KUV_SOUND_PLAY_FILE", (net.Folder() + "/played.wav").c_str(), 1);
        kuv_test::ClientFolder folder;
        std::error_code error;
        // A hard link works only within one file system; across two it fails with the error
        // reported below.
        fs::create_hard_link(fs::path(kuv_test::ProgramFolder()) / "libKuvSipRoviv.so",
                             fs::path(folder.path()) / "libKuvSipRoviv.so", error);
        if (error) return Fail(error.message().c_str());
        folder.Write("config.ini", ReadText(net.ProgramFolder() + "/config.ini"));
        folder.Write("KuvClient.ini", "[KUV]\r\nuri=sip:alice@127.0.0.2\r\nsipuserid=alice\r\n");
        // The libraries, settings and environment variables must be in place by now, because the
        // process takes its environment when it starts.
        kuv_test::ClientProcess client(folder.client(), {}, folder.path() + "/client.log");

        void* coop = dlopen((folder.path() + "/libKuvCoop.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto waitReady = coop != nullptr
                             ? reinterpret_cast<void* (*)()>(dlsym(coop, "KuvCoopWaitReady"))
                             : nullptr;
        auto send =
            coop != nullptr
                ? reinterpret_cast<void (*)(const char*)>(dlsym(coop, "KuvCoopSendKuvCommand"))
                : nullptr;
        // One test covers a library that did not load and a symbol that was not found, since both
        // leave a null pointer.
        if (waitReady == nullptr || send == nullptr) return Fail("no libKuvCoop.so");
        if (!kuv_test::WaitUntil([&] { return waitReady() != nullptr; }, 30s))
            return Fail("the client is not ready");
        std::this_thread::sleep_for(500ms);
        // Bob can reach alice only once she is registered, so the pause gives the log-on time to
        // finish before the first call.
        send("kuv://kuv.cmd/?cmd=Regist?id=alice?passwd=wonderland");
        std::this_thread::sleep_for(3s);

        const std::string callUrl =
            std::string("kuv://kuv.cmd/?cmd=SendCall?uri=") + headless_phone::kBobUri + "?name=Bob";
        for (int i = 0; i < calls; ++i) {
            // Our call: the command URL, then our INVITE on the wire.
            const Clock::time_point asked = Clock::now();
            // The clock is read before this call, so the delivery of the command is part of the
            // figure. The end is the time stamped on the captured message, so a delay in finding
            // it adds nothing.
            send(callUrl.c_str());
            headless_phone::WireMessage invite;
            if (!wire.Find(
                    asked,
                    [](const headless_phone::WireMessage& m) {
                        // The proxy passes the INVITE on over the same interface; the source
                        // address picks the one that the client sent, and the start time keeps out
                        // those of earlier rounds.
                        return m.source == kPhoneIp && m.firstLine.rfind("INVITE ", 0) == 0;
                    },
                    kStep, &invite)) {
                return Fail("no INVITE from the client");
            }
            toInvite.push_back(Ms(invite.at - asked));
            if (!bob.control->WaitFor("CALL_ESTABLISHED", kStep)) return Fail("bob did not answer");
            std::this_thread::sleep_for(300ms);
            bob.control->Command("hangup");
            if (!bob.control->WaitFor("CALL_CLOSED", kStep)) return Fail("the call did not end");
            // The client must have left the first call before bob dials, or his call would meet a
            // busy line.
            if (!kuv_test::WaitUntil([] { return !Shown("In call"); }, kStep))
                return Fail("the in-call dialog stays");
            std::this_thread::sleep_for(300ms);

            // Bob's call: his INVITE reaching us, then the incoming-call dialog shown.
            const Clock::time_point dialled = Clock::now();
            // The time before dialling only limits the search. The figure starts at the INVITE's
            // arrival, so bob's own delay and the way through the proxy are left out.
            bob.control->Command("dial", headless_phone::kAliceUri);
            if (!wire.Find(
                    dialled,
                    [](const headless_phone::WireMessage& m) {
                        return m.destination == kPhoneIp && m.firstLine.rfind("INVITE ", 0) == 0;
                    },
                    kStep, &invite)) {
                return Fail("no INVITE to the client");
            }
            // Polled every 2 ms: the figure is late by at most that and one query.
            const Clock::time_point limit = Clock::now() + kStep;
            while (!Shown("Recieving") && Clock::now() < limit) std::this_thread::sleep_for(2ms);
            // The loop also ends at the time limit, so one more look tells a shown dialog from a
            // timeout.
            if (!Shown("Recieving")) return Fail("no incoming-call dialog");
            toDialog.push_back(Ms(Clock::now() - invite.at));
            std::this_thread::sleep_for(300ms);
            // Rejecting ends the call from our side, so the next round starts with no call open.
            if (!Click(folder.path(), "Recieving", 100, 125)) return Fail("no Reject");
            if (!bob.control->WaitFor("CALL_CLOSED", kStep))
                return Fail("the reject did not end it");
            std::this_thread::sleep_for(300ms);
        }
        const kuv_test::XWindowInfo window = kuv_test::FindXWindow(kTitle);
        kuv_test::CloseXWindow(window.id);
        client.Wait(20s);
        // The function pointers taken from the library are invalid after this.
        dlclose(coop);
    }
    std::printf("client call set-up through Kamailio, %d calls each way\n", calls);
    Print("peer's INVITE on the wire -> incoming dialog", toDialog);
    Print("call command URL -> our INVITE on the wire", toInvite);
    std::printf("(the dialog is found by asking the X server every 2 ms)\n\n");
    // The phone's program writes to the same output; text still buffered here would otherwise
    // appear after its figures when the output is a file or pipe.
    std::fflush(stdout);
    const std::string phone = kuv_test::ProgramFolder() + "/phone_setup_figures";
    // The second tool is optional: without it the run still counts as successful, but if it is
    // there, its failure becomes this program's.
    if (access(phone.c_str(), X_OK) == 0) {
        const std::string command = phone + " " + std::to_string(calls);
        return std::system(command.c_str()) == 0 ? 0 : 1;
    }
    return 0;
}
