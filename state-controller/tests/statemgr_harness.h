// A client for the controller under test: a real window of the layer that receives
// every record, a pump that routes each WM_NOTIFY record to the controller as the
// client's document does and then releases and deletes it as the client's frame
// does, and the scripted SIP control plug-in behind the controller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scripted-sip-control/kuv_scripted_sip.h"
#include "state-controller/kuv_state_mgr.h"
#include "win/module.h"
#include "win/window.h"

namespace statemgr_test {

// One record the client's window saw, in the order it saw them.
struct Seen {
    int code = 0;
    int stateId = 0;        // KUVUI_StateChanged
    UINT afterCommand = 0;  // KUVUI_StateChanged
    int callId = 0;         // the control the record carries or names (fake's id), 0 none
    int result = 0;         // records with a result
    std::string text;       // KUVUI_IMReceived
    bool claimed = false;   // the controller's map claimed it
};

inline constexpr const char* kUserUri = "sip:alice@127.0.0.1";
inline constexpr const char* kUserName = "Alice";
inline constexpr const char* kUserPassword = "secret";
inline constexpr const char* kUserId = "alice";

class Harness {
public:
    Harness();
    ~Harness();

    kuv_scripted::IScript& Script() { return *m_script; }
    CKuvStateMgr& Mgr() { return *m_mgr; }
    HWND Window() const { return m_hWnd; }

    // Routes every queued record; returns what the window saw. Also remembers the
    // line's state from the state changes.
    std::vector<Seen> Pump();
    // Pump() and the codes alone.
    std::vector<int> PumpCodes();
    int State() const { return m_state; }

    // What the window saw while the harness made the controller.
    const std::vector<Seen>& Initial() const { return m_initial; }

    // Deletes the controller after pumping the queue dry, then drains the queue.
    void DestroyMgr();
    // Deletes the controller with whatever is still queued, then drains the queue.
    // Records left once the controller is gone are deleted unread: their controls
    // belonged to a SIP control that no longer exists.
    void DestroyMgrNow();
    // Destroys the client's window (its queue is pumped first).
    void DestroyWindow();
    bool MgrAlive() const { return m_mgr != nullptr; }

    // The client's log-on: Init with the user's texts and the registration result.
    bool LogOn(int registerResult = 1);

    HWND m_hWnd = nullptr;

private:
    void Route(MSG& msg, std::vector<Seen>& seen);

    HMODULE m_plugin = nullptr;
    kuv_scripted::IScript* m_script = nullptr;
    std::unique_ptr<CKuvStateMgr> m_mgr;
    int m_state = 0;
    std::vector<Seen> m_initial;
};

// Log lines of controls only (those with a dot: "c3.Call(...)", "m2.deleted").
std::vector<std::string> ControlLines(const std::vector<std::string>& log);
bool Contains(const std::vector<std::string>& log, const std::string& line);
// The position of a line in the log, -1 when absent.
int IndexOf(const std::vector<std::string>& log, const std::string& line);

}  // namespace statemgr_test
