// Windows: creation, handles, the destroy cascade, properties, finding.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "test_window.h"

namespace {

using win_test::Handler;
using win_test::MakeWindow;

// Creation must send WM_NCCREATE and then WM_CREATE, and nothing else, before MakeWindow returns.
TEST(Create, PassesTheCreationParameterInCreateStruct) {
    LPVOID seenParam = nullptr;
    std::vector<UINT> order;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back(m);
        if (m == WM_CREATE) seenParam = reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams;
        return DefWindowProc(h, m, w, l);
    };
    // The test class passes its handler as the creation parameter.
    HWND hwnd = MakeWindow(&handler, nullptr, 0, 0, "Title");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(seenParam, &handler);
    // The order is compared before the text is read, so a message caused by a later call cannot
    // slip into the log.
    EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    char text[16] = {};
    // The result counts characters without the terminator: "Title" gives 5.
    EXPECT_EQ(GetWindowText(hwnd, text, sizeof text), 5);
    EXPECT_STREQ(text, "Title");
    DestroyWindow(hwnd);
}

// An answer of -1 to WM_CREATE abandons the creation. The half-made window still gets both destroy
// messages, so a handler can release what it set up in WM_NCCREATE.
TEST(Create, FailsWhenCreateAnswersMinusOne) {
    std::vector<UINT> order;
    // MakeWindow returns null here, so the handler is the only place from which the handle can be
    // learnt.
    HWND seen = nullptr;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back(m);
        seen = h;
        return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
    };
    EXPECT_EQ(MakeWindow(&handler), nullptr);
    EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(seen));
}

TEST(Create, FailsForAnUnknownClassOrADeadParent) {
    // Clearing the last error first keeps a value left by an earlier call from satisfying the
    // check below.
    SetLastError(0);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_DOES_NOT_EXIST});
    HWND parent = MakeWindow(nullptr);
    DestroyWindow(parent);
    EXPECT_EQ(MakeWindow(nullptr, parent, 1), nullptr);
}

// Each round destroys its window before the next is made, which is when an allocator would be
// tempted to hand the same value out again. The set's insert reports a duplicate through its
// second member.
TEST(Handles, AreNeverReused) {
    std::unordered_set<HWND> seen;
    for (int i = 0; i < 2000; ++i) {
        HWND hwnd = MakeWindow(nullptr);
        ASSERT_TRUE(seen.insert(hwnd).second) << "handle reused at " << i;
        ASSERT_TRUE(DestroyWindow(hwnd));
    }
    for (HWND hwnd : seen) ASSERT_FALSE(IsWindow(hwnd));
}

// Window handles are valid across the process, so another thread must see the same answer as the
// owner. The join orders the write to aliveElsewhere before it is read here.
TEST(Handles, IsWindowAfterDestroyFromAnyThread) {
    HWND hwnd = MakeWindow(nullptr);
    bool aliveElsewhere = false;
    std::thread([&] { aliveElsewhere = IsWindow(hwnd); }).join();
    EXPECT_TRUE(aliveElsewhere);
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    std::thread([&] { aliveElsewhere = IsWindow(hwnd); }).join();
    EXPECT_FALSE(aliveElsewhere);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(12345))));
}

// The thread ends without calling DestroyWindow; its end alone must take the window with it.
TEST(Handles, DieWithTheirThread) {
    HWND hwnd = nullptr;
    std::thread([&] { hwnd = MakeWindow(nullptr); }).join();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Destroy, IsRefusedOnAnotherThread) {
    HWND hwnd = MakeWindow(nullptr);
    std::thread([&] {
        // The last error is kept per thread, so it is cleared and read inside the thread that
        // makes the refused call.
        SetLastError(0);
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    }).join();
    // The refusal must leave the window whole, and the owning thread can still destroy it.
    EXPECT_TRUE(IsWindow(hwnd));
    DestroyWindow(hwnd);
}

