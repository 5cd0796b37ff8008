// Posting: order across threads, dead windows, quit, filters.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "test_window.h"
#include "win/keyboard.h"

namespace {

using win_test::Handler;
using win_test::MakeWindow;

// These tests check the posting half of the message queue: which posts are accepted, the order in
// which they come out, and what filters, window destruction and quit do to them. Most cases post
// with wParam or lParam as a tag, then empty the calling thread's queue without dispatching and
// compare the tags. Queued messages belong to the thread and outlast a test body, so a test has to
// leave the queue empty for the next one. Tests with helper threads join them before reading
// results, since the drain stops at the first moment the queue is empty.
constexpr UINT kItem = WM_APP + 1;

// The part of a MSG the tests compare. The window handle is left out, so a test that needs it must
// read the MSG itself.
struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Removes messages until PeekMessage finds none and returns them in retrieval order. It never
// waits and never dispatches, so no window handler sees these messages. With min and max both 0
// there is no range limit.
std::vector<Posted> PeekAll(HWND filter = nullptr, UINT min = 0, UINT max = 0) {
    std::vector<Posted> seen;
    MSG msg{};
    while (PeekMessage(&msg, filter, min, max, PM_REMOVE)) {
        seen.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return seen;
}

struct OrderCase {
    int threads;
    int perThread;
};

// Lets a failing parameterized test show the case in words instead of raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.threads << " threads x " << c.perThread;
}

class PostOrder : public ::testing::TestWithParam<OrderCase> {};

// Every thread's messages arrive in the order it posted them, and none is lost.
TEST_P(PostOrder, KeepsOrderPerThreadOfOrigin) {
    const auto [threads, perThread] = GetParam();
    HWND hwnd = MakeWindow(nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Holds every poster until all of them have started, so that their loops overlap instead of
    // running one after another.
    std::latch go(threads);
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while earlier threads run. Everything
        // else is by reference, which holds because the threads are joined before those locals go
        // away.
        posters.emplace_back([&, t] {
            go.arrive_and_wait();
            for (int i = 0; i < perThread; ++i) {
                ASSERT_TRUE(PostMessage(hwnd, kItem, static_cast<WPARAM>(t), i));
            }
        });
    }
    // Without the join, PeekAll could find the queue empty for a moment and return before the last
    // posts arrive.
    for (auto& poster : posters) poster.join();

    // next[t] is the lParam that must come next from thread t. If the queue holds (thread 2, 0),
    // (thread 3, 0), (thread 2, 1), next[2] goes from 0 to 2 and next[3] to 1. Threads may
    // interleave freely, but a swapped or repeated item within one thread breaks the match.
    std::vector<LPARAM> next(static_cast<std::size_t>(threads), 0);
    const auto seen = PeekAll();
    // The total catches lost messages at the end of a thread's run, which the per-thread counters
    // would not notice. The 4 x 500 case must give 2000.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& m : seen) {
        ASSERT_EQ(m.message, kItem);
        EXPECT_EQ(m.lParam, next[m.wParam]++) << "thread " << m.wParam;
    }
    DestroyWindow(hwnd);
}

INSTANTIATE_TEST_SUITE_P(
    Threads, PostOrder, ::testing::Values(OrderCase{1, 200}, OrderCase{4, 500}, OrderCase{16, 100}),
    [](const auto& info) {
        // Gives names such as 4x500. Test names may hold only letters, digits and underscores, and
        // each must be unique within the suite.
        return std::to_string(info.param.threads) + "x" + std::to_string(info.param.perThread);
    });

