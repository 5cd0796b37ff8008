// SendMessage across threads: blocking, nested loops, dying windows, time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "test_window.h"

namespace {

using namespace std::chrono_literals;
using win_test::Handler;
using win_test::MakeWindow;

constexpr UINT kAsk = WM_APP + 10;
constexpr UINT kAskAgain = WM_APP + 11;
constexpr UINT kModal = WM_APP + 12;
constexpr UINT kDone = WM_APP + 13;
constexpr UINT kPing = WM_APP + 14;

// Waits (bounded) until a message sent from another thread is waiting here.
bool WaitForIncomingSend() {
    for (int i = 0; i < 5000; ++i) {
        // The high word of GetQueueStatus gives the kinds of message in the queue now, the low
        // word only those new since the last look. Asking does not run the handler, so callers can
        // still decide what happens to the waiting send.
        if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Polls about once a millisecond, up to 5000 times, then evaluates the predicate once more for the
// result. The predicate therefore has to tolerate repeated calls, also after it has been true; one
// caller pumps messages from inside it.
template <typename Pred>
bool WaitUntil(Pred pred) {
    for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
    return pred();
}

TEST(SendAcross, BlocksUntilTheOwnerHandlesIt) {
    std::atomic<bool> senderReturned{false};
    DWORD handledOn = 0;
    bool returnedBeforeHandled = true;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kAsk) return DefWindowProc(h, m, w, l);
        handledOn = win_test::ThisThreadId();
        // Sampled while the handler runs, so it turns true only if SendMessage had come back
        // before its message was handled.
        returnedBeforeHandled = senderReturned.load();
        return static_cast<LRESULT>(w) * 2;
    };
    HWND hwnd = MakeWindow(&handler);
    LRESULT result = 0;
    std::thread sender([&] {
        result = SendMessage(hwnd, kAsk, 21, 0);
        senderReturned = true;
    });
    ASSERT_TRUE(WaitForIncomingSend());
    EXPECT_FALSE(senderReturned.load());
    MSG msg{};
    // Peeking runs the handler for the waiting send on this thread, then finds no posted message
    // to hand back. That is what lets the sender finish, so join has to come after it.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "a sent message is not returned";
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(returnedBeforeHandled);
    EXPECT_EQ(handledOn, win_test::ThisThreadId());
    DestroyWindow(hwnd);
}

TEST(SendAcross, IsHandledInsideANestedLoop) {
    int modalDepth = 0;
    int depthWhenHandled = -1;
    std::thread sender;
    HWND hwnd = nullptr;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
            case kModal: {
                ++modalDepth;
                // Started from within the modal handler, so the owner is already busy and only the
                // inner GetMessage loop can serve this send. That is why the recorded depth must
                // be 1.
                sender = std::thread([&] { SendMessage(hwnd, kAsk, 0, 0); });
                MSG msg{};
                while (GetMessage(&msg, nullptr, 0, 0) > 0) {
                    // Taken here and not dispatched: kDone only ends the inner loop.
                    if (msg.message == kDone) break;
                    DispatchMessage(&msg);
                }
                --modalDepth;
                return 0;
            }
            case kAsk:
                depthWhenHandled = modalDepth;
                // GetMessage serves sent messages without returning, so a posted message is needed
                // to get the inner loop out of its wait.
                PostMessage(h, kDone, 0, 0);
                return 1;
            default:
                return DefWindowProc(h, m, w, l);
        }
    };
    hwnd = MakeWindow(&handler);
    PostMessage(hwnd, kModal, 0, 0);
    // Dispatching kModal assigns the sender thread, so join may only follow the drain.
    win_test::DrainQueue();
    sender.join();
    EXPECT_EQ(depthWhenHandled, 1);
    DestroyWindow(hwnd);
}

TEST(SendAcross, DestroyedWhileTheSenderWaitsReturnsZero) {
    bool handled = false;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kAsk) handled = true;
        // A handled kAsk would answer 5, which keeps it apart from the 0 expected of an abandoned
        // send.
        return m == kAsk ? 5 : DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    std::promise<LRESULT> result;
    std::thread sender([&] { result.set_value(SendMessage(hwnd, kAsk, 0, 0)); });
    // The send must already be queued; destroying the window earlier would exercise the
    // dead-handle path instead.
    ASSERT_TRUE(WaitForIncomingSend());
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(result.get_future().get(), 0);
    sender.join();
    // Looks at the queue after the window has gone, to show that the abandoned message is not
    // delivered late.
    win_test::DrainQueue();
    EXPECT_FALSE(handled);
}

