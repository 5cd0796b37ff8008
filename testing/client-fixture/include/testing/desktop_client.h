// Test support for end-to-end tests of the client on a desktop: one
// DesktopClient is one client program with its own program folder, per-user
// folders and log, on the private X server of the test, driven as a user and
// other programs drive it - command URLs through the cooperation library,
// clicks and keys through xdotool - and looked at through its windows.
// Several may share one X server; each finds only its own windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testing/client_fixture.h"

namespace kuv_test {

// The title of the client's main window.
inline constexpr const char* kClientTitle = "Orvik VoIP Software";

// Why end-to-end tests cannot run on this machine (xdotool missing), or empty.
std::string MissingDesktopTool();

// Runs xdotool on the X server named by DISPLAY with these arguments; its
// output is written to `outputFile`. True when it succeeded.
bool Xdotool(const std::vector<std::string>& args, const std::string& outputFile);

// The titles of every visible window of the X server, one per line, for
// failure messages.
std::string VisibleTitles(const std::string& workFile);

class DesktopClient {
public:
    // Makes the client's per-user folders (in this process's environment
    // until the next DesktopClient is made) and its program folder with the
    // built SIP plug-in. `display` is the X server's ":N".
    explicit DesktopClient(const std::string& display);
    ~DesktopClient();
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;

    bool ok() const { return ok_; }
    ClientFolder& folder() { return *folder_; }
    const ClientFolder& folder() const { return *folder_; }
    const ClientEnvironment& environment() const { return *environment_; }

    // Writes the SIP control's config.ini and the client's KuvClient.ini.
    void WriteSettings(const std::string& configIni, const std::string& clientIni);

    // Makes this client's per-user folders the process's again: the ready
    // flag, command URLs and children started now go to this client.
    void Use() const { environment_->Apply(); }

    // Starts the program with these arguments (its output in client.log) and
    // waits until its main window is mapped. False when it never showed.
    bool Start(const std::vector<std::string>& args = {},
               std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The process id of the client last started (kept after it ended), -1
    // before the first start.
    pid_t pid() const { return pid_; }
    // Whether the client set its ready flag (its logon page loaded).
    bool Ready() const;
    bool WaitReady(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Hands a command URL to the client from another program, through the
    // cooperation library of its folder, as a page link or script does.
    // True when the sender ended successfully.
    bool Deliver(const std::string& url) const;
    // Waits for the ready flag, then logs on through the Regist command URL.
    bool LogOn(const std::string& user, const std::string& password,
               const std::string& more = "?auto=0") const;

    // The first visible window of this client with exactly this title; id 0
    // when there is none.
    XWindowInfo Window(const std::string& title) const;
    // Every visible window of this client with exactly this title.
    std::vector<XWindowInfo> Windows(const std::string& title) const;
    bool Shown(const std::string& title) const { return Window(title).id != 0; }
    bool WaitShown(const std::string& title, std::chrono::milliseconds limit) const;
    bool WaitGone(const std::string& title, std::chrono::milliseconds limit) const;

    // A left click at a point of this client's window with the title.
    bool Click(const std::string& title, int x, int y) const;
    // A click at a point given as fractions of the window's size.
    bool ClickAt(const std::string& title, double fx, double fy) const;
    // A click in the middle of a dialog's grid cell rectangle (5-pixel cells
    // under the 22-pixel caption band).
    bool ClickCells(const std::string& title, int x, int y, int w, int h) const;
    // Gives the keyboard focus to this client's window with the title.
    bool Focus(const std::string& title) const;
    // A key (xdotool's name for it) or text typed into whatever has the
    // keyboard focus, `delayMs` between two characters.
    bool Key(const std::string& key) const;
    bool Type(const std::string& text, int delayMs = 30) const;
    // Writes what the window shows to a PNG file.
    bool Snapshot(const std::string& title, const std::string& pngPath) const;

    // Asks the main window to close as the desktop's close button does and
    // waits for the program to end: its exit code, -1 when it did not end.
    int Close(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits for the program to end by itself: its exit code, -1 when it did not.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Ends the program at once (SIGKILL).
    void Kill();

    // The client's output and the visible windows, for failure messages.
    std::string Log() const;

private:
    std::string Work(const std::string& name) const { return folder_->path() + "/" + name; }

    std::unique_ptr<ClientEnvironment> environment_;
    std::unique_ptr<ClientFolder> folder_;
    std::unique_ptr<ClientProcess> process_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

}  // namespace kuv_test
