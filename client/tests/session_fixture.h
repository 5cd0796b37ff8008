// The client's window, document and view on the headless backend, with the
// scripted SIP control behind the document's state controller. The test's
// pump dispatches what is queued and writes down what was posted to the main
// window: "cmd N" (WM_COMMAND), "exec N" ("WM_KUV_CMDEXEC") and "close";
// commands that a test holds (and WM_CLOSE) are written down and not run.
// Message boxes are written down instead of shown.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client_app.h"
#include "client_doc.h"
#include "client_frame.h"
#include "scripted-sip-control/kuv_scripted_sip.h"
#include "testing/client_fixture.h"

namespace client_test {

inline constexpr const char* kScriptedControl = "KuvScriptedSip.dll";

class CSessionTestApp : public CKuvClientApp {
public:
    BOOL InitInstance() override;
    int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;

    std::vector<std::string> boxes;  // "type:text"
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return frame_ != nullptr && doc_ != nullptr && script_ != nullptr; }
    CKuvClientFrame& Frame() { return *frame_; }
    CKuvClientDoc& Doc() { return *doc_; }
    kuv_scripted::IScript& Script() { return *script_; }
    CSessionTestApp& App();
    // The temporary folder that holds this session's local history (the History folder and
    // the history script's place), removed with the session, so no test writes into the
    // program folder.
    const std::string& HistoryRoot() const { return historyRoot_; }

    // Runs the queue dry; returns what was posted to the main window meanwhile.
    std::vector<std::string> Pump();
    // Only the "cmd N" entries of a pump.
    std::vector<std::string> PumpCommands();
    void Hold(UINT nID) { held_.insert(nID); }
    // Every command is written down and none runs ("WM_KUV_CMDEXEC" still runs).
    void HoldAll(bool on = true) { holdAll_ = on; }
    void Release(UINT nID) { held_.erase(nID); }
    // Lets WM_CLOSE run (closing the document) instead of writing it down.
    void AllowClose() { allowClose_ = true; }

    // The document's controller over the scripted control, in state 13.
    bool StartController();
    // StartController, then a log-on that the control confirms: state 2.
    bool LogOn(const char* id = "alice", const char* password = "secret");
    // Binds the document's alert player to the main window, as STARTUP does in
    // the program; a session runs no STARTUP, so its alerts are silent without.
    void BindAlerts();
    // Closes the document (and the window) as the framework's close does.
    void Close();
    bool closed() const { return frame_ == nullptr; }

private:
    kuv_test::ClientEnvironment env_{""};
    HMODULE plugin_ = nullptr;
    kuv_scripted::IScript* script_ = nullptr;
    CKuvClientFrame* frame_ = nullptr;
    CKuvClientDoc* doc_ = nullptr;
    std::set<UINT> held_;
    bool allowClose_ = false;
    bool holdAll_ = false;
    std::string historyRoot_;
};

// "cmd N" for a command id.
std::string Cmd(UINT nID);
std::string Exec(UINT nID);

}  // namespace client_test
