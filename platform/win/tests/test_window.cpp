/*
 * Creates windows whose messages go to a std::function, and runs work on a thread with its own
 * message loop. The handler pointer travels through CreateWindowEx into the window's user data,
 * where the shared window procedure looks it up for each message. Work for the UI thread is put on
 * the heap and posted as a thread message, and the loop runs and frees it. The thread makes its
 * queue before the constructor returns, so work can be posted at once.
 */
#include "test_window.h"

#include <gtest/gtest.h>

namespace win_test {
namespace {

constexpr UINT kRunWork = WM_APP + 0x3F00;
constexpr char kClassName[] = "WinTestWindow";

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The first point at which the handler is known; a message that arrives earlier finds no
    // pointer and goes to DefWindowProc.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (handler && *handler) return (*handler)(hwnd, msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterTestClass() {
    // A static local registers the class once per process, even with several threads making
    // windows; a second registration of the name would fail.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = kClassName;
        return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
}

}  // namespace

HWND MakeWindow(Handler* handler, HWND parent, UINT_PTR id, DWORD style, LPCSTR title) {
    RegisterTestClass();
    // HWND_MESSAGE is a special value and no real parent, so such a window does not become a
    // child.
    if (parent != nullptr && parent != HWND_MESSAGE) style |= WS_CHILD;
    return CreateWindowEx(0, kClassName, title, style, 0, 0, 10, 10, parent, id, nullptr, handler);
}

UiThread::UiThread() {
    std::promise<DWORD> started;
    auto ready = started.get_future();
    thread_ = std::thread([&started] {
        MSG msg{};
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        started.set_value(ThisThreadId());
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            // Thread messages have no window, so DispatchMessage could not deliver them and the
            // work is run here.
            if (msg.hwnd == nullptr && msg.message == kRunWork) {
                auto* work = reinterpret_cast<std::function<void()>*>(msg.lParam);
                (*work)();
                delete work;
                continue;
            }
            DispatchMessage(&msg);
        }
    });
    id_ = ready.get();
}

UiThread::~UiThread() {
    PostThreadMessage(id_, WM_QUIT, 0, 0);
    thread_.join();
}

void UiThread::Start(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    if (!PostThreadMessage(id_, kRunWork, 0, reinterpret_cast<LPARAM>(heap))) {
        // Ownership passes to the loop only if the post succeeds.
        delete heap;
        ADD_FAILURE() << "UI thread has no queue";
    }
}

// Call it from another thread: on the UI thread the wait would block the loop that has to run the
// work.
void UiThread::Run(const std::function<void()>& work) {
    std::promise<void> done;
    auto finished = done.get_future();
    Start([&] {
        work();
        done.set_value();
    });
    finished.get();
}

void DrainQueue() {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessage(&msg);
    }
}

}  // namespace win_test