// Posts that happen one after another (handed over between threads) arrive in
// that order.
TEST(Post, KeepsArrivalOrderAcrossThreads) {
    HWND hwnd = MakeWindow(nullptr);
    constexpr int kThreads = 6;
    std::vector<std::thread> posters;
    // The number of the next post overall. Thread t owns the numbers round * 6 + t, so thread 2
    // posts number 8 in round 1, after thread 1 has posted 7.
    std::atomic<int> turn{0};
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                while (turn.load() != round * kThreads + t) std::this_thread::yield();
                PostMessage(hwnd, kItem, static_cast<WPARAM>(t), round * kThreads + t);
                // Raised only after PostMessage has returned, so the next thread cannot start its
                // post before this one is finished.
                turn.fetch_add(1);
            }
        });
    }
    for (auto& poster : posters) poster.join();
    const auto seen = PeekAll();
    ASSERT_EQ(seen.size(), 20u * kThreads);
    // The lParam is the overall post number, so the queue must read 0 to 119 without a gap or a
    // swap.
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].lParam, LPARAM(i));
    DestroyWindow(hwnd);
}

// The post comes from the window's own thread, where a direct call to the handler would be
// possible. The count must stay 0 until the queue is drained.
TEST(Post, NeverDispatchesInline) {
    int calls = 0;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == kItem) ++calls;
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    ASSERT_TRUE(PostMessage(hwnd, kItem, 0, 0));
    EXPECT_EQ(calls, 0);
    win_test::DrainQueue();
    EXPECT_EQ(calls, 1);
    DestroyWindow(hwnd);
}

TEST(Post, ToDeadWindowFails) {
    HWND hwnd = MakeWindow(nullptr);
    ASSERT_TRUE(DestroyWindow(hwnd));
    // Cleared first, so that the code read below can only come from the failing post and not from
    // an earlier call.
    SetLastError(0);
    EXPECT_FALSE(PostMessage(hwnd, kItem, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    // The last error is kept per thread, so the other thread clears and reads its own. The dead
    // handle must be refused there as well, not just on the thread that owned the window.
    std::thread other([&] {
        SetLastError(0);
        EXPECT_FALSE(PostMessage(hwnd, kItem, 0, 0));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    });
    other.join();
    // A refused post must not leave a message behind.
    EXPECT_TRUE(PeekAll().empty());
}

// The messages of the doomed window lie on both sides of the kept one, so dropping just the head
// or the tail of the queue would not pass. Of 1, 2, 3 only 2 remains.
TEST(Post, DestroyDropsQueuedMessagesOfThatWindowOnly) {
    HWND doomed = MakeWindow(nullptr);
    HWND kept = MakeWindow(nullptr);
    PostMessage(doomed, kItem, 1, 0);
    PostMessage(kept, kItem, 2, 0);
    PostMessage(doomed, kItem, 3, 0);
    DestroyWindow(doomed);
    const auto seen = PeekAll();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, 2u);
    DestroyWindow(kept);
}

TEST(Post, QuitComesAfterQueuedMessages) {
    HWND hwnd = MakeWindow(nullptr);
    PostMessage(hwnd, kItem, 1, 0);
    // Quit is requested between two posts, yet it must be retrieved after both: the expected order
    // is 1, 2, then WM_QUIT with exit code 7.
    PostQuitMessage(7);
    PostMessage(hwnd, kItem, 2, 0);
    MSG msg{};
    std::vector<WPARAM> order;
    BOOL got;
    while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) order.push_back(msg.wParam);
    // GetMessage returns 0 for WM_QUIT and -1 for an error. Both end the loop above, so the value
    // is checked to tell them apart.
    EXPECT_EQ(got, FALSE);
    EXPECT_EQ(msg.message, UINT{WM_QUIT});
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "quit is delivered once";
    DestroyWindow(hwnd);
}