// The cascade: WM_DESTROY to the window and then down through its children while
// all are still windows; WM_NCDESTROY from the bottom up, the window last.
TEST(Destroy, CascadesThroughChildren) {
    std::vector<std::pair<std::string, UINT>> log;
    std::vector<std::string> childrenAliveDuringParentDestroy;
    HWND parent = nullptr;
    HWND c1 = nullptr;
    HWND g1 = nullptr;
    HWND c2 = nullptr;
    // The name is captured by value because the parameter is gone once the factory returns. The
    // log and the handles are captured by reference, so the handler sees c1 and g1 as they are
    // when the message arrives, not as they were when it was built.
    auto named = [&](const std::string& name) {
        return Handler([&, name](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_DESTROY || m == WM_NCDESTROY) log.emplace_back(name, m);
            if (name == "P" && m == WM_DESTROY) {
                if (IsWindow(c1)) childrenAliveDuringParentDestroy.push_back("C1");
                if (IsWindow(g1)) childrenAliveDuringParentDestroy.push_back("G1");
            }
            return DefWindowProc(h, m, w, l);
        });
    };
    // The windows are given the addresses of these handlers, so the handlers must outlive them.
    Handler hp = named("P"), hc1 = named("C1"), hg1 = named("G1"), hc2 = named("C2");
    parent = MakeWindow(&hp);
    c1 = MakeWindow(&hc1, parent, 1);
    g1 = MakeWindow(&hg1, c1, 2);
    c2 = MakeWindow(&hc2, parent, 3);
    ASSERT_TRUE(DestroyWindow(parent));
    // The tree is P with children C1 and C2, and G1 under C1. WM_DESTROY goes down depth first, so
    // G1 comes before C2; WM_NCDESTROY reaches G1 before its parent C1, and P closes the list.
    const std::vector<std::pair<std::string, UINT>> expected = {
        {"P", WM_DESTROY},    {"C1", WM_DESTROY},   {"G1", WM_DESTROY},   {"C2", WM_DESTROY},
        {"G1", WM_NCDESTROY}, {"C1", WM_NCDESTROY}, {"C2", WM_NCDESTROY}, {"P", WM_NCDESTROY}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(childrenAliveDuringParentDestroy, (std::vector<std::string>{"C1", "G1"}));
    for (HWND h : {parent, c1, g1, c2}) EXPECT_FALSE(IsWindow(h));
}

// The parent's handler removes the child before the cascade gets to it. The cascade must cope with
// a child list that shrinks under it and must not send the child a second pair of messages.
TEST(Destroy, AChildDestroyedByItsParentsHandlerGoesOnce) {
    std::vector<UINT> childLog;
    HWND child = nullptr;
    Handler hc = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY || m == WM_NCDESTROY) childLog.push_back(m);
        return DefWindowProc(h, m, w, l);
    };
    Handler hp = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) {
            // child is assigned after the parent is created but before DestroyWindow(parent), so
            // it is set by the time this runs.
            EXPECT_TRUE(DestroyWindow(child));
        }
        return DefWindowProc(h, m, w, l);
    };
    HWND parent = MakeWindow(&hp);
    child = MakeWindow(&hc, parent, 1);
    DestroyWindow(parent);
    EXPECT_EQ(childLog, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST(Destroy, CloseGoesThroughDefWindowProc) {
    HWND hwnd = MakeWindow(nullptr);
    // SendMessage returns only after the message is handled, so the window can be checked at once.
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Relations, ParentsChildrenAndControlIds) {
    HWND parent = MakeWindow(nullptr);
    HWND a = MakeWindow(nullptr, parent, 100);
    HWND b = MakeWindow(nullptr, parent, 200);
    HWND grandchild = MakeWindow(nullptr, a, 300);
    // A message-only window is created under HWND_MESSAGE, yet GetParent must answer null for it
    // and not that pseudo handle.
    HWND messageOnly = MakeWindow(nullptr, HWND_MESSAGE);
    EXPECT_EQ(GetParent(a), parent);
    EXPECT_EQ(GetParent(parent), nullptr);
    EXPECT_EQ(GetParent(messageOnly), nullptr);
    EXPECT_EQ(GetDlgItem(parent, 200), b);
    EXPECT_EQ(GetDlgItem(parent, 300), nullptr) << "direct children only";
    EXPECT_EQ(GetDlgCtrlID(b), 200u);
    EXPECT_EQ(GetWindowLongPtr(a, GWLP_ID), 100);
    // Children are linked in creation order: a is the first child, b follows it and ends the
    // chain.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
    EXPECT_TRUE(IsChild(parent, grandchild));
    EXPECT_FALSE(IsChild(b, grandchild));
    // Destroying a takes the grandchild along and unlinks a, so b moves up to be the first child.
    DestroyWindow(a);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), b);
    DestroyWindow(parent);
    DestroyWindow(messageOnly);
}

// A window procedure is a plain function pointer and can capture nothing, so the procedure to
// forward to lives in a global. It must be set before SubclassProc is installed.
WNDPROC gOriginal = nullptr;
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Adding 1000 shows that both procedures ran: the handler's 7 comes back as 1007.
    if (m == WM_APP) return 1000 + CallWindowProc(gOriginal, h, m, w, l);
    return CallWindowProc(gOriginal, h, m, w, l);
}

