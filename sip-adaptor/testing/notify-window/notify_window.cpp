/*
 * Receives WM_NOTIFY records in a message-only window and keeps a small note of each, which tests
 * wait for and count. The constructor stores the object's address in the window, and CALLBACK_Proc
 * uses it to find the list. Posted records stay queued until PumpUntil or PumpFor runs, which must
 * happen on the thread that created the window.
 */
#include "notify_window.h"

#include "sip-control/kuv_sip_notify.h"
#include "win/sync.h"

namespace adaptor_testing {

namespace {
constexpr const char* kClassName = "AdaptorTestNotifyWindow";

// The flag is set only on success, so a failed registration is tried again by the next window,
// while a registered class is not registered twice.
void RegisterOnce(WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClassName;
    registered = RegisterClass(&wc) != 0;
}
}  // namespace

NotifyWindow::NotifyWindow() {
    RegisterOnce(&NotifyWindow::CALLBACK_Proc);
    m_hWnd = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr, nullptr);
    // Messages sent during CreateWindowEx arrive before this line and find no object, which is why
    // CALLBACK_Proc tests self for null.
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

NotifyWindow::~NotifyWindow() {
    if (m_hWnd == nullptr) return;
    // Records still queued are taken and freed before the window goes.
    PumpFor(std::chrono::milliseconds(0));
    DestroyWindow(m_hWnd);
}

// Takes ownership of the record: code and result are copied out first, because the record is gone
// on return. The code decides which type the record is cast to, so both must agree.
LRESULT NotifyWindow::CALLBACK_Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NOTIFY) return DefWindowProc(hwnd, message, wParam, lParam);
    auto* self = reinterpret_cast<NotifyWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    KUV_SipNotify* record = KUV_SipNotify::FromNotifyParam(lParam);
    if (record == nullptr) return 0;
    Notification note{record->Code(), 0};
    if (note.code == KUV_REGISTERNOTIFY) {
        note.result = static_cast<KUV_RegisterMsg*>(record)->result;
    } else if (note.code == KUV_UNREGISTERNOTIFY) {
        note.result = static_cast<KUV_UnregisterMsg*>(record)->result;
    }
    if (self != nullptr) self->m_received.push_back(note);
    record->DeleteControl();
    delete record;
    return 0;
}

int NotifyWindow::Count(int code) const {
    int n = 0;
    for (const Notification& note : m_received) n += note.code == code ? 1 : 0;
    return n;
}

// Codes other than register and unregister are noted with result 0, so for them a count with
// result 0 equals the plain count.
int NotifyWindow::Count(int code, int result) const {
    int n = 0;
    for (const Notification& note : m_received) {
        n += note.code == code && note.result == result ? 1 : 0;
    }
    return n;
}

// The queue is emptied before done is asked, so even a limit of 0 handles what is already waiting.
// At the deadline done is asked once more and may thus run twice in a row; it should have no side
// effects. Without done the loop lasts the full limit and returns true.
bool NotifyWindow::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done ? done() : true;
        Sleep(5);
    }
}

void NotifyWindow::PumpFor(std::chrono::milliseconds period) {
    PumpUntil(nullptr, period);
}

}  // namespace adaptor_testing
