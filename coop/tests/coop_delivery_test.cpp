// Delivery of command texts to a client in another process, and to a window of
// this process.

#include <unistd.h>

#include <string>
#include <vector>

#include "coop/kuv_coop.h"
#include "coop_process_fixture.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

using coop_test::DataLineFor;
using coop_test::kLineTimeoutMs;

// Sends command texts through the library and checks what reaches the client's window, or that
// nothing does. In the cross-process tests the fixture starts a peer that takes the lock and
// prints a "data" line and then "handled" for a delivery. A test waits for "ready" before it
// sends, because a peer that has merely locked has not yet signalled readiness. The in-process
// test plays the client itself: it locks, creates the window, signals readiness and reads what its
// window procedure stored.
class CoopDelivery : public coop_test::CoopProcesses {};

struct DeliveryCase {
    const char* name;
    std::string text;
};

// The counter is an int because an unsigned char could not pass 0xFF and the loop would not end.
// None of the 128 bytes is zero, so c_str() hands over the whole text.
std::string HighBytes() {
    std::string out;
    for (int b = 0x80; b <= 0xFF; ++b) out.push_back(static_cast<char>(b));
    return out;
}

std::string Large() {
    std::string out(60 * 1024, 'x');
    // Cycles through 90 characters from '!' (33) to 'z' (122): index 89 gives 'z' and index 90
    // starts over at '!'. No zero occurs, so all 61440 bytes pass through c_str().
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>('!' + i % 90);
    return out;
}

const std::vector<DeliveryCase> kDeliveries = {
    {"Empty", ""},
    {"TypicalUrl", "kuv://kuv.cmd/?cmd=SendCall?name=Ann?uri=sip:200@example.net"},
    {"HighBytes", HighBytes()},
    {"SixtyKiB", Large()},
};

TEST_F(CoopDelivery, ReceiverSeesExactlyTheBytesAfterTheHandlerReturned) {
    kuv_test::TempDir data;
    // The 150 ms pause falls between the peer's "data" and "handled" lines, so a sender that
    // returned early would find "handled" missing.
    auto client = StartClient({"KUV_PEER_SLEEP_MS=150", "KUV_PEER_DATA_DIR=" + data.path()});
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->WaitForLine("ready", kLineTimeoutMs));

    int delivery = 0;
    for (const DeliveryCase& c : kDeliveries) {
        SCOPED_TRACE(c.name);
        KuvCoopSendKuvCommand(c.text.c_str());
        // Keeps step with the peer, which also numbers its files from 1: the second text,
        // TypicalUrl, is in delivery-2.bin.
        ++delivery;
        // The handler reports before it returns, and the sender returns after the
        // reply: both lines are there already.
        EXPECT_EQ(client->ReadLine(0), DataLineFor(c.text));
        EXPECT_EQ(client->ReadLine(0), "handled") << "the sender returned before the handler";
        const std::string received =
            kuv_test::ReadFile(data.path() + "/delivery-" + std::to_string(delivery) + ".bin");
        EXPECT_EQ(received, c.text + std::string(1, '\0')) << "exactly cbData bytes";
    }
}

TEST_F(CoopDelivery, DeliveredInsideANestedModalLoop) {
    auto client = StartClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->WaitForLine("ready", kLineTimeoutMs));
    // The peer runs this command from its window procedure, so the new loop is nested in a handler
    // and the outer loop stands still until "endmodal".
    ASSERT_TRUE(client->WriteLine("modal"));
    ASSERT_TRUE(client->WaitForLine("modal-begin", kLineTimeoutMs));

    const std::string url = "kuv://kuv.cmd/?cmd=Display?target=hist";
    KuvCoopSendKuvCommand(url.c_str());
    EXPECT_EQ(client->ReadLine(0), DataLineFor(url, true));
    EXPECT_EQ(client->ReadLine(0), "handled");

    ASSERT_TRUE(client->WriteLine("endmodal"));
    EXPECT_TRUE(client->WaitForLine("modal-end", kLineTimeoutMs));
}

TEST_F(CoopDelivery, SenderOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
    auto client = StartClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->WaitForLine("ready", kLineTimeoutMs));

    // The refused sender uses a copy of the library with no client beside it,
    // so that it starts nothing.
    kuv_test::TempDir noPrograms;
    // This also gives the folder and the copy mode 0755, so that the other user can load the
    // library.
    ASSERT_TRUE(coop_test::CopyLibraryInto(noPrograms.path()));
    const std::string url = "kuv://kuv.cmd/?cmd=Display?target=hist";
    auto sender = kuv_test::Subprocess::Start(
        "/usr/bin/setpriv",
        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", Peer(), "send", coop_test::Hex(url),
         "--program-folder", noPrograms.path()},
        {"LD_LIBRARY_PATH=" + noPrograms.path()});
    ASSERT_NE(sender, nullptr);
    // "sent" and exit status 0 tell only that the call returned; the refusal shows in the client's
    // silence.
    EXPECT_TRUE(sender->WaitForLine("sent", kLineTimeoutMs));
    const auto status = sender->Wait(kLineTimeoutMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(client->ReadLine(300), std::nullopt) << "nothing reached the client";

    // The same sender as this user is served.
    auto same = kuv_test::Subprocess::Start(Peer(), {"send", coop_test::Hex(url)});
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(same->WaitForLine("sent", kLineTimeoutMs));
    // A delivery here shows that the client could still receive, so the silence above was not that
    // of a dead client.
    EXPECT_EQ(client->ReadLine(kLineTimeoutMs), DataLineFor(url));
}

