// A message-only window on the test's thread that receives the SIP control's notification
// records as the client's window would: it notes each record's code and result, then calls
// DeleteControl and deletes it.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "win/window.h"

namespace adaptor_testing {

struct Notification {
    int code;
    int result;  // register and unregister records; 0 for the others
};

class NotifyWindow {
public:
    NotifyWindow();
    ~NotifyWindow();
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    const std::vector<Notification>& Received() const { return m_received; }
    int Count(int code) const;
    int Count(int code, int result) const;
    // Runs this thread's messages (and timers) until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Runs the messages for the whole period.
    void PumpFor(std::chrono::milliseconds period);

private:
    static LRESULT CALLBACK_Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    std::vector<Notification> m_received;
};

}  // namespace adaptor_testing
