// Session events: creation or detection, signalling seen from outside, waits
// that poll, the end of the event with its holder, and the directory checks.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "win/ipc.h"
#include "win/sync.h"
#include "win/window.h"
#include "win_ipc_fixture.h"

namespace {

using win_ipc_test::kLineTimeoutMs;

// The tests check the named session event from its three sides: the holder that created it, a
// second creator that only detects it, and a watcher that opened it. First all three live in one
// process, then win_ipc_peer in hold mode is the holder, so that signals and death come from
// outside. The last group spoils the session directory before the first library call and expects
// creating and opening to fail. Each test gets a fresh runtime directory, so they can all use the
// name "EV". GetLastError is read directly after the call it belongs to, because the next library
// call may change it.
class SessionEvent : public win_ipc_test::SessionTest {};

TEST_F(SessionEvent, CreateThenDetectInOneProcess) {
    // Opening never creates the event: with no holder it fails, and the error is "not found" and
    // not "access denied".
    EXPECT_EQ(OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    HANDLE holder = CreateSessionEvent(nullptr, TRUE, FALSE, "EV");
    ASSERT_NE(holder, nullptr);
    // Success has to be stored explicitly, since the failed open above left ERROR_FILE_NOT_FOUND
    // behind. Callers tell the holder from a latecomer by this value.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    struct stat st {};
    // By now the library has made the directory itself. The mode must be exactly 0700; lstat makes
    // sure that a link would not be followed.
    ASSERT_EQ(lstat(SessionDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second creation still returns a usable handle, so a test for null does not show who holds
    // the event; only ERROR_ALREADY_EXISTS does.
    HANDLE second = CreateSessionEvent(nullptr, TRUE, FALSE, "EV");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(SetSessionEvent(second)) << "only the holder signals";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE watcher = OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV");
    ASSERT_NE(watcher, nullptr);
    // Waits of 0 just sample the state. The watcher sees each change made through the holder's
    // handle, and a successful wait does not use up the signal.
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetSessionEvent(holder));
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_OBJECT_0) << "manual reset";
    EXPECT_EQ(WaitForSingleObject(holder, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetSessionEvent(holder));
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_TIMEOUT);

    // The event ends with its holder, not with the last handle: "second" and "watcher" are still
    // open when the next open fails.
    EXPECT_TRUE(CloseHandle(holder));
    EXPECT_EQ(OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV"), nullptr);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(watcher));
    // The name is free again, and this time the initial state is signalled, so the first wait
    // succeeds without a SetSessionEvent.
    HANDLE again = CreateSessionEvent(nullptr, TRUE, TRUE, "EV");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0) << "created signalled";
    EXPECT_TRUE(CloseHandle(again));
}

TEST_F(SessionEvent, LongWaitSeesASignalFromAnotherProcess) {
    auto holder = kuv_test::Subprocess::Start(Peer(), {"hold", "EV"});
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->WaitForLine("held", kLineTimeoutMs));
    HANDLE watcher = OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV");
    ASSERT_NE(watcher, nullptr);

    DWORD result = WAIT_FAILED;
    // The 20 s limit only bounds a failing run. The result is read after join, which orders the
    // waiter's write before the read.
    std::thread waiter([&] { result = WaitForSingleObject(watcher, 20000); });
    // Gives the waiter time to be inside its wait when the signal comes. If it starts late, it
    // finds the event already set and the test still passes.
    usleep(100 * 1000);
    ASSERT_TRUE(holder->WriteLine("set"));
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0) << "the wait polls the other process's flag";
    EXPECT_TRUE(CloseHandle(watcher));
}

