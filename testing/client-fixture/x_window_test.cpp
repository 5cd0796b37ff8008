// Looking up the client's window while another client of the X server creates and destroys
// windows of its own, as a desktop's dialogs come and go: a window that goes between the
// listing and the look is skipped, never an X error that ends the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
