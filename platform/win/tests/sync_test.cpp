// Kernel objects inside the process: events, waits, mutexes, threads.
#include "win/sync.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "win/window.h"

namespace {

// Runs `body` on a thread of the layer and waits for it to end.
template <class Body>
DWORD RunOnThread(Body body) {
    // CreateThread takes a plain function and one pointer, so the static Run turns that pointer
    // back into the callable. The body stays in this stack frame, which is why the thread has to
    // end before the function returns.
    struct Call {
        static DWORD Run(LPVOID p) { return (*static_cast<Body*>(p))(); }
    };
    HANDLE thread = CreateThread(nullptr, 0, &Call::Run, &body, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    // The exit code is whatever the body returned, which lets tests carry a wait result from the
    // other thread back to this one.
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    CloseHandle(thread);
    return code;
}

// One row of the table. The order of waits matters, since a successful wait may use up the signal
// that the next one looks for.
struct EventCase {
    const char* name;
    BOOL manual;
    BOOL initial;
    bool setBeforeWaits;
    std::vector<DWORD> waits;  // results of successive zero-time-out waits
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter by
// name.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << (c.name ? c.name : "(null)");
}

class EventTest : public testing::TestWithParam<EventCase> {};

TEST_P(EventTest, WaitsSeeTheResetKind) {
    const EventCase& c = GetParam();
    HANDLE event = CreateEvent(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(event, nullptr);
    if (c.setBeforeWaits) {
        ASSERT_TRUE(SetEvent(event));
    }
    for (DWORD expected : c.waits) {
        EXPECT_EQ(WaitForSingleObject(event, 0), expected);
    }
    // Resetting succeeds whether or not the event is set, and afterwards both kinds must time out.
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

// An auto-reset event lets one wait through and then times out; a manual-reset one satisfies both
// waits. The last argument builds test names from the rows, so each name must be unique and a
// valid identifier part.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EventTest,
    testing::Values(
        EventCase{"AutoUnset", FALSE, FALSE, false, {WAIT_TIMEOUT}},
        EventCase{"AutoSetOnceWakesOnce", FALSE, FALSE, true, {WAIT_OBJECT_0, WAIT_TIMEOUT}},
        EventCase{"AutoInitiallySet", FALSE, TRUE, false, {WAIT_OBJECT_0, WAIT_TIMEOUT}},
        EventCase{"ManualStaysSet", TRUE, FALSE, true, {WAIT_OBJECT_0, WAIT_OBJECT_0}},
        EventCase{"ManualInitiallySet", TRUE, TRUE, false, {WAIT_OBJECT_0, WAIT_OBJECT_0}}),
    [](const auto& info) { return std::string(info.param.name); });

// One row for WaitForMultipleObjects; position i in set becomes handle i, so expected can name an
// index.
struct MultiCase {
    const char* name;
    std::vector<bool> set;
    BOOL waitAll;
    DWORD expected;
};

void PrintTo(const MultiCase& c, std::ostream* os) {
    *os << (c.name ? c.name : "(null)");
}

class WaitMultipleTest : public testing::TestWithParam<MultiCase> {};

TEST_P(WaitMultipleTest, AnyOrAllWithTimeOut) {
    const MultiCase& c = GetParam();
    std::vector<HANDLE> events;
    for (bool set : c.set) {
        // Manual reset keeps the wait from changing any state, so only the pattern in the row
        // decides the outcome.
        events.push_back(CreateEvent(nullptr, TRUE, set ? TRUE : FALSE, nullptr));
    }
    EXPECT_EQ(
        WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), c.waitAll, 20),
        c.expected);
    for (HANDLE event : events) {
        CloseHandle(event);
    }
}

// Waiting for any object returns WAIT_OBJECT_0 plus the lowest signalled index: {false, true,
// true} gives 1, not 2. Waiting for all with {true, false, true} times out because index 1 is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitMultipleTest,
    testing::Values(MultiCase{"AnyNoneSet", {false, false, false}, FALSE, WAIT_TIMEOUT},
                    MultiCase{"AnySecondSet", {false, true, false}, FALSE, WAIT_OBJECT_0 + 1},
                    MultiCase{"AnyLowestIndexWins", {false, true, true}, FALSE, WAIT_OBJECT_0 + 1},
                    MultiCase{"AllTwoOfThree", {true, false, true}, TRUE, WAIT_TIMEOUT},
                    MultiCase{"AllSet", {true, true, true}, TRUE, WAIT_OBJECT_0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaitMultiple, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
    // Both are auto-reset, the first set and the second not, so a wait that took objects one by
    // one would wrongly use up the first.
    HANDLE events[2] = {CreateEvent(nullptr, FALSE, TRUE, nullptr),
                        CreateEvent(nullptr, FALSE, FALSE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 10), WAIT_TIMEOUT);
    // The first auto-reset event was not consumed by the failed wait.
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);
    // The single wait just above consumed this event, so it has to be set again before both can be
    // taken together.
    SetEvent(events[0]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);  // both consumed
    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

TEST(WaitMultiple, RefusesBadArguments) {
    HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    // The same handle twice is refused when waiting for all, although the event is set and could
    // satisfy the wait.
    HANDLE twice[2] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A count of 0 fails even with a valid array pointer.
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    // One entry more than MAXIMUM_WAIT_OBJECTS, again over a signalled event, so failure cannot
    // come from a missing signal.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0),
              WAIT_FAILED);
    CloseHandle(event);
}

TEST(Event, WaitEndsWhenAnotherThreadSetsIt) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // Carries the event handle to the thread from this stack frame; the wait on the thread handle
    // keeps the frame in place until Run has finished.
    struct Ctx {
        HANDLE event;
        static DWORD Run(LPVOID p) {
            // Gives the main thread time to block first, so the wait is normally ended by the
            // signal and does not find it already there.
            Sleep(20);
            SetEvent(static_cast<Ctx*>(p)->event);
            return 0;
        }
    } ctx{event};
    HANDLE thread = CreateThread(nullptr, 0, &Ctx::Run, &ctx, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST(Event, NamedEventIsSharedAndFreedWithItsLastHandle) {
    HANDLE first = CreateEvent(nullptr, TRUE, FALSE, "kuv-sync-test-shared");
    ASSERT_NE(first, nullptr);
    // Creation returns a usable handle for a new and for an existing name alike; only the last
    // error tells the two apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Asks for the opposite kind and state of the first call, so any effect of these arguments
    // would show in the waits below.
    HANDLE second = CreateEvent(nullptr, FALSE, TRUE, "kuv-sync-test-shared");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Two handles to one object: the values differ, but setting or resetting through one is seen
    // through the other.
    EXPECT_NE(first, second);
    // The second creation's arguments are ignored: still manual and not set.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // A second success without another SetEvent proves the event is still manual-reset.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, "kuv-sync-test-shared");
    ASSERT_NE(opened, nullptr);
    ResetEvent(opened);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);

    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    // The name lives as long as any of the three handles, so it can no longer be opened once the
    // last is closed.
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "kuv-sync-test-shared"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE again = CreateEvent(nullptr, TRUE, FALSE, "kuv-sync-test-shared");
    // ERROR_SUCCESS, not ERROR_ALREADY_EXISTS, shows that this is a fresh object under the old
    // name.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

// Events and mutexes share one set of names, so while the mutex is open neither creating nor
// opening an event under its name succeeds.
TEST(Event, NameTakenByAMutexIsNotAnEvent) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, "kuv-sync-test-kind");
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, "kuv-sync-test-kind"), nullptr);
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "kuv-sync-test-kind"), nullptr);
    CloseHandle(mutex);
}