TEST_F(SessionEvent, VanishesWhenItsHolderIsKilled) {
    auto holder = kuv_test::Subprocess::Start(Peer(), {"hold", "EV"});
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->WaitForLine("held", kLineTimeoutMs));
    HANDLE watcher = OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV");
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(holder->WriteLine("set"));
    // The helper confirms with "set" after signalling, so the wait of 0 below cannot run ahead of
    // it.
    ASSERT_TRUE(holder->WaitForLine("set", kLineTimeoutMs));
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_OBJECT_0);

    // SIGKILL leaves the holder no chance to clean up, so the event's end must not depend on code
    // run by the holder.
    holder->Signal(SIGKILL);
    ASSERT_TRUE(holder->Wait(kLineTimeoutMs).has_value());
    // The same handle reported the event as signalled just before; a dead holder's signal must not
    // linger.
    EXPECT_EQ(WaitForSingleObject(watcher, 0), WAIT_TIMEOUT) << "its readiness went with it";
    EXPECT_EQ(OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV"), nullptr);
    // Whatever the killed holder left in the directory must not make the name look taken.
    HANDLE mine = CreateSessionEvent(nullptr, TRUE, FALSE, "EV");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(mine));
    EXPECT_TRUE(CloseHandle(watcher));
}

TEST_F(SessionEvent, RefusesBadNamesAndAutoReset) {
    // The name becomes part of file names in the session directory, such as EV.lock, so path
    // separators and a leading dot are refused along with empty names and spaces.
    for (const char* name : {"", "../EV", "a/b", ".hidden", "with space"}) {
        EXPECT_EQ(CreateSessionEvent(nullptr, TRUE, FALSE, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << name;
    }
    EXPECT_EQ(CreateSessionEvent(nullptr, TRUE, FALSE, nullptr), nullptr);
    // The name is valid here, so the FALSE for manual reset is the only reason left to refuse.
    EXPECT_EQ(CreateSessionEvent(nullptr, FALSE, FALSE, "EV"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// Each value is one way to spoil the place where events are kept. The first four concern the
// directory itself; LockFileSymlink leaves the directory in order and plants a link inside it.
enum class Unsafe { Symlink, OpenMode, NotADirectory, OtherOwner, LockFileSymlink };

class UnsafeDirectory : public win_ipc_test::SessionTest,
                        public ::testing::WithParamInterface<Unsafe> {};

TEST_P(UnsafeDirectory, IsRefused) {
    kuv_test::TempDir elsewhere;
    const std::string dir = SessionDir();
    switch (GetParam()) {
        case Unsafe::Symlink:
            ASSERT_EQ(symlink(elsewhere.path().c_str(), dir.c_str()), 0);
            break;
        case Unsafe::OpenMode:
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            // mkdir filters its mode through the umask, so chmod sets the open mode for certain.
            ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
            break;
        case Unsafe::NotADirectory:
            std::ofstream(dir) << "x";
            break;
        case Unsafe::OtherOwner:
            if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
            break;
        case Unsafe::LockFileSymlink:
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            // The link points to a file that does not exist. Opening the lock file with creation
            // through the link would make that target, which the last check of the test looks for.
            ASSERT_EQ(symlink((elsewhere.path() + "/target").c_str(), (dir + "/EV.lock").c_str()),
                      0);
            break;
    }
    // With LockFileSymlink the directory passes its checks, so the refusal comes only when the
    // event's lock file is opened.
    if (GetParam() != Unsafe::LockFileSymlink) {
        EXPECT_EQ(win::SessionDirectory(), "");
    }
    EXPECT_EQ(CreateSessionEvent(nullptr, TRUE, FALSE, "EV"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenSessionEvent(EVENT_ALL_ACCESS, FALSE, "EV"), nullptr);
    EXPECT_EQ(FindWindow("ANY_CLASS", nullptr), nullptr);
    struct stat st {};
    EXPECT_NE(lstat((elsewhere.path() + "/target").c_str(), &st), 0)
        << "nothing made through a link";
}

// A new value of Unsafe runs only once it is listed here too.
INSTANTIATE_TEST_SUITE_P(Cases, UnsafeDirectory,
                         ::testing::Values(Unsafe::Symlink, Unsafe::OpenMode, Unsafe::NotADirectory,
                                           Unsafe::OtherOwner, Unsafe::LockFileSymlink));

}  // namespace
