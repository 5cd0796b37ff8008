/*
 * Hosts the call controller on a thread with its own message loop, so that another thread can
 * drive it and observe what it reports. The constructor starts Run and blocks until the window is
 * published. From then on Do posts a task to the window and waits for its result, while
 * notifications go through Proc to Route, which hands them to the controller and appends them to
 * seen_, where WaitFor looks for them. mutex_ guards seen_, cursor_ and state_. The destructor
 * posts kQuit and joins the thread.
 */
#include "headless_phone.h"

#include <future>
#include <sstream>

#include "afx/cmdtarget.h"
#include "sip-control/kuv_sip_notify.h"
#include "state-controller/kuv_ui_notify.h"
#include "win/module.h"
#include "win/window.h"

namespace headless_phone {
namespace {

constexpr const char* kWindowClass = "HeadlessPhoneWindow";
constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr UINT kNotifyId = 1000;

// The cast is unchecked, so Record must be the type that belongs to the record's code.
template <typename Record>
int ResultOf(KUV_SipNotify* record) {
    return static_cast<Record*>(record)->m_nResult;
}

}  // namespace

HeadlessPhone::HeadlessPhone(const std::string& programFolder, const std::string& pluginName) {
    win::SetProgramFolderForTesting(programFolder);
    thread_ = std::thread([this, pluginName] { Run(pluginName); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

HeadlessPhone::~HeadlessPhone() {
    // A null window_ means Run found no window and ends by itself, so joining is enough. The
    // folder is reset after the join, when the controller is gone.
    if (window_ != nullptr) PostMessage(window_, kQuit, 0, 0);
    if (thread_.joinable()) thread_.join();
    win::SetProgramFolderForTesting("");
}

void HeadlessPhone::Run(const std::string& pluginName) {
    // A window class name can be registered once per process, so later phones reuse the first
    // result.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = &HeadlessPhone::Proc;
        wc.lpszClassName = kWindowClass;
        return RegisterClass(&wc) != 0;
    }();
    HWND window = registered ? CreateWindowEx(0, kWindowClass, "phone", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                              0, nullptr, nullptr)
                             : nullptr;
    bool ready = false;
    if (window != nullptr) {
        // Set before the controller exists, since Proc gives messages to the default handler until
        // it finds the object here.
        SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        mgr_ = std::make_unique<CKuvStateMgr>();
        ready = mgr_->CreateSipControl(window, static_cast<int>(kNotifyId), pluginName.c_str());
    }
    {
        // started_ is set even when the window or the controller failed; otherwise the constructor
        // would wait forever.
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        ready_ = ready;
        started_ = true;
    }
    changed_.notify_all();
    if (window == nullptr) return;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The controller goes first (it ends the SIP control), then what it still posted.
    mgr_.reset();
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // Last, because records still queued after the reset need the window to reach Route, which
    // then skips the controller but deletes them.
    DestroyWindow(window);
}

LRESULT HeadlessPhone::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HeadlessPhone*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_NOTIFY:
            self->Route(lParam);
            return 0;
        // lParam points at a function on the stack of Do, which stays there waiting for the
        // result.
        case kRunTask:
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return 0;
        case kQuit:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// As the client does: reads the record, offers it to the controller's map, then releases
// what is left in it and deletes it.
void HeadlessPhone::Route(LPARAM lParam) {
    KUV_SipNotify* record = KUV_SipNotify::FromNotifyParam(lParam);
    if (record == nullptr) return;
    Seen s;
    s.at = std::chrono::system_clock::now();
    s.code = static_cast<int>(record->hdr.code);
    s.call = record->pControl;
    bool answer = false;
    switch (s.code) {
        case KUVUI_CODE_STATE_CHANGED: {
            auto* changed = static_cast<KUVUI_StateChanged*>(record);
            s.stateId = changed->m_nStateId;
            // The named call is not the window's to release.
            s.call = changed->MoveControl();
            break;
        }
        case KUVUI_CODE_RECEIVED:
            answer = answerOffered_;
            break;
        case KUVUI_CODE_ANSWERD:
            s.result = ResultOf<KUVUI_Answerd>(record);
            break;
        case KUVUI_CODE_DISCONNECTED:
            s.result = ResultOf<KUVUI_Disconnected>(record);
            break;
        case KUVUI_CODE_HOLDED:
            s.result = ResultOf<KUVUI_Holded>(record);
            break;
        case KUVUI_CODE_UNHOLDED:
            s.result = ResultOf<KUVUI_Unholded>(record);
            break;
        case KUVUI_CODE_TRANSFERD:
            s.result = ResultOf<KUVUI_Transferd>(record);
            break;
        case KUVUI_CODE_IM_RECEIVED:
            s.text = static_cast<KUVUI_IMReceived*>(record)->m_pszText;
            break;
        case KUVUI_CODE_IM_SENDED:
            s.result = ResultOf<KUVUI_IMSended>(record);
            break;
        case KUVUI_CODE_REGISTERD:
            s.result = ResultOf<KUVUI_Registerd>(record);
            break;
        case KUVUI_CODE_UNREGISTERD:
            s.result = ResultOf<KUVUI_Unregisterd>(record);
            break;
        default:
            break;
    }
    if (mgr_ != nullptr) {
        LRESULT result = 0;
        AFX_NOTIFY notify{&result, &record->hdr};
        mgr_->OnCmdMsg(static_cast<UINT>(record->hdr.idFrom),
                       CN_NOTIFY(static_cast<int>(record->hdr.code)), &notify, nullptr);
    }
    record->DeleteControl();
    delete record;
    {
        // Stored after the controller has handled the record, so a woken waiter finds that work
        // done. One lock covers both members, so a state change is not seen in one and missed in
        // the other.
        std::lock_guard<std::mutex> lock(mutex_);
        if (s.code == KUVUI_CODE_STATE_CHANGED) state_ = s.stateId;
        seen_.push_back(s);
    }
    changed_.notify_all();
    if (answer && mgr_ != nullptr) mgr_->Answer();
}

// Must not be called on the window's thread: it would wait for a task that the same thread has yet
// to run. False stands for a missing window, a failed post or the action's own false.
bool HeadlessPhone::Do(const std::function<bool(IKuvMethod&)>& action,
                       std::chrono::system_clock::time_point* at) {
    if (window_ == nullptr || mgr_ == nullptr) return false;
    std::promise<bool> done;
    std::function<void()> task = [&] {
        if (at != nullptr) *at = std::chrono::system_clock::now();
        done.set_value(action(*mgr_));
    };
    std::future<bool> result = done.get_future();
    if (!PostMessage(window_, kRunTask, 0, reinterpret_cast<LPARAM>(&task))) return false;
    return result.get();
}

// Records before cursor_ are not looked at again. With states 1, 2, 3 seen and cursor_ at 0,
// waiting for 3 moves cursor_ to 3, and a later wait for 2 needs a new record. A timeout leaves
// cursor_ and *out as they were. A record without a result counts as result 0.
bool HeadlessPhone::WaitFor(int code, int value, std::chrono::milliseconds limit, Seen* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        for (std::size_t i = cursor_; i < seen_.size(); ++i) {
            const Seen& s = seen_[i];
            if (s.code != code) continue;
            int actual = code == KUVUI_CODE_STATE_CHANGED ? s.stateId : s.result;
            if (value != -1 && actual != value) continue;
            cursor_ = i + 1;
            if (out != nullptr) *out = s;
            return true;
        }
        return false;
    });
}

int HeadlessPhone::State() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::string HeadlessPhone::Transcript() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ostringstream text;
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        const Seen& s = seen_[i];
        // The > marks records from cursor_ on, which the next wait will look at.
        text << (i < cursor_ ? "  " : "> ") << s.code;
        if (s.code == KUVUI_CODE_STATE_CHANGED) text << " state " << s.stateId;
        if (s.result != 0) text << " result " << s.result;
        if (!s.text.empty()) text << " \"" << s.text << "\"";
        text << "\n";
    }
    return text.str();
}

}  // namespace headless_phone