struct FilterCase {
    const char* name;
    int filterWindow;  // -1: thread only, 0: none, 1: parent, 2: other
    UINT min;
    UINT max;
    std::vector<WPARAM> expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class PeekFilter : public ::testing::TestWithParam<FilterCase> {};

// Four messages are tagged 1 to 4 by wParam: parent, child, other window, and one posted to no
// window. Each case states which tags its filter lets through, in posting order.
TEST_P(PeekFilter, TakesOnlyWhatTheFilterAccepts) {
    const auto& c = GetParam();
    HWND parent = MakeWindow(nullptr);
    HWND child = MakeWindow(nullptr, parent, 5);
    HWND other = MakeWindow(nullptr);
    PostMessage(parent, kItem, 1, 0);
    PostMessage(child, kItem + 1, 2, 0);
    PostMessage(other, kItem, 3, 0);
    PostMessage(nullptr, kItem + 2, 4, 0);
    // A window filter of -1 asks PeekMessage for messages that carry no window handle, while a
    // null filter takes those and the window messages alike.
    HWND filter = c.filterWindow == -1  ? reinterpret_cast<HWND>(static_cast<intptr_t>(-1))
                  : c.filterWindow == 1 ? parent
                  : c.filterWindow == 2 ? other
                                        : nullptr;
    std::vector<WPARAM> got;
    for (const auto& m : PeekAll(filter, c.min, c.max)) got.push_back(m.wParam);
    EXPECT_EQ(got, c.expected);
    // Removes what the filter left, because the thread's queue is shared with the tests that
    // follow.
    PeekAll();
    // The child is destroyed along with its parent, so it needs no call of its own.
    DestroyWindow(parent);
    DestroyWindow(other);
}

// Both ends of the range are included: kItem + 1 to kItem + 2 takes tags 2 and 4. A window filter
// also accepts the window's children, so the parent alone gives 1 and 2, and adding the range
// kItem to kItem cuts that to 1.
INSTANTIATE_TEST_SUITE_P(Filters, PeekFilter,
                         ::testing::Values(FilterCase{"all", 0, 0, 0, {1, 2, 3, 4}},
                                           FilterCase{"windowAndChildren", 1, 0, 0, {1, 2}},
                                           FilterCase{"otherWindow", 2, 0, 0, {3}},
                                           FilterCase{"threadOnly", -1, 0, 0, {4}},
                                           FilterCase{"range", 0, kItem + 1, kItem + 2, {2, 4}},
                                           FilterCase{"windowAndRange", 1, kItem, kItem, {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Peek, NoRemoveLeavesTheMessage) {
    HWND hwnd = MakeWindow(nullptr);
    PostMessage(hwnd, kItem, 9, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_EQ(msg.hwnd, hwnd);
    ASSERT_EQ(PeekAll().size(), 1u);
    DestroyWindow(hwnd);
}

// A thread may read only its own queue. GetMessage reports the refusal as -1, which is nonzero, so
// a loop that tests just for nonzero would keep running.
TEST(Peek, RejectsWindowOfAnotherThread) {
    win_test::UiThread ui;
    HWND foreign = nullptr;
    ui.Run([&] { foreign = MakeWindow(nullptr); });
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, foreign, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessage(&msg, foreign, 0, 0), -1);
    // A window can be destroyed only by the thread that created it, hence the second trip to the
    // UI thread.
    ui.Run([&] { DestroyWindow(foreign); });
}

TEST(PostThread, ReachesTheThreadQueueAndFailsForUnknownThreads) {
    std::promise<DWORD> started;
    auto id = started.get_future();
    std::vector<WPARAM> got;
    std::thread receiver([&] {
        MSG msg{};
        // The first queue call gives the thread its message queue. It must come before the id is
        // published, or the first PostThreadMessage could fail for want of a queue.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        started.set_value(win_test::ThisThreadId());
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            EXPECT_EQ(msg.hwnd, nullptr);
            got.push_back(msg.wParam);
        }
    });
    const DWORD receiverId = id.get();
    EXPECT_TRUE(PostThreadMessage(receiverId, kItem, 1, 0));
    EXPECT_TRUE(PostThreadMessage(receiverId, kItem, 2, 0));
    // Ends the receiver's GetMessage loop, which the join below depends on.
    EXPECT_TRUE(PostThreadMessage(receiverId, WM_QUIT, 0, 0));
    receiver.join();
    // got is written by the receiver without a lock and may be read here only because the thread
    // has been joined.
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2}));
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(receiverId, kItem, 3, 0)) << "its queue went with the thread";
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_THREAD_ID});
}

