// Test support: every test program of the GTK backend runs on its own virtual
// display. The first test that needs it starts Xvfb on a free display number,
// points DISPLAY at it and opens it with the backend installed; the display
// stops when the program ends.
#pragma once

#include <functional>
#include <string>

#include "win/window.h"

namespace kuvgtk::testing {

// Starts the display and the backend once per program; false (and the test
// should fail) when either could not be started.
[[nodiscard]] bool StartDisplay();

// Runs the GLib main context until done() holds or timeoutMs passed; true when done.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the GLib main context for about ms milliseconds.
void RunFor(int ms);

// A folder made by mkdtemp for this test, removed with its files afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file into the folder; returns its path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

// Where pictures that people can look at are written in the build tree.
std::string ScreenshotDir();

}  // namespace kuvgtk::testing
