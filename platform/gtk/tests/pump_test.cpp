// The UI thread's queue on the GLib main context: posted messages from other
// threads, timers and nested loops, under the window core's loop and under a
// GTK main loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "afx/user.h"
#include "kuvgtk/gtk_backend.h"
#include "xvfb_session.h"

namespace kuvgtk::testing {
namespace {

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kEnterNested = WM_APP + 2;
constexpr UINT kLeaveNested = WM_APP + 3;
constexpr UINT kAfterNested = WM_APP + 4;
constexpr int kPings = 50;

struct Journal {
    std::vector<std::string> events;
    int pings = 0;
    int ticks = 0;
    int gtkTicks = 0;
    bool quitOnPings = false;
    bool nestedDone = false;
    int nestedDepth = 0;
};

Journal& Log() {
    static Journal journal;
    return journal;
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Journal& log = Log();
    switch (msg) {
        case kPing:
            ++log.pings;
            if (log.nestedDepth > 0) log.events.push_back("ping-in-nested");
            if (log.quitOnPings && log.pings == kPings) PostQuitMessage(7);
            return 0;
        case WM_TIMER:
            ++log.ticks;
            if (log.nestedDepth > 0) log.events.push_back("timer-in-nested");
            return 0;
        case kEnterNested: {
            log.events.push_back("enter");
            ++log.nestedDepth;
            MSG m;
            // A modal loop of its own, as DoModal runs it.
            while (!log.nestedDone && GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
            --log.nestedDepth;
            log.events.push_back("leave");
            PostMessage(hwnd, kAfterNested, 0, 0);
            return 0;
        }
        case kLeaveNested:
            log.events.push_back("leave-asked");
            log.nestedDone = true;
            return 0;
        case kAfterNested:
            log.events.push_back("after");
            PostQuitMessage(3);
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

class gtk_pump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartDisplay());
        Log() = Journal{};
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = "KuvGtkPumpTest";
            registered = RegisterClass(&wc) != 0;
        }
        hwnd_ = CreateWindowEx(0, "KuvGtkPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr,
                               nullptr);
        ASSERT_NE(hwnd_, nullptr);
        // GTK's own sources keep running while the queue's loops wait.
        gtkTick_ = g_timeout_add(
            5,
            [](gpointer) -> gboolean {
                ++Log().gtkTicks;
                return G_SOURCE_CONTINUE;
            },
            nullptr);
        // Nothing here may hang the test program.
        guard_ = g_timeout_add(
            15'000,
            [](gpointer) -> gboolean {
                if (gtk_main_level() > 0) gtk_main_quit();
                PostQuitMessage(99);
                return G_SOURCE_CONTINUE;
            },
            nullptr);
    }
    void TearDown() override {
        g_source_remove(gtkTick_);
        g_source_remove(guard_);
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    }

    // Posts kPings pings from another thread.
    std::thread Pinger() {
        HWND target = hwnd_;
        return std::thread([target] {
            for (int i = 0; i < kPings; ++i) {
                PostMessage(target, kPing, i, 0);
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    HWND hwnd_ = nullptr;
    guint gtkTick_ = 0;
    guint guard_ = 0;
};

int RunMessageLoop() {
    MSG m;
    int result = 0;
    while ((result = GetMessage(&m, nullptr, 0, 0)) > 0) DispatchMessage(&m);
    return result < 0 ? -1 : static_cast<int>(m.wParam);
}

TEST_F(gtk_pump, PostFromThreadReachesProcUnderGetMessage) {
    Log().quitOnPings = true;
    std::thread pinger = Pinger();
    const int code = RunMessageLoop();
    pinger.join();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(Log().pings, kPings);
    EXPECT_GT(Log().gtkTicks, 0) << "the GLib context ran while GetMessage waited";
}

TEST_F(gtk_pump, PostFromThreadReachesProcUnderGtkMain) {
    Log().quitOnPings = true;
    std::thread pinger = Pinger();
    gtk_main();  // the queue's source dispatches; WM_QUIT ends gtk_main
    pinger.join();
    EXPECT_EQ(Log().pings, kPings);
    // The WM_QUIT is kept for the next message loop, not lost.
    MSG m;
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 7u);
}

TEST_F(gtk_pump, QuitTakenWithoutWaitingLetsTheContextDispatchAgain) {
    PostQuitMessage(4);
    gtk_main();  // the source finds the quit, puts it back and ends gtk_main
    // A loop takes the quit at once, without waiting through the pump.
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    // Whatever iterates the GLib context dispatches the queue again.
    PostMessage(hwnd_, kPing, 0, 0);
    const gint64 end = g_get_monotonic_time() + 2'000'000;
    while (Log().pings == 0 && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(Log().pings, 1);
}

TEST_F(gtk_pump, TimerFiresUnderGetMessageAndGtkMain) {
    ASSERT_NE(SetTimer(hwnd_, 5, 20, nullptr), 0u);
    ASSERT_TRUE(RunUntil([] { return Log().ticks >= 3; }, 5000))
        << "ticks while the GLib context runs";
    const int before = Log().ticks;
    const guint stop = g_timeout_add(
        200,
        [](gpointer) -> gboolean {
            PostQuitMessage(1);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_EQ(RunMessageLoop(), 1);
    (void)stop;
    EXPECT_GE(Log().ticks - before, 3) << "ticks while GetMessage waits";
    KillTimer(hwnd_, 5);
}

TEST_F(gtk_pump, NestedLoopInHandlerKeepsDispatching) {
    ASSERT_NE(SetTimer(hwnd_, 9, 10, nullptr), 0u);
    PostMessage(hwnd_, kEnterNested, 0, 0);
    std::thread pinger;
    // Once the nested loop runs: pings from a thread, a timer, and GTK's own
    // source, which finally ends the nested loop.
    HWND target = hwnd_;
    const guint ender = g_timeout_add(
        150,
        [](gpointer data) -> gboolean {
            PostMessage(static_cast<HWND>(data), kLeaveNested, 0, 0);
            return G_SOURCE_REMOVE;
        },
        target);
    pinger = Pinger();
    EXPECT_EQ(RunMessageLoop(), 3);
    pinger.join();
    (void)ender;
    KillTimer(hwnd_, 9);
    const auto& events = Log().events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "enter");
    auto count = [&](const std::string& what) {
        return std::count(events.begin(), events.end(), what);
    };
    EXPECT_GT(count("ping-in-nested"), 0);
    EXPECT_GT(count("timer-in-nested"), 0);
    EXPECT_EQ(count("leave-asked"), 1);
    // The nested loop returned to its handler, then the outer loop went on.
    const std::vector<std::string> tail(events.end() - 3, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"leave-asked", "leave", "after"}));
    EXPECT_GT(Log().gtkTicks, 0);
}

TEST_F(gtk_pump, PeekMessageLoopKeepsGtkAlive) {
    Log().quitOnPings = false;
    PostMessage(hwnd_, kPing, 0, 0);
    const int ticksBefore = Log().gtkTicks;
    MSG m;
    const gint64 end = g_get_monotonic_time() + 300'000;
    while (g_get_monotonic_time() < end) {
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        g_usleep(1000);
    }
    EXPECT_EQ(Log().pings, 1);
    EXPECT_GT(Log().gtkTicks, ticksBefore) << "PeekMessage ran GTK's ready sources";
}

}  // namespace
}  // namespace kuvgtk::testing
