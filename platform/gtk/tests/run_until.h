// Test support: runs the UI thread's message loop as the framework's loops do
// (pre-translation, translation, dispatch), and with it the display, until a
// condition holds or a real-time limit passes.
#pragma once

#include <chrono>
#include <functional>

#include "afx/afx.h"
#include "win/pump.h"

namespace gtk_test {

inline bool RunUntil(const std::function<bool()>& done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return done();
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        win::ThreadMessagePump().WaitForWork(win::ThreadQueueWakeFd(), GetTickCount64() + 20);
    }
}

// Runs the loop for a while (to see that nothing more happens).
inline void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

}  // namespace gtk_test
