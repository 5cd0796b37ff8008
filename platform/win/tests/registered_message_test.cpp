// Registered messages: one table for every library of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "win/message_names.h"
#include "win/window.h"

namespace {

using ProbeFn = UINT (*)();

// Checks that registering a message name gives one id throughout the process, whichever library or
// thread asks. A probe loads a library and looks up its exported function, which stays callable
// only while the probe lives. The other tests cover racing threads, refused names and the texts
// made from message numbers.
struct Probe {
    void* library = nullptr;
    ProbeFn id = nullptr;
    explicit Probe(const char* path) {
        // RTLD_LOCAL keeps the library's symbols out of the global scope. Both libraries export
        // the same function name, and each lookup goes through its own handle.
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library) id = reinterpret_cast<ProbeFn>(dlsym(library, "WinTestRegisteredMessageId"));
    }
    ~Probe() {
        if (library) dlclose(library);
    }
};

TEST(RegisteredMessages, OneIdForANameInEveryLibrary) {
    Probe a(WIN_TEST_PROBE_A);
    Probe b(WIN_TEST_PROBE_B);
    ASSERT_NE(a.id, nullptr) << dlerror();
    ASSERT_NE(b.id, nullptr) << dlerror();
    const UINT fromA = a.id();
    EXPECT_GE(fromA, UINT{WM_REGISTERED_FIRST});
    EXPECT_EQ(b.id(), fromA);
    EXPECT_EQ(RegisterWindowMessage("WIN.TEST.SHARED"), fromA) << "names ignore case";
    EXPECT_NE(RegisterWindowMessage("Win.Test.Other"), fromA);
    // Registering the upper-case spelling above must not replace the name already stored.
    EXPECT_EQ(win::MessageName(fromA), "Win.Test.Shared");
}

TEST(RegisteredMessages, ThreadsRacingForANameGetOneId) {
    constexpr int kThreads = 8;
    // Each thread writes only its own element, so no lock is needed, and the join makes the
    // results readable.
    UINT ids[kThreads] = {};
    std::thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        threads[i] = std::thread([&ids, i] { ids[i] = RegisterWindowMessage("Win.Test.Race"); });
    }
    for (auto& t : threads) t.join();
    for (UINT id : ids) EXPECT_EQ(id, ids[0]);
    // Eight failed registrations would also be equal, so zero is ruled out separately.
    EXPECT_NE(ids[0], 0u);
}

TEST(RegisteredMessages, RefuseEmptyNames) {
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

// Numbers are named from the nearest base below them: WM_APP + 1 also lies above WM_USER but is
// counted from WM_APP. A number without a known name below WM_USER becomes four hex digits.
TEST(MessageNames, NameKnownAndNumberedMessages) {
    EXPECT_EQ(win::MessageName(WM_TIMER), "WM_TIMER");
    EXPECT_EQ(win::MessageName(WM_USER + 5), "WM_USER+5");
    EXPECT_EQ(win::MessageName(WM_APP + 1), "WM_APP+1");
    EXPECT_EQ(win::MessageName(0x0123), "0x0123");
}

}  // namespace
