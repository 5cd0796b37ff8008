// The client's windows on the X server as the tests see them: a lookup while another client
// creates and destroys windows, as dialogs come and go, skips a window that goes between the
// listing and the look, never ending the process with an X error; a screenshot of no window or
// of a gone one is refused instead of waiting without end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "testing/client_fixture.h"
#include "testing/xvfb_server.h"

// Last: Xlib defines macros (None, Bool) that GoogleTest's headers use as names.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

TEST(XWindowLookup, WindowsVanishingDuringTheLookupAreSkipped) {
    kuv_test::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb";
    kuv_test::ClientEnvironment env(xvfb.display());
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread churn([&] {
        Display* display = XOpenDisplay(xvfb.display().c_str());
        if (display == nullptr) return;
        while (!stop) {
            const Window window =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
            XStoreName(display, window, "Recieving");
            XMapWindow(display, window);
            XSync(display, False);
            XDestroyWindow(display, window);
            XSync(display, False);
            ++made;
        }
        XCloseDisplay(display);
    });
    int lookups = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end; ++lookups) {
        EXPECT_EQ(kuv_test::FindXWindow("In call").id, 0u);
    }
    stop = true;
    churn.join();
    EXPECT_GT(made.load(), 100);
    EXPECT_GT(lookups, 100);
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
