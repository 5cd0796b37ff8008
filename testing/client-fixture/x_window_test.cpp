// Looking for windows on an X server where other windows come and go: a
// window destroyed while the search reads it is passed over, and the window
// that stays is found every time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testing/client_fixture.h"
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

}  // namespace