// A window of this process gets the command as a direct call.
struct LocalReceiver {
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_COPYDATA) return DefWindowProc(hwnd, msg, wParam, lParam);
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The buffer is valid only while the message is handled, so the bytes are copied at once,
        // including the ending zero that cbData counts.
        received.assign(static_cast<const char*>(data->lpData), data->cbData);
        thread = GetCurrentThreadId();
        targetWasWParam = wParam == reinterpret_cast<WPARAM>(hwnd);
        return TRUE;
    }
    // Static because a window procedure gets no object. The text outlasts the call, so the test
    // clears it before the next command.
    static inline std::string received;
    static inline DWORD thread = 0;
    static inline bool targetWasWParam = false;
};

TEST_F(CoopDelivery, BuilderInTheClientsOwnProcessIsADirectCall) {
    HANDLE lock = KuvCoopLockExecute();
    ASSERT_NE(lock, nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = &LocalReceiver::Proc;
    wc.lpszClassName = KUV_MAIN_WINDOW_CLASS;
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, KUV_MAIN_WINDOW_CLASS, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                               0, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(KuvCoopSetReady(lock));
    EXPECT_EQ(KuvCoopWaitReady(), hwnd);

    // No message loop runs here: only a direct call can deliver.
    KuvCoopSendCall("Ann", "sip:200@example.net");
    EXPECT_EQ(LocalReceiver::thread, GetCurrentThreadId());
    EXPECT_TRUE(LocalReceiver::targetWasWParam);
    const std::string url = "kuv://kuv.cmd/?cmd=SendCall?name=Ann?uri=sip:200@example.net";
    EXPECT_EQ(LocalReceiver::received, url + std::string(1, '\0'));

    char text[256];
    DWORD length = sizeof text;
    // The length goes in as the buffer size. c_str() ends at the delivered zero, so the parser
    // sees the bare URL.
    ASSERT_TRUE(KuvCoopParseURLtoCommand(LocalReceiver::received.c_str(), text, &length));
    EXPECT_STREQ(text, "[KUV]\r\ncmd=SendCall\r\nname=Ann\r\nuri=sip:200@example.net\r\n");

    LocalReceiver::received.clear();
    KuvCoopDisplay(99);
    EXPECT_EQ(LocalReceiver::received,
              "kuv://kuv.cmd/?cmd=Display?target=setting" + std::string(1, '\0'));
    LocalReceiver::received.clear();
    KuvCoopUnregisterUser();
    EXPECT_EQ(LocalReceiver::received, "kuv://kuv.cmd/?cmd=Unregist" + std::string(1, '\0'));
    LocalReceiver::received.clear();
    KuvCoopRegisterUser("u1", "pw", "");
    EXPECT_EQ(LocalReceiver::received, "") << "a missing required argument sends nothing";

    DestroyWindow(hwnd);
    EXPECT_TRUE(KuvCoopUnlockExecute(lock));
}

TEST_F(CoopDelivery, UnregisterNeverStartsAClient) {
    // A stub client beside a copy of the library, which is the one called.
    kuv_test::TempDir programs;
    const std::string stub = programs.path() + "/KuvClient";
    // The link's name selects the client role, since the peer's main looks at the last part of
    // argv[0].
    ASSERT_EQ(symlink(Peer().c_str(), stub.c_str()), 0);
    ASSERT_TRUE(coop_test::CopyLibraryInto(programs.path()));
    win::SetProgramFolderForTesting(programs.path());
    HMODULE library = LoadLibrary("KuvCoop.dll");
    ASSERT_NE(library, nullptr);
    const auto unregister = reinterpret_cast<KuvCoopUnregisterUserProc>(
        GetProcAddress(library, "KuvCoopUnregisterUser"));
    ASSERT_NE(unregister, nullptr);
    const std::string log = programs.path() + "/log";
    // A started stub would inherit this and log its "start" line before it even tries for the
    // lock.
    setenv("KUV_PEER_LOG", log.c_str(), 1);
    unregister();
    // Gives a stub time to start and write; checked at once, the log could lack the line merely
    // because the stub was slow.
    usleep(500 * 1000);
    EXPECT_EQ(kuv_test::ReadFile(log), "");
    EXPECT_FALSE(KuvCoopDetectExecute());
    FreeLibrary(library);
    win::SetProgramFolderForTesting("");
}

}  // namespace