TEST(Properties, UserDataSubclassingStyleAndIds) {
    Handler handler = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_APP ? 7 : DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    gOriginal = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
    ASSERT_NE(gOriginal, nullptr);
    // SetWindowLongPtr returns the value it replaces, which must be the procedure read just
    // before.
    EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)),
              reinterpret_cast<LONG_PTR>(gOriginal));
    EXPECT_EQ(SendMessage(hwnd, WM_APP, 0, 0), 1007);
    SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOriginal));
    EXPECT_EQ(SendMessage(hwnd, WM_APP, 0, 0), 7);
    EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_ID, 55), 0);
    EXPECT_EQ(GetDlgCtrlID(hwnd), 55u);
    // A result of 0 can also be a stored value, so only the last error tells a bad index from a
    // zero.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtr(hwnd, 12345), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_INDEX});
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), win_test::ThisThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    char name[64] = {};
    EXPECT_EQ(GetClassName(hwnd, name, sizeof name), 13);
    EXPECT_STREQ(name, "WinTestWindow");
    char small[4] = {};
    // Four bytes hold three characters and the terminator, so "WinTestWindow" is cut to "Win" and
    // 3 is returned.
    EXPECT_EQ(GetClassName(hwnd, small, sizeof small), 3);
    EXPECT_STREQ(small, "Win");
    DestroyWindow(hwnd);
}

// EnableWindow answers whether the window was disabled before the call, not whether the call
// succeeded, so the first disable returns FALSE.
TEST(Properties, EnableWindowReportsThePreviousStateAndNotifies) {
    std::vector<WPARAM> enables;
    Handler handler = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ENABLE) enables.push_back(w);
        return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&handler);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, FALSE)) << "was disabled";
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    // Three calls give two notifications, because disabling a window that is already disabled
    // changes nothing and sends no WM_ENABLE.
    EXPECT_EQ(enables, (std::vector<WPARAM>{FALSE, TRUE}));
    DestroyWindow(hwnd);
}

TEST(Properties, WindowTextRoundTripsAndTruncates) {
    HWND hwnd = MakeWindow(nullptr);
    EXPECT_TRUE(SetWindowText(hwnd, "Hello world"));
    EXPECT_EQ(GetWindowTextLength(hwnd), 11);
    char buffer[6] = {};
    EXPECT_EQ(GetWindowText(hwnd, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Hello");
    DestroyWindow(hwnd);
    // The buffer still holds "Hello" from before; a call on a dead handle must empty it, not leave
    // the old text behind.
    EXPECT_EQ(GetWindowText(hwnd, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(Find, TopLevelWindowsByClassAndTitleIgnoringCase) {
    // This window shares the class and is created first, so a search that failed to skip
    // message-only windows would return it in place of first.
    HWND messageOnly = MakeWindow(nullptr, HWND_MESSAGE, 0, 0, "Hidden");
    HWND first = MakeWindow(nullptr, nullptr, 0, 0, "First");
    HWND second = MakeWindow(nullptr, nullptr, 0, 0, "Second");
    HWND child = MakeWindow(nullptr, first, 1, 0, "Child");
    EXPECT_EQ(FindWindow("wintestwindow", nullptr), first);
    EXPECT_EQ(FindWindow("WINTESTWINDOW", "second"), second);
    EXPECT_EQ(FindWindow(nullptr, "Second"), second);
    EXPECT_EQ(FindWindow(nullptr, "Child"), nullptr);
    EXPECT_EQ(FindWindow(nullptr, "Hidden"), nullptr);
    EXPECT_EQ(FindWindow("OtherClass", nullptr), nullptr);
    DestroyWindow(first);
    EXPECT_EQ(FindWindow("WinTestWindow", nullptr), second);
    DestroyWindow(second);
    DestroyWindow(messageOnly);
    (void)child;
}

// The window of this class is created with a null creation parameter, so its procedure must not
// depend on a handler passed that way.
LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}

TEST(Classes, RegisterOnceAndUnregisterOnlyWithoutWindows) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "WinTestPlain";
    const ATOM atom = RegisterClass(&wc);
    ASSERT_NE(atom, 0);
    // Class names are compared without regard to case, so this spelling collides with the one
    // already registered.
    wc.lpszClassName = "WINTESTPLAIN";
    SetLastError(0);
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_ALREADY_EXISTS});
    // The atom stands in for the class name and must lead to the same class.
    HWND hwnd =
        CreateWindowEx(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // A class cannot go while a window still uses it. Once that window is destroyed, the same call
    // succeeds and the name becomes unknown again.
    EXPECT_FALSE(UnregisterClass("WinTestPlain", nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_CLASS_HAS_WINDOWS});
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClass("wintestplain", nullptr));
    EXPECT_EQ(CreateWindowEx(0, "WinTestPlain", "", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr),
              nullptr);
}

}  // namespace
