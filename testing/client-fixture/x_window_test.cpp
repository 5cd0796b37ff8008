// Looking at windows on an X server where other windows come and go: a
// window destroyed while the search reads it is passed over, and the window
// that stays is found every time; a screenshot of no window or of a gone one
// is refused instead of waiting without end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "testing/client_fixture.h"
#include "testing/xvfb_server.h"
// After the test headers: Xlib's macros (None, Bool) would clash with them.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// A mapped top-level window with this title, on a connection of its own.
Window MapWindow(Display* display, const char* title) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
    XStoreName(display, window, title);
    XMapWindow(display, window);
    return window;
}

TEST(XWindowSearch, PassesOverWindowsThatGoWhileItReadsThem) {
    ASSERT_NE(XInitThreads(), 0);
    kuv_test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    setenv("DISPLAY", xvfb.display().c_str(), 1);

    Display* steady = XOpenDisplay(nullptr);
    ASSERT_NE(steady, nullptr);
    MapWindow(steady, "Steady");
    XSync(steady, False);

    std::atomic<bool> stop{false};
    std::atomic<int> flickers{0};
    std::thread flicker([&] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        while (!stop.load()) {
            const Window window = MapWindow(display, "Flicker");
            XSync(display, False);
            XDestroyWindow(display, window);
            XSync(display, False);
            ++flickers;
        }
        XCloseDisplay(display);
    });
    int searches = 0;
    int found = 0;
    for (const auto end = std::chrono::steady_clock::now() + 3s;
         std::chrono::steady_clock::now() < end; ++searches) {
        found += kuv_test::FindXWindow("Steady").id != 0 ? 1 : 0;
        kuv_test::FindXWindows("Flicker");
    }
    stop = true;
    flicker.join();
    XCloseDisplay(steady);
    EXPECT_GT(flickers.load(), 100);
    EXPECT_EQ(found, searches);
}

// import asks for a window to be picked with the mouse when it finds none by the id given, and
// waits for that without end: no window, or one that is gone, is refused instead.
TEST(XWindowSnapshot, NoWindowOrAGoneOneIsRefused) {
    kuv_test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb";
    kuv_test::ClientEnvironment env(xvfb.display());
    Display* display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow(display, gone);
    XDestroyWindow(display, gone);
    XSync(display, False);
    const Window shown =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
    XMapWindow(display, shown);
    XSync(display, False);
    const std::string folder = ::testing::TempDir();
    struct Case {
        unsigned long id;
        bool written;
    };
    for (const Case& c : {Case{0, false}, Case{gone, false}, Case{shown, true}}) {
        const std::string png = folder + "/snapshot-" + std::to_string(c.id) + ".png";
        std::remove(png.c_str());
        EXPECT_EQ(kuv_test::SnapshotXWindow(c.id, png), c.written) << c.id;
        EXPECT_EQ(std::ifstream(png).good(), c.written) << c.id;
        std::remove(png.c_str());
    }
    XCloseDisplay(display);
}

}  // namespace
