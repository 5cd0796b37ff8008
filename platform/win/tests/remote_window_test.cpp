// The extension point for windows of other processes.
#include <gtest/gtest.h>

#include <vector>

#include "test_window.h"
#include "win/detail/remote.h"
#include "win/sync.h"

namespace {

// Stands in for the transport: it logs each call and answers wParam + 1, so a forwarded reply can
// be told from an echoed or default value (41 comes back as 42). With reachable off it reports no
// delivery and returns 0.
class FakeRemote : public win::detail::RemoteWindow {
public:
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM, DWORD timeoutMs, BOOL* delivered) override {
        calls.push_back({msg, wParam, timeoutMs});
        *delivered = reachable ? TRUE : FALSE;
        return reachable ? static_cast<LRESULT>(wParam) + 1 : 0;
    }
    struct Call {
        UINT msg;
        WPARAM wParam;
        DWORD timeoutMs;
    };
    std::vector<Call> calls;
    bool reachable = true;
};

TEST(RemoteWindows, SendsAreForwardedToTheTransport) {
    auto remote = std::make_shared<FakeRemote>();
    HWND hwnd = win::detail::RegisterRemoteWindow(remote);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 41, 0), 42);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(hwnd, WM_COPYDATA, 9, 0, SMTO_NORMAL, 250, &result), TRUE);
    EXPECT_EQ(result, 10u);
    ASSERT_EQ(remote->calls.size(), 2u);
    // SendMessage takes no time limit, so the transport is handed INFINITE, while
    // SendMessageTimeout passes its 250 through unchanged.
    EXPECT_EQ(remote->calls[0].timeoutMs, DWORD{INFINITE});
    EXPECT_EQ(remote->calls[1].timeoutMs, 250u);

    remote->reachable = false;
    SetLastError(0);
    // The transport sets *delivered to FALSE, which the caller sees as a return of 0 with
    // ERROR_TIMEOUT.
    EXPECT_EQ(SendMessageTimeout(hwnd, WM_COPYDATA, 9, 0, SMTO_NORMAL, 250, &result), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_TIMEOUT});
    EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 1, 0), 0);

    SetLastError(0);
    EXPECT_FALSE(PostMessage(hwnd, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_SUPPORTED});
    EXPECT_FALSE(DestroyWindow(hwnd));

    EXPECT_TRUE(win::detail::UnregisterRemoteWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(SendMessage(hwnd, WM_COPYDATA, 1, 0), 0);
    // Two delivered sends and two undelivered ones make four; the refused PostMessage and the send
    // after unregistering add none.
    EXPECT_EQ(remote->calls.size(), 4u) << "nothing reaches an unregistered window";
}

TEST(RemoteWindows, FindWindowFallsBackToTheFinder) {
    auto remote = std::make_shared<FakeRemote>();
    HWND remoteHwnd = win::detail::RegisterRemoteWindow(remote);
    std::vector<std::string> asked;
    // The finder captures locals by reference, so it has to be taken out again before this test
    // returns.
    win::detail::SetRemoteWindowFinder([&](LPCSTR cls, LPCSTR) -> HWND {
        asked.emplace_back(cls ? cls : "");
        return std::string(cls ? cls : "") == "RemoteMain" ? remoteHwnd : nullptr;
    });
    HWND local = win_test::MakeWindow(nullptr);
    EXPECT_EQ(FindWindow("WinTestWindow", nullptr), local);
    EXPECT_EQ(FindWindow("RemoteMain", nullptr), remoteHwnd);
    EXPECT_EQ(FindWindow("Nothing", nullptr), nullptr);
    // WinTestWindow is absent from the list: a local match ends the search before the finder is
    // asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"RemoteMain", "Nothing"}));
    win::detail::SetRemoteWindowFinder(nullptr);
    EXPECT_EQ(FindWindow("RemoteMain", nullptr), nullptr);
    DestroyWindow(local);
    win::detail::UnregisterRemoteWindow(remoteHwnd);
}

}  // namespace