TEST(SendAcross, OwnerThreadEndingWhileTheSenderWaitsReturnsZero) {
    std::promise<HWND> made;
    std::thread owner([&] {
        HWND hwnd = MakeWindow(nullptr);
        made.set_value(hwnd);
        // Keeps the owner alive until the send is queued, so that the thread's end, and not an
        // invalid handle, is what releases the sender.
        WaitForIncomingSend();
        // Ends without handling it and without destroying its window.
    });
    HWND hwnd = made.get_future().get();
    EXPECT_EQ(SendMessage(hwnd, kAsk, 0, 0), 0);
    owner.join();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(SendAcross, ToADeadWindowFailsAtOnce) {
    HWND hwnd = MakeWindow(nullptr);
    DestroyWindow(hwnd);
    std::thread sender([&] {
        EXPECT_EQ(SendMessage(hwnd, kAsk, 0, 0), 0);
        // Starts at a value other than 0 so that the last check proves the failing call overwrote
        // it.
        DWORD_PTR answer = 99;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeout(hwnd, kAsk, 0, 0, SMTO_NORMAL, 1000, &answer), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
        EXPECT_EQ(answer, 0u);
    });
    sender.join();
}

TEST(SendTimeout, AMessageNotTakenInTimeIsWithdrawn) {
    bool handled = false;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kAsk) handled = true;
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    std::thread sender([&] {
        DWORD_PTR answer = 99;
        SetLastError(0);
        // The owner is blocked in join for the whole 20 ms, so nobody can take the message and the
        // limit must expire.
        EXPECT_EQ(SendMessageTimeout(hwnd, kAsk, 0, 0, SMTO_NORMAL, 20, &answer), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_TIMEOUT});
    });
    sender.join();  // the owner never looked at its queue meanwhile
    win_test::DrainQueue();
    EXPECT_FALSE(handled);
    DestroyWindow(hwnd);
}

TEST(SendTimeout, ALateReplyIsDiscardedAndTheNextSendGetsItsOwn) {
    std::atomic<bool> timedOut{false};
    std::atomic<bool> finished{false};
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kAsk) {
            // Holds the reply back until the sender has given up, which makes the 5 late by
            // construction and not by timing luck.
            EXPECT_TRUE(WaitUntil([&] { return timedOut.load(); }));
            return 5;
        }
        if (m == kAskAgain) return 6;
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    std::thread sender([&] {
        DWORD_PTR answer = 99;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeout(hwnd, kAsk, 0, 0, SMTO_NORMAL, 30, &answer), 0);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_TIMEOUT});
        timedOut = true;
        // The same thread sends again while the late 5 may still be arriving. An answer of 6 shows
        // that replies are matched to their own send.
        EXPECT_NE(SendMessageTimeout(hwnd, kAskAgain, 0, 0, SMTO_NORMAL, 10000, &answer), 0);
        EXPECT_EQ(answer, 6u);
        finished = true;
    });
    ASSERT_TRUE(WaitForIncomingSend());
    MSG msg{};
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);  // handles kAsk, late
    // kAskAgain may have been handled in the same look; keep looking until done.
    EXPECT_TRUE(WaitUntil([&] {
        // Each poll also pumps this thread's queue, since the second send cannot complete unless
        // its owner looks for messages.
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        return finished.load();
    }));
    sender.join();
    DestroyWindow(hwnd);
}

TEST(SendAcross, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    Handler mine = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == kPing ? 10 : DefWindowProc(h, m, w, l);
    };
    HWND here = MakeWindow(&mine);
    Handler theirs = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Sends back to a thread that is itself blocked in SendMessage. It works only because a
        // waiting sender still handles incoming sends: kPing gives 10, and 1 is added to make 11.
        return m == kAsk ? SendMessage(here, kPing, 0, 0) + 1 : DefWindowProc(h, m, w, l);
    };
    win_test::UiThread ui;
    HWND there = nullptr;
    // A window belongs to the thread that creates it, so both creation and destruction are run on
    // the UI thread.
    ui.Run([&] { there = MakeWindow(&theirs); });
    EXPECT_EQ(SendMessage(there, kAsk, 0, 0), 11);
    ui.Run([&] { DestroyWindow(there); });
    DestroyWindow(here);
}

TEST(InSend, TellsMessagesSentFromOtherThreadsApart) {
    std::vector<BOOL> seen;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kAsk) seen.push_back(InSendMessage());
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    // Three routes to one handler: a send from the owner is a direct call, a post comes through
    // the loop, and only the send from another thread counts, hence FALSE, FALSE, TRUE.
    SendMessage(hwnd, kAsk, 0, 0);
    PostMessage(hwnd, kAsk, 0, 0);
    win_test::DrainQueue();
    std::thread sender([&] { SendMessage(hwnd, kAsk, 0, 0); });
    ASSERT_TRUE(WaitForIncomingSend());
    win_test::DrainQueue();
    sender.join();
    EXPECT_EQ(seen, (std::vector<BOOL>{FALSE, FALSE, TRUE}));
    // The state belongs to the message being handled and is gone once the handler has returned.
    EXPECT_FALSE(InSendMessage());
    DestroyWindow(hwnd);
}

}  // namespace
