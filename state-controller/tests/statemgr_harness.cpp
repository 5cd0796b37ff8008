/*
 * Plays the client around a controller under test. The constructor loads the scripted plug-in,
 * makes a message-only window and creates the controller; tests then act on the controller or the
 * script and call Pump so that the posted records arrive. Pump takes messages off the queue one by
 * one, and Route turns each record into a Seen entry, offers it to the controller and disposes of
 * it. Teardown goes from the controller to the window to the plug-in, because the controller still
 * needs the other two while it ends.
 */
#include "statemgr_harness.h"

#include <algorithm>

#include "afx/cmdtarget.h"
#include "sip-control/kuv_sip.h"
#include "state-controller/kuv_ui_notify.h"

namespace statemgr_test {

namespace {

constexpr const char* kPluginName = "KuvScriptedSip.dll";
constexpr const char* kWindowClass = "StatemgrTestClient";

// Pump takes the window's queued WM_NOTIFY messages out before dispatch, so what arrives here is
// left to the default handling.
LRESULT ClientWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hWnd, message, wParam, lParam);
}

void RegisterClientClass() {
    // The local static registers the class once per process, so later harnesses do not register
    // the same name again.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ClientWndProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
}

// The downcast is unchecked: the caller must have matched Record to the record's code, as the
// switch in Route does.
template <typename Record>
int ResultIf(KUV_SipNotify* rec) {
    return static_cast<Record*>(rec)->m_nResult;
}

}  // namespace

Harness::Harness() {
    m_plugin = LoadLibrary(kPluginName);
    if (m_plugin != nullptr) {
        auto script = reinterpret_cast<kuv_scripted::ScriptFunction>(
            GetProcAddress(m_plugin, kuv_scripted::kScriptExport));
        m_script = script != nullptr ? script() : nullptr;
    }
    // Without the plug-in or its script there is no window and no controller, and Script() and
    // Mgr() must not be used.
    if (m_script == nullptr) {
        return;
    }
    // Comes before CreateSipControl, so the reset cannot wipe what the script records while the
    // control is being made.
    m_script->Reset();
    RegisterClientClass();
    m_hWnd =
        CreateWindowEx(0, kWindowClass, "client", 0, 0, 0, 0, 0, HWND_MESSAGE, 0, nullptr, nullptr);
    m_mgr = std::make_unique<CKuvStateMgr>();
    m_mgr->CreateSipControl(m_hWnd, 1000, kPluginName);
    // Drained now so that records posted during creation do not turn up in a test's first Pump.
    m_initial = Pump();
}

Harness::~Harness() {
    if (m_mgr != nullptr) {
        DestroyMgr();
    }
    DestroyWindow();
    if (m_plugin != nullptr) {
        FreeLibrary(m_plugin);
    }
}

// Handling a record can post further ones; the loop takes those up too, so one call returns the
// whole chain.
std::vector<Seen> Harness::Pump() {
    std::vector<Seen> seen;
    MSG msg;
    // Bounded: the controller posts a few records per record it handles.
    for (int turn = 0; turn < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++turn) {
        // A thread message has a null hwnd, which would equal m_hWnd once the window is gone; the
        // last test keeps such a message out of Route.
        if (msg.message == WM_NOTIFY && msg.hwnd == m_hWnd && m_hWnd != nullptr) {
            Route(msg, seen);
        } else {
            DispatchMessage(&msg);
        }
    }
    return seen;
}

std::vector<int> Harness::PumpCodes() {
    std::vector<int> codes;
    for (const Seen& s : Pump()) {
        // Records with higher codes are still routed by Pump and are only left out of this list.
        if (s.code <= KUVUI_CODE_STATE_CHANGED) {
            codes.push_back(s.code);
        }
    }
    return codes;
}

