// A headless phone for tests and measurements: a user-interface thread with a message-only
// window that owns the call state controller (which loads the SIP control plug-in from the
// program folder), routes every notification record to it as the client does, then releases
// and deletes the record. The test thread drives the controller's IKuvMethod on that thread
// and waits for the KUVUI_* records it posts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "state-controller/kuv_state_mgr.h"
#include "win/types.h"

namespace headless_phone {

// One record the window routed.
struct Seen {
    int code = 0;
    int stateId = 0;             // KUVUI_StateChanged
    int result = 0;              // records with a result
    std::string text;            // KUVUI_IMReceived
    const void* call = nullptr;  // the control the record carried or named (identity only)
    std::chrono::system_clock::time_point at;
};

class HeadlessPhone {
public:
    // The program folder must hold config.ini and the plug-in; pluginName as the client's
    // settings name it ("KuvSipRoviv.dll").
    HeadlessPhone(const std::string& programFolder, const std::string& pluginName);
    ~HeadlessPhone();
    HeadlessPhone(const HeadlessPhone&) = delete;
    HeadlessPhone& operator=(const HeadlessPhone&) = delete;

    // Whether the controller made its SIP control.
    bool Ready() const { return ready_; }

    // Runs the action on the user-interface thread and returns its result; `at`, when given,
    // receives the time just before the action ran.
    bool Do(const std::function<bool(IKuvMethod&)>& action,
            std::chrono::system_clock::time_point* at = nullptr);

    // Waits for a record of this code after the last one waited for (and, when value is not
    // -1, with this state id for KUVUI_StateChanged or this result otherwise); the records
    // are taken in order, so a sequence of waits checks their order.
    bool WaitFor(int code, int value, std::chrono::milliseconds limit, Seen* out = nullptr);
    bool WaitState(int stateId, std::chrono::milliseconds limit) {
        return WaitFor(-1101, stateId, limit);
    }
    // The line's state as the last KUVUI_StateChanged gave it.
    int State();
    // Every record routed so far, as text, for failure messages.
    std::string Transcript();

    // Offered calls are answered on the user-interface thread as soon as they are reported.
    void AnswerOfferedCalls(bool on) { answerOffered_ = on; }

private:
    void Run(const std::string& pluginName);
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Route(LPARAM lParam);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool ready_ = false;
    HWND window_ = nullptr;
    std::unique_ptr<CKuvStateMgr> mgr_;
    std::vector<Seen> seen_;
    std::size_t cursor_ = 0;
    int state_ = 0;
    bool answerOffered_ = false;
};

}  // namespace headless_phone
