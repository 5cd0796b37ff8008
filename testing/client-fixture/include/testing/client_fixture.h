// Test support for running the client program. Each test gives the client a
// program folder of its own (the program and the cooperation library hard
// linked or copied into it, with the pages, sounds and settings file: the
// program folder comes from /proc/self/exe), its own XDG_RUNTIME_DIR,
// XDG_CONFIG_HOME and TMPDIR and a private X server, so tests can run in
// parallel and never meet a client of another test or of the user.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/peer_process.h"
#include "testing/xvfb_server.h"

namespace kuv_test {

// A program folder of its own under the build tree, removed with its files.
class ClientFolder {
public:
    // `program`: the built program (in the test's program folder) to install
    // as the folder's KuvClient.
    explicit ClientFolder(const std::string& program = "KuvClient");
    // The same from another program folder (a product build's, for figures).
    ClientFolder(const std::string& program, const std::string& fromFolder);
    ~ClientFolder();
    ClientFolder(const ClientFolder&) = delete;
    ClientFolder& operator=(const ClientFolder&) = delete;

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    std::string client() const { return path_ + "/KuvClient"; }
    // Writes a file of the folder (e.g. "KuvClient.ini"); returns its path.
    std::string Write(const std::string& name, const std::string& text) const;
    std::string Read(const std::string& name) const;
    // Puts a program of the test's folder into another folder of its own
    // (outside the program folder); returns its path.
    std::string InstallElsewhere(const std::string& program);

private:
    std::string path_;
    std::vector<std::string> others_;
    bool ok_ = false;
};

// The per-user folders and display of the clients this test starts, set in
// this process's environment (children inherit them) and restored after; the
// sound device variables a test sets meanwhile are restored too.
class ClientEnvironment {
public:
    // `display`: the X server's ":N", or empty for none.
    explicit ClientEnvironment(const std::string& display);
    ~ClientEnvironment();
    ClientEnvironment(const ClientEnvironment&) = delete;
    ClientEnvironment& operator=(const ClientEnvironment&) = delete;

    const std::string& runtimeDir() const { return runtime_; }
    const std::string& configHome() const { return config_; }
    // The private temporary folder (TMPDIR).
    std::string tempDir() const { return root_ + "/tmp"; }
    // Sets this environment's per-user folders in the process again (after
    // another environment made later took their place), so commands, the
    // ready flag and new children go to this environment's clients.
    void Apply() const;

private:
    std::string root_;
    std::string runtime_;
    std::string config_;
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved_;
};

// One client process (its output in a file of the folder), stopped when it goes.
class ClientProcess {
public:
    ClientProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& outputFile);
    // The exit code, or -1 when it did not end within the limit.
    int Wait(std::chrono::milliseconds limit) { return process_.Wait(limit); }
    void Stop() { process_.Stop(); }
    // The process id while it runs, else -1.
    pid_t pid() const { return process_.pid(); }

private:
    PeerProcess process_;
};

// Polls `done` every 50 ms until it holds or the limit passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A top-level window of the X server named by DISPLAY.
struct XWindowInfo {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    int pid = 0;  // _NET_WM_PID, 0 when not set
};
// The first mapped top-level window with this title; id 0 when there is none.
XWindowInfo FindXWindow(const std::string& title);
// Every mapped top-level window with this title.
std::vector<XWindowInfo> FindXWindows(const std::string& title);
// Asks the window to close as the desktop's close button does (WM_DELETE_WINDOW).
bool CloseXWindow(unsigned long id);
// Writes what the window shows to a PNG file; false when there is no such window, or it
// could not be read within 10 s.
bool SnapshotXWindow(unsigned long id, const std::string& pngPath);

// A rectangle and a point of a window, in the window's own pixels.
struct WindowArea {
    int left = 0;
    int top = 0;
    int right = 1 << 15;  // past the last column; cut to the window
    int bottom = 1 << 15;
};
struct WindowPoint {
    int x = -1;
    int y = -1;
};
// Where a colour (0xRRGGBB, each channel within `tolerance`) first shows in
// the area of what the window shows, in reading order: the topmost row that
// holds it, and the leftmost pixel of it in that row and the 12 rows below
// (one line of text, whose letters start at different heights). False when
// it shows nowhere there or the window cannot be read.
bool FindColourInXWindow(unsigned long id, unsigned int rgb, const WindowArea& area,
                         WindowPoint* at, int tolerance = 24);

}  // namespace kuv_test