// What the client does with a record: reads it (the named call's peer at once, as the
// document does), offers it to the controller's map, then releases what is left in it
// and deletes it.
void Harness::Route(MSG& msg, std::vector<Seen>& seen) {
    auto* rec = KUV_SipNotify::FromNotifyParam(msg.lParam);
    Seen s;
    s.code = static_cast<int>(rec->hdr.code);
    if (m_mgr == nullptr) {
        delete rec;
        seen.push_back(s);
        return;
    }
    switch (s.code) {
        case KUVUI_CODE_STATE_CHANGED: {
            auto* changed = static_cast<KUVUI_StateChanged*>(rec);
            s.stateId = changed->m_nStateId;
            s.afterCommand = changed->m_nAfterCommand;
            m_state = s.stateId;
            // MoveControl empties the record, so the release below finds no control in it, while
            // the pin lasts until the delete. The texts are not used; reading them touches the
            // call, which under the sanitizers exposes one already released.
            if (CKuvCall* call = changed->MoveControl(); call != nullptr) {
                s.callId = m_script->IdOf(call);
                char buffer[1024];
                call->GetName(buffer);
                call->GetSipUri(buffer);
            }
            break;
        }
        case KUVUI_CODE_RECEIVED:
            s.callId = m_script->IdOf(static_cast<KUVUI_CallNotify*>(rec)->GetControl());
            break;
        case KUVUI_CODE_ANSWERD:
            s.callId = m_script->IdOf(static_cast<KUVUI_CallNotify*>(rec)->GetControl());
            s.result = ResultIf<KUVUI_Answerd>(rec);
            break;
        case KUVUI_CODE_DISCONNECTED:
            s.callId = m_script->IdOf(static_cast<KUVUI_CallNotify*>(rec)->GetControl());
            s.result = ResultIf<KUVUI_Disconnected>(rec);
            break;
        case KUVUI_CODE_HOLDED:
            s.callId = m_script->IdOf(static_cast<KUVUI_CallNotify*>(rec)->GetControl());
            s.result = ResultIf<KUVUI_Holded>(rec);
            break;
        case KUVUI_CODE_UNHOLDED:
            s.callId = m_script->IdOf(static_cast<KUVUI_CallNotify*>(rec)->GetControl());
            s.result = ResultIf<KUVUI_Unholded>(rec);
            break;
        case KUVUI_CODE_TRANSFERD:
            s.callId = m_script->IdOf(static_cast<KUVUI_CallNotify*>(rec)->GetControl());
            s.result = ResultIf<KUVUI_Transferd>(rec);
            break;
        case KUVUI_CODE_IM_RECEIVED: {
            auto* received = static_cast<KUVUI_IMReceived*>(rec);
            s.callId = m_script->IdOf(received->GetControl());
            // Copied into a std::string, since the record's destructor frees the array.
            s.text = received->m_pszText;
            break;
        }
        case KUVUI_CODE_IM_SENDED:
            s.callId = m_script->IdOf(static_cast<KUVUI_IMSended*>(rec)->GetControl());
            s.result = ResultIf<KUVUI_IMSended>(rec);
            break;
        case KUVUI_CODE_REGISTERD:
            s.result = ResultIf<KUVUI_Registerd>(rec);
            break;
        case KUVUI_CODE_UNREGISTERD:
            s.result = ResultIf<KUVUI_Unregisterd>(rec);
            break;
        // Other codes, the presence ones among them, are noted by code alone but still take the
        // common path below.
        default:
            break;
    }
    // The offer comes before DeleteControl so that the controller's handlers still find the
    // control. A handler that moves it out leaves nothing for DeleteControl to release.
    LRESULT result = 0;
    AFX_NOTIFY notify{&result, &rec->hdr};
    s.claimed =
        m_mgr->OnCmdMsg(static_cast<UINT>(rec->hdr.idFrom),
                        CN_NOTIFY(static_cast<int>(rec->hdr.code)), &notify, nullptr) != FALSE;
    rec->DeleteControl();
    delete rec;
    seen.push_back(s);
}

void Harness::DestroyMgr() {
    Pump();
    DestroyMgrNow();
}

// During the second Pump m_mgr is null, so Route takes its short path: note the code and delete
// the record.
void Harness::DestroyMgrNow() {
    m_mgr.reset();
    Pump();
}

// Pumping must come first: once m_hWnd is null, Pump no longer recognises the window's records. A
// second call does nothing.
void Harness::DestroyWindow() {
    if (m_hWnd != nullptr) {
        Pump();
        ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

// The result tells whether Init started, not whether the registration succeeded: LogOn(5) also
// returns true if Init did. The Pump in between lets the controller handle what Init posted before
// the registration result arrives.
bool Harness::LogOn(int registerResult) {
    const bool started = m_mgr->Init(kUserUri, kUserName, kUserPassword, kUserId);
    Pump();
    if (!started) {
        return false;
    }
    m_script->NotifyRegister(registerResult);
    Pump();
    return true;
}

std::vector<std::string> ControlLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.find('.') != std::string::npos; });
    return lines;
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
    return IndexOf(log, line) >= 0;
}

// The first match counts when a line occurs more than once.
int IndexOf(const std::vector<std::string>& log, const std::string& line) {
    auto it = std::find(log.begin(), log.end(), line);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

}  // namespace statemgr_test