TEST(Wait, WaitMessageReturnsForAPostFromAnotherThread) {
    std::promise<DWORD> started;
    auto id = started.get_future();
    std::atomic<bool> woke{false};
    WPARAM got = 0;
    std::thread waiter([&] {
        MSG msg{};
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        started.set_value(win_test::ThisThreadId());
        // The post may arrive before or during this call. The earlier peek saw an empty queue, so
        // the message still counts as new and the wait must return either way.
        WaitMessage();
        woke = true;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) got = msg.wParam;
    });
    const DWORD waiterId = id.get();
    ASSERT_TRUE(PostThreadMessage(waiterId, kItem, 8, 0));
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(got, 8u);
}

TEST(Wait, WaitMessageReturnsAtOnceForAMessageNotYetLookedAt) {
    // Posting to a null window puts the message in the calling thread's own queue. Nobody else
    // posts here, so a wait that overlooked it would hang the test.
    PostMessage(nullptr, kItem, 1, 0);
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(PeekAll().size(), 1u);
}

}  // namespace

namespace {

// A desktop's translator: key 'A' gives 'a', every other key nothing.
UINT LetterA(const MSG& msg) {
    // Zero stands for no character, as the 'B' case below relies on.
    return msg.wParam == 'A' ? 'a' : 0;
}

}  // namespace

// TranslateMessage makes the character of a key-down the very next message,
// ahead of what was posted before it, and says TRUE for every key message.
TEST(PostTranslate, AKeyDownsCharacterComesNext) {
    HWND hwnd = MakeWindow(nullptr);
    ASSERT_NE(hwnd, nullptr);
    win::SetKeyTranslator(&LetterA);
    struct Case {
        UINT message;
        WPARAM key;
        BOOL translated;
        std::vector<UINT> next;  // the messages then in the queue
    };
    // 'B' has no character and a key-up makes none, yet both are key messages and report TRUE.
    // WM_APP with the same wParam 'A' is no key message and reports FALSE.
    const Case cases[] = {
        {WM_KEYDOWN, 'A', TRUE, {WM_CHAR, kItem}},
        {WM_KEYDOWN, 'B', TRUE, {kItem}},
        {WM_KEYUP, 'A', TRUE, {kItem}},
        {WM_APP, 'A', FALSE, {kItem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Queued before the translation, so a WM_CHAR that was merely appended would come out
        // second and fail the first case.
        ASSERT_TRUE(PostMessage(hwnd, kItem, 0, 0));
        MSG key{};
        key.hwnd = hwnd;
        key.message = c.message;
        key.wParam = c.key;
        // The character must carry the same lParam as its key-down, which is compared below.
        key.lParam = 0x001E0001;
        EXPECT_EQ(TranslateMessage(&key), c.translated);
        std::vector<UINT> next;
        // The drain also empties the queue for the next case. The key message itself was never
        // posted, so it does not appear here.
        for (const Posted& p : PeekAll()) {
            next.push_back(p.message);
            if (p.message == WM_CHAR) {
                EXPECT_EQ(p.wParam, static_cast<WPARAM>('a'));
                EXPECT_EQ(p.lParam, key.lParam);
            }
        }
        EXPECT_EQ(next, c.next);
    }
    // The translator outlives the window and this test unless it is taken out. Without one a
    // key-down still reports TRUE but queues nothing.
    win::SetKeyTranslator(nullptr);
    MSG key{hwnd, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_TRUE(TranslateMessage(&key));
    EXPECT_TRUE(PeekAll().empty()) << "no translator, no characters";
    DestroyWindow(hwnd);
}