TEST(Mutex, RecursiveForItsOwnerAndExclusiveForOthers) {
    // Created as owned, which counts as the first acquisition; the wait below makes the second,
    // and each needs its own release.
    HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owned twice now
    // Releases what it gets, because ending the thread as owner would abandon the mutex and alter
    // later results.
    auto otherTries = [mutex] {
        DWORD result = WaitForSingleObject(mutex, 0);
        if (result == WAIT_OBJECT_0) {
            ReleaseMutex(mutex);
        }
        return result;
    };
    auto otherReleases = [mutex] { return static_cast<DWORD>(ReleaseMutex(mutex)); };
    // Ownership belongs to a thread, not to a handle, so a release from elsewhere fails and leaves
    // the count at two.
    EXPECT_EQ(RunOnThread(otherReleases), static_cast<DWORD>(FALSE));
    EXPECT_EQ(RunOnThread(otherTries), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // One of two acquisitions has been given back, so the mutex is still held here.
    EXPECT_EQ(RunOnThread(otherTries), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(RunOnThread(otherTries), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(Mutex, OwnerThreadEndingAbandonsIt) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, "kuv-sync-test-abandon");
    // Reaches the same mutex by name, takes it and ends without a release. Closing this handle
    // does not give up ownership, and the outer handle keeps the object alive.
    auto takeAndEnd = [] {
        HANDLE same = CreateMutex(nullptr, FALSE, "kuv-sync-test-abandon");
        DWORD result = WaitForSingleObject(same, 0);
        CloseHandle(same);
        return result;
    };
    EXPECT_EQ(RunOnThread(takeAndEnd), WAIT_OBJECT_0);
    // WAIT_ABANDONED reports how the previous owner ended but still grants ownership. With the
    // next wait that makes two acquisitions, hence two releases.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    // Now owned by this thread, normally.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(Thread, HandleIsSignalledAtTheEndAndHoldsTheExitCode) {
    struct Ctx {
        static DWORD Run(LPVOID p) { return *static_cast<DWORD*>(p); }
    };
    DWORD code = 7;
    DWORD id = 0;
    // Suspended creation holds the thread before Run, so the checks for a running thread do not
    // race with its end.
    HANDLE thread = CreateThread(nullptr, 0, &Ctx::Run, &code, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    // ResumeThread returns the previous suspend count, 1 here, which means the thread now runs.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 7u);
    CloseHandle(thread);
}

TEST(Handles, AreNeverReusedAndDeadOnesAreRefused) {
    std::set<HANDLE> seen;
    HANDLE last = nullptr;
    for (int i = 0; i < 100; ++i) {
        last = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        // Each handle is closed before the next is created, the situation where a value would most
        // easily come back; insert reports false for a repeat.
        EXPECT_TRUE(seen.insert(last).second);
        EXPECT_TRUE(CloseHandle(last));
    }
    // The loop has already closed this one, so closing, waiting and setting must all refuse it.
    EXPECT_FALSE(CloseHandle(last));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(last, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(last));
}

TEST(CriticalSection, RecursiveForItsOwner) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // Leaves again after a successful try, so the section is free when the thread ends. The
    // result, 0 or 1, travels back as the exit code.
    auto otherTries = [&cs] {
        if (!TryEnterCriticalSection(&cs)) {
            return 0u;
        }
        LeaveCriticalSection(&cs);
        return 1u;
    };
    LeaveCriticalSection(&cs);
    // Entered twice and left once, so the owner still holds it and the other thread must fail.
    EXPECT_EQ(RunOnThread(otherTries), 0u);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(RunOnThread(otherTries), 1u);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, CountsExactlyAcrossThreads) {
    volatile LONG counter = 0;
    struct Ctx {
        volatile LONG* counter;
        static DWORD Run(LPVOID p) {
            // Four threads of 10000 steps must add up to 40000; plain increments could overwrite
            // one another and end lower.
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(static_cast<Ctx*>(p)->counter);
            }
            return 0;
        }
    } ctx{&counter};
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(CreateThread(nullptr, 0, &Ctx::Run, &ctx, 0, nullptr));
    }
    // Waiting for all the threads comes before reading the counter and before ctx leaves scope.
    EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, 10000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }
    EXPECT_EQ(counter, 40000);
    // InterlockedDecrement returns the new value, whereas InterlockedExchange returns the one it
    // replaced, so both lines expect 39999.
    EXPECT_EQ(InterlockedDecrement(&counter), 39999);
    EXPECT_EQ(InterlockedExchange(&counter, 5), 39999);
    EXPECT_EQ(counter, 5);
}

}  // namespace
